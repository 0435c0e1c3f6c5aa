#pragma once
// Building the command lines and script lines korvane starts. All texts are
// UTF-8.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The most characters the command interpreter reads as one line, of its own
// command line or of a batch script.
inline constexpr std::size_t kBatchLineLimit = 8191;

// How a command line reaches its program. The route decides what an
// argument may hold and how it is written.
enum class Route {
  // Started as it is: the program splits its own command line.
  Direct,
  // Run by the command interpreter as "cmd.exe /c " + line, which expands
  // "%" variables even inside double quotes. A batch script started by its
  // path takes this route too.
  CmdSlashC,
  // A line of a batch script, where "%" is written doubled.
  Batch,
};

// Whether the environment the child inherits defines a variable (names
// compared without regard to case).
using VariableDefined = std::function<bool(std::string_view name)>;

// Whether a code page holds a text exactly. A program that reads its
// command line in the ANSI code page gets every character that code page
// cannot hold changed (a soft hyphen into "-", "¦" into "|", others into
// "?"); korvane passes the code page's exact round trip.
using TextFits = std::function<bool(std::string_view text)>;

// What a code page does on a line's way to its program, as the user is
// told of it.
enum class CodePageRole {
  // The console's (OEM) code page, in which the command interpreter reads
  // a batch script.
  Scripts,
  // The system's (ANSI) code page, in which a program may read its command
  // line.
  Programs,
};

// A code page a line passes through: its number, its role, and whether it
// holds a text exactly.
struct CodePage {
  unsigned number = 0;
  CodePageRole role = CodePageRole::Programs;
  TextFits fits;
};
using CodePages = std::vector<CodePage>;

// The code page by its role and number, as the user is told of it:
// 命令行使用的代码页 437.
std::string CodePageName(const CodePage& page);

// The first code page of the list that does not hold the text, with the
// first character of the text it cannot hold on its own (U+20AC; empty
// when each holds it alone), or nothing when every one holds the text.
struct CodePageMisfit {
  const CodePage* page;
  std::string character;
};
std::optional<CodePageMisfit> FirstMisfit(std::string_view text, const CodePages& pages);

// The one place that decides whether a text may become one argument of a
// command line or script line, and how it is written there.
//
// Refused, with an Error naming `what` and the text: a double quote, a line
// break, NUL, Ctrl-Z or any other control character but the tab (none of
// them can stand inside one argument of every route); and on a CmdSlashC
// line a "%" pair that the interpreter would expand: a name between two "%"
// (before a ":" of the substring and replace forms) that `defined` knows,
// one of the interpreter's dynamic variables, or a hidden "=" variable. With
// no `defined`, every such name counts as defined. Refused on every route as
// well: a text that one of `pages` does not hold exactly; the error names
// that code page and the first character of the text it cannot hold.
//
// Everything else is passed exactly: enclosed in double quotes when it is
// empty or holds a blank, a tab or a character the interpreter treats
// specially (& | < > ^ ( ) , ; = % !), with the backslashes that end a
// quoted argument doubled (C:\My Saves\ becomes "C:\My Saves\\");
// otherwise unchanged. On a Batch line every "%" is doubled.
std::string QuoteArg(std::string_view arg, Route route, const VariableDefined& defined = {},
                     std::string_view what = {}, const CodePages& pages = {});

// An option of the form key + value, such as codename=D:\dev\Game, as one
// argument: the key (the program's own fixed text) stays in front and only
// the value is quoted, when it needs it as QuoteArg decides or always when
// `alwaysQuoted`: import="C:\tools\api\net_qor_api.jar". The value is
// refused as QuoteArg refuses an argument.
std::string QuoteOption(std::string_view key, std::string_view value, Route route,
                        const VariableDefined& defined = {}, std::string_view what = {},
                        bool alwaysQuoted = false, const CodePages& pages = {});

// The line run by the command interpreter: "cmd.exe /c " + line. A line
// that holds a double quote is enclosed in one more pair, which cmd.exe
// strips again, so that its own quotes survive. The line's arguments are
// written for Route::CmdSlashC; a "%" pair that spans two of them is refused
// here as QuoteArg refuses one inside an argument.
std::string CmdSlashC(std::string_view line, const VariableDefined& defined = {});

// The lines of a captured output: the text is cut at each LF; each line is
// the part before it, unchanged (a CR before the LF stays at its end). A last
// line without a LF is kept too. An empty text has no lines.
std::vector<std::string> SplitCapturedLines(std::string_view text);

// The word of a command line that names its program, as the platform reads
// it: up to the closing quote when the line starts with one, else up to the
// first blank or tab.
std::string_view ProgramWord(std::string_view line);

// Whether the path names a batch script (ends with ".bat" or ".cmd" in any
// case, before any dots and blanks at its end).
bool NamesBatchScript(std::string_view path);

// The most characters (UTF-16 units, without the terminating zero) the
// command line may have: 8191 when its program is the command interpreter
// (cmd or cmd.exe), which refuses longer lines, else 32766, the most a
// process can be started with.
std::size_t CommandLineLimit(std::string_view line);

// Throws Error naming the length and the limit when the line is longer than
// CommandLineLimit(line).
void CheckCommandLineLength(std::string_view line);

}  // namespace korvane
