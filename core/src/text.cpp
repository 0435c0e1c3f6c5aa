/*
 * String helpers over UTF-8 bytes: trimming, counting characters and UTF-16 units, path pieces,
 * caption access keys, dialog filters and error-box text. CharacterEnd is the single step that
 * walks one character at a time. Utf16Length, FirstCharacters and ErrorBoxText all advance through
 * it.
 */
#include "korvane/text.h"

#include <algorithm>
#include <cstdio>

namespace korvane {

namespace {

// Space and every byte below it count as blank. Bytes of 0x80 and up are kept, because the cast
// makes them large rather than negative.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string Strip(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlankOrControl(text[begin])) ++begin;
  while (end > begin && IsBlankOrControl(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::size_t CharacterEnd(std::string_view text, std::size_t at) {
  // Steps past the lead byte and at most three continuation bytes. An index at or past the end
  // returns the text's size.
  std::size_t end = at + 1;
  while (end < text.size() && end - at < 4 &&
         (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    ++end;
  return std::min(end, text.size());
}

// Only a four-byte sequence, with a lead of 0xF0 or more, needs a surrogate pair. So "a" followed
// by one such character gives 1 + 2 = 3 units.
std::size_t Utf16Units(char lead) { return static_cast<unsigned char>(lead) >= 0xF0 ? 2 : 1; }

std::size_t Utf16Length(std::string_view text) {
  std::size_t length = 0;
  for (std::size_t at = 0; at < text.size(); at = CharacterEnd(text, at))
    length += Utf16Units(text[at]);
  return length;
}

std::string FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  // Counts whole characters, not bytes, so a multi-byte character is never cut in half.
  for (std::size_t taken = 0; end < text.size() && taken < count; ++taken)
    end = CharacterEnd(text, end);
  return std::string(text.substr(0, end));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string ShownControls(std::string_view text) {
  std::string shown;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    // Controls and DEL become \xNN, so a tab gives \x09. Bytes of 0x80 and up pass through for
    // UTF-8.
    if (u < ' ' || u == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", u);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string ExtractFileName(std::string_view path) {
  // Only a backslash or a drive colon separates, so C:a.txt gives a.txt and a forward slash stays
  // in the name.
  size_t cut = path.find_last_of("\\:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string ExtractFilePath(std::string_view path) {
  size_t cut = path.find_last_of("\\:");
  return std::string(cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1));
}

std::string ExtractBaseName(std::string_view path) {
  std::string name = ExtractFileName(path);
  // The last dot decides, so a.b.c gives a.b and .profile gives an empty name.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string TimeStampText(int year, int month, int day, int hour, int minute, int second) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute,
                second);
  return stamp;
}

std::string ErrorBoxText(std::string_view text) {
  std::string shown;
  std::size_t run = 0;  // characters since the box may break the line
  std::size_t afterBackslash = std::string::npos, runAtBackslash = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = CharacterEnd(text, at);
    auto lead = static_cast<unsigned char>(text[at]);
    // The box breaks lines at blanks and between wide characters itself.
    if (IsBlankOrControl(text[at]) || lead >= 0xE3) {
      run = 0;
      afterBackslash = std::string::npos;
    } else {
      // A character past the limit forces a break. The break goes after the run's last backslash
      // when it has one, so a path splits at a folder; otherwise it goes right before this
      // character.
      if (run == kErrorBoxRunLimit) {
        if (afterBackslash != std::string::npos) {
          shown.insert(afterBackslash, 1, '\n');
          // Characters written after the backslash move to the new line and stay counted. With the
          // backslash as the 5th character of a full run of L, run becomes L-5 before this
          // character is added.
          run -= runAtBackslash;
        } else {
          shown += '\n';
          run = 0;
        }
        afterBackslash = std::string::npos;
      }
      ++run;
      if (text[at] == '\\') {
        afterBackslash = shown.size() + 1;
        runAtBackslash = run;
      }
    }
    shown.append(text.substr(at, end - at));
    at = end;
  }
  // Bytes of a multi-byte UTF-8 character are all above ".", as the
  // characters they encode are.
  if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') shown += '.';
  return shown;
}

char32_t AccessKey(std::string_view caption) {
  // A doubled ampersand is a literal one and is skipped whole, and an ampersand in the last byte
  // marks nothing. So "Fish && &Chips" gives C, and a non-ASCII key byte gives 0.
  for (std::size_t at = 0; at + 1 < caption.size(); ++at) {
    if (caption[at] != '&') continue;
    char next = caption[at + 1];
    if (next == '&') {
      ++at;
      continue;
    }
    if (static_cast<unsigned char>(next) >= 0x80) return 0;
    return static_cast<char32_t>(next >= 'a' && next <= 'z' ? next - 'a' + 'A' : next);
  }
  return 0;
}

std::string WithoutAccessKey(std::string_view caption) {
  std::string text;
  for (std::size_t at = 0; at < caption.size(); ++at) {
    // Each ampersand with a byte after it is dropped and that byte kept. So "&&" leaves "&" and
    // "Save &As" becomes "Save As".
    if (caption[at] == '&' && at + 1 < caption.size()) ++at;
    text += caption[at];
  }
  return text;
}

std::string OpenDialogFilter(std::string_view filter) {
  std::string platform(filter);
  // The bars become NULs and two more NULs end the list, so "Text|*.txt" gives Text, NUL, *.txt,
  // NUL, NUL.
  for (char& c : platform)
    if (c == '|') c = '\0';
  platform += '\0';
  platform += '\0';
  return platform;
}

}  // namespace korvane
