// The call viewer window.

#include "Unit2.h"

#include <utility>

#include "Files.h"
#include "Runner.h"
#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "korvane/text.h"
#include "kwin/barrier.h"
#include "kwin/grid.h"
#include "kwin/text.h"

namespace korvane {

// FormDestroy clears this only while it still points at the window being destroyed, so a viewer
// stored here later is not lost.
TForm2* Form2 = nullptr;

namespace {

const wchar_t kFormClass[] = L"TForm2";
// Not IDOK: Enter elsewhere in the window is no press of "查看".
constexpr int kButton1 = 100;

// Creates a visible child of zero size; ScaleControls gives it its place. The error code is read
// first, before watch.Rethrow() or the text lookup can change it.
HWND MakeControl(const wchar_t* windowClass, const std::string& caption, DWORD style, DWORD exStyle,
                 HWND parent, int id, HFONT font) {
  std::wstring text = kwin::Widen(caption);
  kwin::CreationWatch watch;
  HWND control = CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                 0, 0, 0, 0, parent, reinterpret_cast<HMENU>(INT_PTR{id}),
                                 GetModuleHandleW(nullptr), nullptr);
  if (!control) {
    DWORD error = GetLastError();
    watch.Rethrow();
    throw Error(Say(TextId::ErrorCreateViewerControl, kwin::SystemErrorText(error)));
  }
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

}  // namespace

TForm2::TForm2(Owner owner) : owner_(std::move(owner)) {
  kwin::RegisterGridClass();
  RegisterFormClass(kFormClass, nullptr);
  // Every Scale call depends on dpi_, so it is read before any size is worked out; a null window
  // asks for the system's value.
  dpi_ = owner_.screenDpi(nullptr);
  // A dialog frame: fixed size, no minimise or maximise box; at its
  // designed place, scaled, inside the work area of the monitor it opens on.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_DLGMODALFRAME;
  RECT frame{0, 0, Scale(760), Scale(493)};
  // Grows the client rectangle to the outer frame: left and top go below zero and right and bottom
  // grow, so right - left is the outer width used below.
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  RECT place = OnScreen({Scale(213), Scale(200), Scale(213) + frame.right - frame.left,
                         Scale(200) + frame.bottom - frame.top});
  CreateForm(kFormClass, kwin::Widen(Say(TextId::ViewerTitle)).c_str(), style, exStyle, place,
             owner_.window, Say(TextId::WhatViewerWindow));
  try {
    HFONT font = Font(L"MS Sans Serif", -11);
    // The grid and the label get id 0 because neither is told apart by WM_COMMAND; the grid's
    // notifications are matched by its handle in HandleMessage.
    AdvStringGrid1.Handle = MakeControl(kwin::kGridClass, "", WS_TABSTOP | WS_CLIPSIBLINGS,
                                        WS_EX_CLIENTEDGE, Handle, 0, Font(L"Tahoma", -11));
    Button1.Handle = MakeControl(L"BUTTON", Say(TextId::ViewerButtonShow),
                                 BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP, 0, Handle, kButton1, font);
    Label1.Handle = MakeControl(L"STATIC", "", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, Handle, 0, font);
  } catch (...) {
    // The object is still being built and the exception leaves its constructor, so OnFinalMessage
    // must not delete it when the window goes.
    freedWithWindow_ = false;
    DestroyWindow(Handle);
    throw;
  }
  // Runs only once all three controls exist, since it moves each of them.
  ScaleControls();

  AdvStringGrid1.SetColCount(6);
  AdvStringGrid1.SetRowCount(5);
  // Column 0, 21 pixels wide, and row 0 stay fixed as headers; the six widths match the six
  // columns.
  AdvStringGrid1.SetFixedCols(1);
  AdvStringGrid1.SetFixedRows(1);
  AdvStringGrid1.SetDefaultRowHeight(21);
  const int widths[] = {21, 136, 183, 132, 128, 109};
  for (int col = 0; col < 6; ++col) AdvStringGrid1.SetColWidth(col, widths[col]);
  AdvStringGrid1.SetEditing(false);
  AdvStringGrid1.SetRangeSelect(true);
  AdvStringGrid1.OnClickCell = [this](int row, int col) { AdvStringGrid1ClickCell(row, col); };
  // Shows focus rectangles and access-key underlines from the start rather than only after the
  // first key press.
  SendMessageW(Handle, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
}

TForm2::~TForm2() {
  if (Handle) {
    // Cleared before destroying so that OnFinalMessage does not delete an object that is already
    // being freed.
    freedWithWindow_ = false;
    DestroyWindow(Handle);
  }
}

void TForm2::Show() const {
  ShowWindow(Handle, SW_SHOW);
  SetForegroundWindow(Handle);
  UpdateWindow(Handle);
}

RECT TForm2::OnScreen(const RECT& place) const { return owner_.onScreen(place); }

void TForm2::ScaleControls() {
  AdvStringGrid1.SetDpi(dpi_);
  // Each move is made without repainting, and the single InvalidateRect below repaints the whole
  // form once.
  MoveWindow(AdvStringGrid1.Handle, Scale(8), Scale(8), Scale(745), Scale(433), FALSE);
  MoveWindow(Button1.Handle, Scale(16), Scale(456), Scale(75), Scale(25), FALSE);
  MoveWindow(Label1.Handle, Scale(115), Scale(456), Scale(637), Scale(25), FALSE);
  InvalidateRect(Handle, nullptr, TRUE);
}

void TForm2::OnFinalMessage() {
  // Deletes only when the window was closed by itself, not when the destructor or a failed
  // constructor destroyed it.
  if (freedWithWindow_) delete this;
}

void TForm2::Button1Click() {
  if (!Table) throw Error(Say(TextId::ErrorNoCallTable));
  const std::string& table = Table->path;
  FileVersion now;
  try {
    now = ReadFileVersion(table);
  } catch (const Error& error) {
    throw Error(Say(TextId::ErrorCallTableUnreadable, table, error.what()));
  }
  // The stamp is compared first, so the bytes are only hashed when the stamp still matches; either
  // difference rejects the load.
  if (now.stamp != Table->stamp || Sha256(now.bytes) != Table->digest)
    throw Error(Say(TextId::ErrorCallTableChanged, table));
  // The spreadsheet application opens a copy of korvane's own of the bytes
  // just checked, so that what it shows is what the run wrote even when the
  // table changes meanwhile.
  std::string copy = WriteTemporaryFile(now.bytes, ".xml");
  // Keeps the temporary copy listed for as long as the load runs.
  RunFiles removed({copy});
  AdvStringGrid1.LoadFixedCellsOut = true;
  try {
    AdvStringGrid1.LoadFromXLS(copy);
  } catch (const NoSpreadsheetApplication&) {
    // The table is there all the same: the user may open it some other way.
    throw Error(Say(TextId::ErrorViewerNeedsSpreadsheet, table,
                    WithoutAccessKey(Say(TextId::ViewerButtonShow))));
  } catch (const Error& error) {
    throw Error(Say(TextId::ErrorCannotLoadCallTable, table, error.what()));
  }
}

void TForm2::AdvStringGrid1ClickCell(int ARow, int ACol) {
  // The grid's Cells takes the column first, which is the reverse order of this handler's
  // arguments.
  Label1.SetText(AdvStringGrid1.Cells(ACol, ARow));
}

// Destroying the window leads to WM_DESTROY (FormDestroy) and then to OnFinalMessage, which frees
// the object.
void TForm2::FormClose() { DestroyWindow(Handle); }

void TForm2::FormDestroy() {
  if (Form2 == this) Form2 = nullptr;
}

LRESULT TForm2::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Escape, which the dialog manager turns into IDCANCEL, closes the
      // window from any of its controls.
      if (LOWORD(wParam) == IDCANCEL) PostMessageW(Handle, WM_CLOSE, 0, 0);
      if (LOWORD(wParam) != kButton1) return 0;
      // The button looks like the default only while it has focus.
      if (HIWORD(wParam) == BN_SETFOCUS || HIWORD(wParam) == BN_KILLFOCUS)
        Button1.SetDefault(HIWORD(wParam) == BN_SETFOCUS);
      // Runs through the owner, which shows what Button1Click throws in an error box owned by this
      // window.
      if (HIWORD(wParam) == BN_CLICKED) owner_.dispatch([this] { Button1Click(); }, Handle);
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->hwndFrom == AdvStringGrid1.Handle)
        owner_.dispatch([this, header] { AdvStringGrid1.Notify(*header); }, Handle);
      return 0;
    }
    case WM_CLOSE:
      FormClose();
      return 0;
    case WM_DESTROY:
      FormDestroy();
      return 0;
    default:
      return TForm::HandleMessage(message, wParam, lParam);
  }
}

}  // namespace korvane
