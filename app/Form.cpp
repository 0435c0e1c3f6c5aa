/*
 * Gives korvane's windows a class whose procedure finds the TForm through the window's user data,
 * and keeps the form's fonts at the window's DPI. CreateForm passes the form as the creation
 * parameter; FormMessage binds it at WM_NCCREATE, sends later messages to the virtual
 * HandleMessage, and unbinds it at WM_NCDESTROY before OnFinalMessage. At WM_DPICHANGED the cached
 * fonts are remade and handed to the controls, then the window moves and ScaleControls runs.
 */
#include "Form.h"

#include <utility>

#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "kwin/barrier.h"
#include "kwin/text.h"

namespace korvane {

kwin::GdiObject<HFONT> CreateInterfaceFont(const wchar_t* face, int height) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfCharSet = GB2312_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
  return kwin::GdiObject<HFONT>(CreateFontIndirectW(&font));
}

void TForm::RegisterFormClass(const wchar_t* className, HICON icon) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW form{};
  form.cbSize = sizeof form;
  // A class already registered in this module is kept as it is, so a second form of the same class
  // does not fail on RegisterClassExW.
  if (GetClassInfoExW(instance, className, &form)) return;
  form.lpfnWndProc = FormProc;
  form.hInstance = instance;
  form.hIcon = icon;
  form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  form.lpszClassName = className;
  if (!RegisterClassExW(&form))
    throw Error(Say(TextId::ErrorRegisterClass, kwin::Narrow(className),
                    kwin::SystemErrorText(GetLastError())));
}

void TForm::CreateForm(const wchar_t* className, const wchar_t* caption, DWORD style, DWORD exStyle,
                       const RECT& place, HWND owner, const std::string& what) {
  kwin::CreationWatch watch;
  HWND window = CreateWindowExW(exStyle, className, caption, style, place.left, place.top,
                                place.right - place.left, place.bottom - place.top, owner, nullptr,
                                GetModuleHandleW(nullptr), this);
  if (!window) {
    // The error is read at once, before watch.Rethrow, since any call in between may change the
    // thread's last error.
    DWORD error = GetLastError();
    watch.Rethrow();
    throw Error(Say(TextId::ErrorCreateWindow, what, kwin::SystemErrorText(error)));
  }
}

LRESULT CALLBACK TForm::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return kwin::Barrier(
      message, [&] { return FormMessage(window, message, wParam, lParam); },
      [&] { return DefWindowProcW(window, message, wParam, lParam); });
}

LRESULT TForm::FormMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* made =
        static_cast<TForm*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    made->Handle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
  }
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, and any after WM_NCDESTROY
  // find no form and get the default handling.
  if (!form) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->Handle = nullptr;
    LRESULT result = DefWindowProcW(window, message, wParam, lParam);
    form->OnFinalMessage();
    return result;
  }
  return form->HandleMessage(message, wParam, lParam);
}

LRESULT TForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      // The focus leaves with the window and comes back to where it was.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(Handle, focus)) lastFocus_ = focus;
      } else if (IsWindow(lastFocus_) && IsChild(Handle, lastFocus_) &&
                 IsWindowVisible(lastFocus_)) {
        SetFocus(lastFocus_);
      } else {
        SetFocus(FirstFocus());
      }
      // Returning 0 without DefWindowProcW keeps the default handling from moving the focus to the
      // window itself.
      return 0;
    case WM_DPICHANGED: {
      // The new DPI is stored before RemakeFonts, which sizes through Scale: at 144 dpi a height96
      // of -12 becomes MulDiv(-12, 144, 96) = -18.
      dpi_ = HIWORD(wParam);
      RemakeFonts();
      RECT place = OnScreen(*reinterpret_cast<const RECT*>(lParam));
      SetWindowPos(Handle, nullptr, place.left, place.top, place.right - place.left,
                   place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
      ScaleControls();
      return 0;
    }
    default:
      return DefWindowProcW(Handle, message, wParam, lParam);
  }
}

HFONT TForm::Font(const wchar_t* face, int height96) {
  // Fonts are found by face and unscaled height, so the same request at any DPI finds the one
  // entry that RemakeFonts keeps up to date.
  for (const FormFont& font : fonts_)
    if (font.face == face && font.height96 == height96) return font.font.get();
  kwin::GdiObject<HFONT> font = CreateInterfaceFont(face, Scale(height96));
  if (!font) throw Error(Say(TextId::ErrorCreateFont, kwin::Narrow(face)));
  fonts_.push_back({face, height96, std::move(font)});
  return fonts_.back().font.get();
}

namespace {

// Hands a control that used the first font of the pair the second.
BOOL CALLBACK SwapFont(HWND child, LPARAM context) {
  return kwin::CallbackBarrier(
      [&] {
        const auto* fonts = reinterpret_cast<const std::pair<HFONT, HFONT>*>(context);
        if (reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)) == fonts->first)
          SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(fonts->second), FALSE);
        return TRUE;
      },
      TRUE);
}

}  // namespace

void TForm::RemakeFonts() {
  for (FormFont& font : fonts_) {
    kwin::GdiObject<HFONT> remade = CreateInterfaceFont(font.face.c_str(), Scale(font.height96));
    if (!remade) continue;  // the old size is better than none
    // The old font lives in `old` until the end of this pass, after the controls using it have
    // been handed the new one, so none is left with a deleted font.
    kwin::GdiObject<HFONT> old = std::exchange(font.font, std::move(remade));
    std::pair<HFONT, HFONT> swap{old.get(), font.font.get()};
    // The pair can live on the stack because EnumChildWindows calls SwapFont for every descendant
    // before it returns.
    EnumChildWindows(Handle, SwapFont, reinterpret_cast<LPARAM>(&swap));
  }
}

}  // namespace korvane
