#pragma once
// Text conversions at the Win32 boundary. korvane's own texts are UTF-8.

#include <initializer_list>
#include <string>
#include <string_view>

namespace kwin {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// Bytes in the given code page (CP_OEMCP, 936, ...) as UTF-8. The whole text
// is converted at once, so no double-byte character is split.
std::string FromCodePage(std::string_view bytes, unsigned codePage);

// UTF-8 text as bytes in the given code page.
std::string ToCodePage(std::string_view utf8, unsigned codePage);

// Whether the code page holds every character of the text, so that
// ToCodePage loses nothing and puts no look-alike in its place.
bool FitsCodePage(std::string_view utf8, unsigned codePage);

// The system's text for an error code (GetLastError), without trailing
// blanks, line breaks and full stops, its insert sequences filled with the
// texts given ("%1" with the first: for a program that cannot start, its
// path), as korvane::FillSystemInserts fills them.
std::string SystemErrorText(unsigned long error,
                            std::initializer_list<std::string_view> inserts = {});

}  // namespace kwin
