#pragma once
// What the settings file (ini\set.ini, an INI file in the ANSI code page, 936
// on Chinese systems, read through the platform's profile functions) can hold,
// and how a value reads back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The longest value the settings file gives back whole, in UTF-16 units: a
// read returns at most this many.
constexpr std::size_t kSettingValueLimit = 2047;

// Why the file cannot hold the value so that it reads back unchanged: a value
// longer than kSettingValueLimit, one with a line break or another control
// character, one with leading or trailing blanks (a read removes them), one
// enclosed in a pair of the same quotes (a read removes them). Empty when it
// can. Whether the code page holds its characters is for the caller to ask.
std::string SettingValueProblem(std::string_view value);

// The value of key in section of an INI text, as the platform reads it:
// section and key compared without regard to ASCII case, blanks around the
// value removed, then one pair of enclosing quotes. Nothing when the section
// or the key is missing.
std::optional<std::string> IniValue(std::string_view text, std::string_view section,
                                    std::string_view key);

}  // namespace korvane
