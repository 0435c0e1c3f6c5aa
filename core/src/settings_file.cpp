/*
 * Checks a setting value before it is stored and reads one value back from INI text. The checks
 * reject blanks at the ends and enclosing quotes, which IniValue strips on reading. They also
 * reject control characters such as line breaks, which would end the line.
 */
#include "korvane/settings_file.h"

#include <algorithm>

#include "korvane/catalogue.h"
#include "korvane/text.h"

namespace korvane {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

}  // namespace

std::string SettingValueProblem(std::string_view value) {
  // Length is counted in UTF-16 units, and only the first problem found is returned.
  if (Utf16Length(value) > kSettingValueLimit)
    return Say(TextId::ProblemTooLong, kSettingValueLimit);
  if (std::ranges::any_of(value, [](char c) { return static_cast<unsigned char>(c) < ' '; }))
    return Say(TextId::ProblemControlCharacter);
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back())))
    return Say(TextId::ProblemOuterBlanks);
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
    return Say(TextId::ProblemQuoted);
  return {};
}

std::optional<std::string> IniValue(std::string_view text, std::string_view section,
                                    std::string_view key) {
  bool inSection = false;
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    std::string_view line = TrimBlanks(text.substr(0, end));
    // A CRLF leaves an empty line next round, which is skipped for having no '='.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with('[')) {
      size_t close = line.find(']');
      // A header without ']' ends the section. Names are compared trimmed and in any case, so "[
      // Main ]" matches "main".
      inSection = close != std::string_view::npos &&
                  EqualsIgnoringCase(TrimBlanks(line.substr(1, close - 1)), section);
      continue;
    }
    // Only the first '=' splits the line, so a value may hold further '=' signs.
    size_t equals = line.find('=');
    if (!inSection || equals == std::string_view::npos ||
        !EqualsIgnoringCase(TrimBlanks(line.substr(0, equals)), key))
      continue;
    std::string_view value = TrimBlanks(line.substr(equals + 1));
    // Only one pair of matching quotes is removed, and "" gives an empty value.
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // The first match wins; later duplicates of the key are not read.
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace korvane
