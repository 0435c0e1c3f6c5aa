#pragma once
// Models of how the platform reads a command line, written from the
// platform's published rules, against which the command-line helper is
// checked. Texts are UTF-8; every character these rules look at is ASCII.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The UTF-16 units of a UTF-8 text, as the platform counts characters: one
// per character, two beyond U+FFFF.
std::size_t Utf16Units(std::string_view text);

// The arguments a program's start-up code makes of its command line, by the
// rules of CommandLineToArgvW:
// - the program name runs to the next double quote when it starts with one,
//   else to the first blank or tab; backslashes mean nothing in it;
// - the other arguments are separated by blanks and tabs outside quotes;
// - 2n backslashes before a double quote give n backslashes and the quote
//   opens or closes a quoted part; 2n + 1 give n backslashes and a literal
//   quote; backslashes before anything else are literal.
// nullopt where the platform's versions disagree (two double quotes in a row
// inside a quoted part, a quoted program name followed by more than a blank)
// or for an empty line.
std::optional<std::vector<std::string>> SplitArguments(std::string_view line);

// Whether a variable is defined in the environment the interpreter runs in.
using Defined = std::function<bool(std::string_view name)>;

// What the command interpreter makes of one line before it starts the
// program the line names: the command line the program gets, or why the
// line is not passed on as written (`fault`).
struct Interpreted {
  std::string line;
  std::string fault;
};

// A line given as "cmd.exe /c " + rest: the leading and the last double
// quote are stripped when the rest starts with one (a rest with exactly two
// double quotes is a fault: whether they stay depends on the file system);
// a "%" pair around a defined name, a dynamic variable or a hidden "="
// variable, also in the substring and replace forms, is expanded even inside
// quotes: a fault. Then as InterpretBatchLine's second step.
Interpreted InterpretCmdSlashC(std::string_view command, const Defined& defined);

// A line of a batch script: "%%" gives "%", any other "%" starts an
// expansion (a parameter, a variable, or nothing): a fault. Then the
// interpreter's operators and its escape character & | < > ^ ( ) outside
// double quotes (which the interpreter pairs without regard to
// backslashes) are a fault too, and so are line breaks.
Interpreted InterpretBatchLine(std::string_view line);

// The first "%" pair of a "cmd.exe /c" line that the interpreter expands,
// as "%name%", or "" when there is none.
std::string Expansion(std::string_view text, const Defined& defined);

}  // namespace fuzz
