#pragma once
// Names outside ASCII as the system the tests run on writes them. The tests
// name folders, files and modules in Chinese, which the users' systems write
// in code page 936, ANSI and OEM alike. On a system whose code pages cannot
// write Chinese (a Russian one: ANSI 1251, OEM 866) each Chinese character
// stands for a letter that both of its code pages write, with other bytes in
// each, so that a name that means "letters of this system" checks the same
// on every system.

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kwin/text.h"

namespace systemtext {

// Whether the code page writes the text, UTF-16, and reads it back as it was
// (no character lost, none replaced by a look-alike).
inline bool Holds(UINT codePage, std::wstring_view text) {
  if (text.empty()) return true;
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(),
                              static_cast<int>(text.size()), nullptr, 0, nullptr, &lost);
  if (n == 0 || lost) return false;
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                      bytes.data(), n, nullptr, nullptr);
  std::wstring back(text.size() + 1, L'\0');
  back.resize(MultiByteToWideChar(codePage, 0, bytes.data(), n, back.data(),
                                  static_cast<int>(back.size())));
  return back == text;
}

inline bool BothHold(std::wstring_view text) {
  return Holds(CP_ACP, text) && Holds(CP_OEMCP, text);
}

// The letters outside ASCII that both code pages of the system write:
// Cyrillic, Greek and Latin ones with marks, as far as they do.
inline const std::vector<wchar_t>& Letters() {
  static const std::vector<wchar_t> letters = [] {
    std::vector<wchar_t> held;
    for (auto [first, last] :
         {std::pair{0x0410, 0x044F}, std::pair{0x0391, 0x03C9}, std::pair{0x00C0, 0x00FF}}) {
      for (int c = first; c <= last; ++c) {
        wchar_t letter = static_cast<wchar_t>(c);
        // Not letters: the signs of multiplication and division, and a
        // point of the Greek block that names nothing.
        if (c == 0x00D7 || c == 0x00F7 || c == 0x03A2) continue;
        if (BothHold(std::wstring_view(&letter, 1))) held.push_back(letter);
      }
    }
    return held;
  }();
  return letters;
}

// The text as this system writes it: each character that both of its code
// pages write kept, each other one outside ASCII replaced by one of
// Letters(), always the same for the same character. Unchanged on the users'
// Chinese systems.
inline std::string Local(std::string_view utf8) {
  std::wstring text = kwin::Widen(utf8);
  std::wstring local;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t length = IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() ? 2 : 1;
    std::wstring_view character(text.data() + i, length);
    unsigned point =
        length == 2 ? 0x10000 + ((text[i] - 0xD800u) << 10) + (text[i + 1] - 0xDC00u) : text[i];
    if (point < 0x80 || BothHold(character) || Letters().empty())
      local += character;
    else
      local += Letters()[point % Letters().size()];
    i += length - 1;
  }
  return kwin::Narrow(local);
}

// A character (UTF-8) that the code page cannot write, for a test of what is
// refused where the code page falls short: a soft hyphen where the code page
// lacks one (936 writes it as "-"), else a letter.
inline std::string CharacterOutside(UINT codePage) {
  for (const wchar_t* character : {L"\u00AD", L"\u00C5", L"\u6A21"})
    if (!Holds(codePage, character)) return kwin::Narrow(character);
  return {};
}

}  // namespace systemtext
