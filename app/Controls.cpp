/*
 * Implements the thin control wrappers with Win32 messages and window text, converting between
 * UTF-16 and the program's narrow strings through kwin::Widen and Narrow. The open-file dialog's
 * Execute goes through the replaceable Show function. It stores the chosen path in FileName only
 * when a file was chosen.
 */
#include "Controls.h"

#include <commctrl.h>
#include <commdlg.h>

#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "korvane/text.h"
#include "kwin/text.h"

namespace korvane {

std::string TControl::Text() const {
  int length = GetWindowTextLengthW(Handle);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  // The buffer holds length characters plus the terminating zero. GetWindowTextW returns the count
  // it copied without that zero, so the resize trims the string to the real text.
  text.resize(static_cast<size_t>(GetWindowTextW(Handle, text.data(), length + 1)));
  return kwin::Narrow(text);
}

void TControl::SetText(const std::string& text) const {
  SetWindowTextW(Handle, kwin::Widen(text).c_str());
}

void TControl::SetVisible(bool visible) const { ShowWindow(Handle, visible ? SW_SHOW : SW_HIDE); }

void TImage::SetBitmap(kwin::GdiObject<HBITMAP>& shown, kwin::GdiObject<HBITMAP> bitmap) const {
  // STM_SETIMAGE returns the image the control showed before this call.
  auto handed = reinterpret_cast<HBITMAP>(
      SendMessageW(Handle, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap.get())));
  // The control hands back the picture it showed: ours, or a copy it made
  // of ours, which is then ours to delete.
  kwin::GdiObject<HBITMAP> copy(handed != shown.get() ? handed : nullptr);
  // The bitmap that shown owned is deleted only here, after the control has stopped drawing it;
  // copy is deleted when it leaves scope.
  shown = std::move(bitmap);
}

void TButton::SetDefault(bool isDefault) const {
  // Keeps the low 16 style bits without the button-type bits, so the push-button type set next is
  // the only one; TRUE makes the button redraw.
  auto style = static_cast<WPARAM>(GetWindowLongW(Handle, GWL_STYLE) & 0xFFFF & ~BS_TYPEMASK);
  SendMessageW(Handle, BM_SETSTYLE, style | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), TRUE);
}

// An indeterminate box counts as unchecked.
bool TCheckBox::Checked() const { return SendMessageW(Handle, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TCheckBox::SetChecked(bool checked) const {
  SendMessageW(Handle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int TPageControl::ActivePage() const {
  // TCM_GETCURSEL returns -1 when no tab is selected.
  return static_cast<int>(SendMessageW(Handle, TCM_GETCURSEL, 0, 0));
}

bool TOpenDialog::Execute() {
  std::optional<std::string> chosen = Show(Owner, Filter);
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

std::optional<std::string> TOpenDialog::ShowPlatformDialog(HWND owner, const std::string& filter) {
  std::wstring filters = kwin::Widen(OpenDialogFilter(filter));
  // A 32768-character buffer leaves room for long paths; it starts all zeros, so the dialog opens
  // with no file name filled in.
  std::wstring file(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  // c_str stops at the first zero, which ends the single chosen path.
  if (GetOpenFileNameW(&dialog)) return kwin::Narrow(file.c_str());
  // CommDlgExtendedError is zero when the user cancelled, and that is the only case that returns
  // nothing.
  if (DWORD error = CommDlgExtendedError()) throw Error(Say(TextId::ErrorFileDialog, error));
  return std::nullopt;
}

}  // namespace korvane
