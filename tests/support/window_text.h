#pragma once
// A window's text, asked for as another process asks: WM_GETTEXT, with a
// time limit so that a window that no longer answers gives nothing rather
// than holding the test.

#include <windows.h>

#include <string>

namespace window_text {

inline std::wstring Of(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
    return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  text.resize(copied);
  return text;
}

}  // namespace window_text
