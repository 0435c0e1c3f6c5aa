#pragma once
// Thin, non-owning wrappers for the standard controls of the main window.
// Each holds the control's window; the window owns itself.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "kwin/gdi.h"

namespace korvane {

class TControl {
 public:
  HWND Handle = nullptr;

  std::string Text() const;
  void SetText(const std::string& text) const;
  void SetVisible(bool visible) const;
};

class TLabel : public TControl {};
class TGroupBox : public TControl {};
class TPanel : public TControl {};
class TImage : public TControl {
 public:
  // Shows the bitmap in place of the one `shown` owns, which then owns it;
  // null shows none. The image the control hands back is deleted unless it
  // is the one `shown` owned: it is then a copy that the control made of a
  // bitmap with alpha and leaves to its caller.
  void SetBitmap(kwin::GdiObject<HBITMAP>& shown, kwin::GdiObject<HBITMAP> bitmap) const;
};
class TButton : public TControl {
 public:
  // Drawn as the window's default button, the one Enter presses, or as a
  // plain one. The focused push button is the default one.
  void SetDefault(bool isDefault) const;
};
class TTabSheet : public TControl {};

class TEdit : public TControl {};

class TCheckBox : public TControl {
 public:
  bool Checked() const;
  void SetChecked(bool checked) const;
};

class TPageControl : public TControl {
 public:
  int ActivePage() const;
};

// A file-open dialog: one file; Filter in the form "description|pattern",
// pairs repeated for more entries. The platform's dialog leaves the
// process's current folder at the chosen file's folder.
class TOpenDialog {
 public:
  // The dialog as shown: the platform's, unless a test replaces it. Gets the
  // owner window and the filter; gives the chosen file's full path, or
  // nothing when the user cancelled.
  using ShowFn = std::function<std::optional<std::string>(HWND owner, const std::string& filter)>;

  HWND Owner = nullptr;
  std::string Filter;
  // The file chosen last, as the dialog returned it.
  std::string FileName;
  ShowFn Show = ShowPlatformDialog;

  // Shows the dialog; true when a file was chosen, which FileName then holds.
  bool Execute();

  static std::optional<std::string> ShowPlatformDialog(HWND owner, const std::string& filter);
};

}  // namespace korvane
