#pragma once
// What korvane's windows have in common: a window class of their own whose
// procedure finds the object through the window (bound when the window is
// made, at WM_NCCREATE), the interface's fonts at the window's pixels per
// inch, the focus that leaves with the window and comes back with it, and a
// change of the pixels per inch.

#include <windows.h>

#include <string>
#include <vector>

#include "kwin/gdi.h"

namespace korvane {

class TForm {
 public:
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  HWND Handle = nullptr;

  // A place on the screen moved by as little as brings it inside the work
  // area of the monitor nearest to it, its size unchanged.
  virtual RECT OnScreen(const RECT& place) const = 0;

 protected:
  TForm() = default;
  // The window must be gone (the derived form destroys it): the fonts go
  // with the form.
  virtual ~TForm() = default;

  // Registers the class of a form, once for the program.
  static void RegisterFormClass(const wchar_t* className, HICON icon);
  // Creates the window of the class at the place, bound to this form from
  // its first message on; fails naming `what`.
  void CreateForm(const wchar_t* className, const wchar_t* caption, DWORD style, DWORD exStyle,
                  const RECT& place, HWND owner, const std::string& what);

  // The form's messages; what a form does not handle itself comes here.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The control that takes the focus when the window is activated and no
  // control of it had the focus before.
  virtual HWND FirstFocus() const = 0;
  // Places and sizes the controls at dpi_, after a change of it.
  virtual void ScaleControls() = 0;
  // The window is gone and the form no longer bound to it.
  virtual void OnFinalMessage() {}

  int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }
  // The interface's font of the face and height (in pixels at 96 dots per
  // inch, negative for the character height) at dpi_, made once and owned by
  // the form; a change of the pixels per inch makes it anew and hands it to
  // every control that used it.
  HFONT Font(const wchar_t* face, int height96);

  UINT dpi_ = 96;

 private:
  struct FormFont {
    std::wstring face;
    int height96;
    kwin::GdiObject<HFONT> font;
  };
  // The window procedure: FormMessage behind a barrier (kwin/barrier.h).
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT FormMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void RemakeFonts();

  HWND lastFocus_ = nullptr;  // the control focused when the window was last deactivated
  std::vector<FormFont> fonts_;
};

// A font of the interface that carries its script, Chinese, whatever the
// system: the design's face and height, asked for with the character set
// of code page 936 (GB2312), for which the system picks a face with Chinese
// glyphs when the one named has none.
kwin::GdiObject<HFONT> CreateInterfaceFont(const wchar_t* face, int height);

}  // namespace korvane
