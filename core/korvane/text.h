#pragma once
// Text rules used across korvane. All texts are UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// The text without its leading and trailing blanks and control characters.
std::string Strip(std::string_view text);

// The first `count` characters of a UTF-8 text (all of it when shorter).
std::string FirstCharacters(std::string_view text, std::size_t count);

// Where the UTF-8 character that starts at byte `at` ends: after its lead
// byte and the continuation bytes that follow it, four bytes at most.
std::size_t CharacterEnd(std::string_view text, std::size_t at);

// The UTF-16 units of the character a UTF-8 lead byte starts: two for one
// beyond U+FFFF (a four-byte sequence), else one.
std::size_t Utf16Units(char lead);

// The length of a UTF-8 text in UTF-16 units, as the platform counts
// characters: two for one beyond U+FFFF.
std::size_t Utf16Length(std::string_view text);

// Whether the texts are the same, ASCII letters compared without case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The text as a message shows it: each control character (below U+0020,
// and U+007F), which could break the message's line, written as \xNN.
std::string ShownControls(std::string_view text);

// The file-name part of a path (after the last "\" or ":") without its
// extension (from its last "."): C:\work\my.app.cod gives my.app.
std::string ExtractBaseName(std::string_view path);

// The file-name part of a path (after the last "\" or ":"), extension kept.
std::string ExtractFileName(std::string_view path);

// The folder part of a path, up to and including its last "\" or ":";
// empty when it has neither.
std::string ExtractFilePath(std::string_view path);

// A local date and time as 14 digits with no separators, in the order year,
// month, day, hour (0-23), minute, second: 8 September 2007, 14:30:05 gives
// 20070908143005.
std::string TimeStampText(int year, int month, int day, int hour, int minute, int second);

// The most characters of a run without blanks or wide characters that the
// error box shows on one line.
inline constexpr std::size_t kErrorBoxRunLimit = 100;

// The text the error box shows: "." is added when the text is not empty and
// its last character sorts after ".". A run of more than kErrorBoxRunLimit
// characters without a blank or a wide (CJK) character, at which the box
// breaks its lines itself, such as a long path, is broken into lines of at
// most that many, after its last "\" that fits where it has one, so that the
// box fits the screen.
std::string ErrorBoxText(std::string_view text);

// The access key a caption marks, as the dialog manager reads it: the
// character after its first "&" that is not part of a "&&", ASCII letters in
// upper case; 0 when it marks none, or a character beyond ASCII. "Read
// &modules" gives 'M'.
char32_t AccessKey(std::string_view caption);

// The caption as it reads, without the marks of its access key: "&&"
// stands for "&", any other "&" is dropped. "Save && e&xit" gives
// "Save & exit".
std::string WithoutAccessKey(std::string_view caption);

// A file dialog's filter, "description|pattern" pairs joined by "|", in the
// platform's form: each description and pattern ended by NUL, the whole
// ended by one more NUL. "cod files (*.cod)|*.cod" gives
// "cod files (*.cod)\0*.cod\0\0".
std::string OpenDialogFilter(std::string_view filter);

}  // namespace korvane
