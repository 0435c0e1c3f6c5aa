// The call viewer window.

#include "Unit2.h"

#include <utility>

#include "Unit1.h"
#include "korvane/error.h"
#include "kwin/grid.h"
#include "kwin/text.h"

namespace korvane {

TForm2* Form2 = nullptr;

namespace {

const wchar_t kFormClass[] = L"TForm2";
// Not IDOK: Enter elsewhere in the window is no press of "查看".
constexpr int kButton1 = 100;

void RegisterFormClass() {
  static bool registered = false;
  if (registered) return;
  kwin::RegisterGridClass();
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  form.lpfnWndProc = DefWindowProcW;
  form.hInstance = GetModuleHandleW(nullptr);
  form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = kFormClass;
  if (!RegisterClassExW(&form))
    throw Error("Cannot register the viewer's window class: " +
                kwin::SystemErrorText(GetLastError()));
  registered = true;
}

HFONT MakeFont(const wchar_t* face, int height96, UINT dpi) {
  LOGFONTW font{};
  font.lfHeight = MulDiv(height96, static_cast<int>(dpi), 96);
  font.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

HWND MakeControl(const wchar_t* windowClass, const char* caption, DWORD style, DWORD exStyle,
                 HWND parent, int id, HFONT font) {
  HWND control = CreateWindowExW(
      exStyle, windowClass, kwin::Widen(caption).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
      parent, reinterpret_cast<HMENU>(INT_PTR{id}), GetModuleHandleW(nullptr), nullptr);
  if (!control)
    throw Error("Cannot create a control of the viewer: " + kwin::SystemErrorText(GetLastError()));
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

}  // namespace

TForm2::TForm2(TForm1& main) : main_(main) {
  RegisterFormClass();
  dpi_ = main.ScreenDpi(nullptr);
  font_ = MakeFont(L"MS Sans Serif", -11, dpi_);
  gridFont_ = MakeFont(L"Tahoma", -11, dpi_);
  // A dialog frame: fixed size, no minimise or maximise box; at its
  // designed place, scaled, inside the work area of the monitor it opens on.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_DLGMODALFRAME;
  RECT frame{0, 0, Scale(760), Scale(493)};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  RECT place = main.OnScreen({Scale(213), Scale(200), Scale(213) + frame.right - frame.left,
                              Scale(200) + frame.bottom - frame.top});
  Handle = CreateWindowExW(exStyle, kFormClass, L"COD调用类", style, place.left, place.top,
                           place.right - place.left, place.bottom - place.top, main.Handle, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  if (!Handle)
    throw Error("Cannot create the viewer window: " + kwin::SystemErrorText(GetLastError()));
  SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FormProc));

  AdvStringGrid1.Handle = MakeControl(kwin::kGridClass, "", WS_TABSTOP | WS_CLIPSIBLINGS,
                                      WS_EX_CLIENTEDGE, Handle, 0, gridFont_);
  Button1.Handle = MakeControl(L"BUTTON", "查看", BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP, 0, Handle,
                               kButton1, font_);
  Label1.Handle = MakeControl(L"STATIC", "", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, Handle, 0, font_);
  LayoutControls();

  AdvStringGrid1.SetDpi(dpi_);
  AdvStringGrid1.SetColCount(6);
  AdvStringGrid1.SetRowCount(5);
  AdvStringGrid1.SetFixedCols(1);
  AdvStringGrid1.SetFixedRows(1);
  AdvStringGrid1.SetDefaultRowHeight(21);
  const int widths[] = {21, 136, 183, 132, 128, 109};
  for (int col = 0; col < 6; ++col) AdvStringGrid1.SetColWidth(col, widths[col]);
  AdvStringGrid1.SetEditing(false);
  AdvStringGrid1.SetRangeSelect(true);
  AdvStringGrid1.OnClickCell = [this](int row, int col) { AdvStringGrid1ClickCell(row, col); };
  SendMessageW(Handle, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
  lastFocus_ = AdvStringGrid1.Handle;
}

TForm2::~TForm2() {
  if (Handle) {
    // Destroyed from outside: the window goes, without freeing this again.
    SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
    DestroyWindow(Handle);
    if (Form2 == this) Form2 = nullptr;
  }
  DeleteObject(font_);
  DeleteObject(gridFont_);
}

void TForm2::Show() const {
  ShowWindow(Handle, SW_SHOW);
  SetForegroundWindow(Handle);
  UpdateWindow(Handle);
}

int TForm2::Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

void TForm2::LayoutControls() const {
  MoveWindow(AdvStringGrid1.Handle, Scale(8), Scale(8), Scale(745), Scale(433), FALSE);
  MoveWindow(Button1.Handle, Scale(16), Scale(456), Scale(75), Scale(25), FALSE);
  MoveWindow(Label1.Handle, Scale(115), Scale(456), Scale(637), Scale(25), FALSE);
}

void TForm2::Button1Click() {
  if (TableFile.empty()) throw Error("最近一次调用API检查没有生成调用表，没有可以查看的内容");
  AdvStringGrid1.LoadFixedCellsOut = true;
  try {
    AdvStringGrid1.LoadFromXLS(TableFile);
  } catch (const NoSpreadsheetApplication&) {
    // The table is there all the same: the user may open it some other way.
    throw Error("查看调用表需要电子表格程序（Excel），本机没有找到。调用表文件是“" + TableFile +
                "”，可以用其他程序打开");
  }
}

void TForm2::AdvStringGrid1ClickCell(int ARow, int ACol) {
  Label1.SetText(AdvStringGrid1.Cells(ACol, ARow));
}

void TForm2::FormClose(TCloseAction& Action) { Action = TCloseAction::caFree; }

void TForm2::FormDestroy() { Form2 = nullptr; }

LRESULT CALLBACK TForm2::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TForm2*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  return form->HandleMessage(message, wParam, lParam);
}

LRESULT TForm2::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Escape, which the dialog manager turns into IDCANCEL, closes the
      // window from any of its controls.
      if (LOWORD(wParam) == IDCANCEL) PostMessageW(Handle, WM_CLOSE, 0, 0);
      if (LOWORD(wParam) != kButton1) return 0;
      if (HIWORD(wParam) == BN_SETFOCUS || HIWORD(wParam) == BN_KILLFOCUS)
        Button1.SetDefault(HIWORD(wParam) == BN_SETFOCUS);
      if (HIWORD(wParam) == BN_CLICKED) main_.Dispatch([this] { Button1Click(); }, Handle);
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom == AdvStringGrid1.Handle)
        main_.Dispatch([this, header] { AdvStringGrid1.Notify(*header); }, Handle);
      return 0;
    }
    case WM_ACTIVATE:
      // The focus leaves with the window and comes back to where it was.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(Handle, focus)) lastFocus_ = focus;
      } else {
        SetFocus(IsWindow(lastFocus_) ? lastFocus_ : AdvStringGrid1.Handle);
      }
      return 0;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wParam);
      DeleteObject(std::exchange(font_, MakeFont(L"MS Sans Serif", -11, dpi_)));
      DeleteObject(std::exchange(gridFont_, MakeFont(L"Tahoma", -11, dpi_)));
      SendMessageW(Button1.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
      SendMessageW(Label1.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
      SendMessageW(AdvStringGrid1.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(gridFont_), FALSE);
      AdvStringGrid1.SetDpi(dpi_);
      RECT place = main_.OnScreen(*reinterpret_cast<const RECT*>(lParam));
      SetWindowPos(Handle, nullptr, place.left, place.top, place.right - place.left,
                   place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
      LayoutControls();
      InvalidateRect(Handle, nullptr, TRUE);
      return 0;
    }
    case WM_CLOSE: {
      TCloseAction action = TCloseAction::caHide;
      FormClose(action);
      if (action == TCloseAction::caFree) {
        DestroyWindow(Handle);
      } else if (action == TCloseAction::caHide) {
        ShowWindow(Handle, SW_HIDE);
      } else if (action == TCloseAction::caMinimize) {
        ShowWindow(Handle, SW_MINIMIZE);
      }
      return 0;
    }
    case WM_DESTROY:
      FormDestroy();
      return 0;
    case WM_NCDESTROY: {
      // The window freed itself: so does the object.
      HWND window = std::exchange(Handle, nullptr);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      delete this;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(Handle, message, wParam, lParam);
  }
}

}  // namespace korvane
