// The command-line helper on any arguments, on each route: what it accepts
// must reach the program as exactly those arguments when the platform and
// the command interpreter read the line (command_line_oracle.h), with no
// operator of the interpreter outside quotes and no variable expanded; what
// it refuses must hold something that cannot be passed.
//
// The input is text: its first character names the route (d directly, c
// through "cmd.exe /c", b a batch line; in capitals each argument is the
// value of an option whose key, the program's own text, is one of a few
// fixed ones in turn, the value of import= always quoted), its second the
// separator of the arguments that follow. Every other argument is meant for
// a program that reads a small code page, which must hold it exactly.
//
// The same text is also read as a captured output, cut into lines; every
// argument is asked whether it names a batch script; and the line built is
// held to its length limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "command_line_oracle.h"
#include "korvane/command_line.h"
#include "korvane/error.h"

namespace {

using fuzz::Require;
using fuzz::Utf16Units;
using korvane::Route;

constexpr char kProgram[] = R"(C:\Program Files (x86)\korvane\zemblor.exe)";

// The environment of the child, for the helper and the models alike.
bool Defined(std::string_view name) {
  constexpr std::string_view names[] = {
      "OS", "PATH", "TEMP", "TMP", "USERPROFILE", "WINDIR", "COMSPEC", "PROGRAMFILES(X86)", "A"};
  for (std::string_view defined : names) {
    if (defined.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
      same = c == defined[i];
    }
    if (same) return true;
  }
  return false;
}

// The code points of a UTF-8 text, or nothing when it is not valid UTF-8.
std::optional<std::vector<char32_t>> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      point = point << 6 | (next & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
      return std::nullopt;
    points.push_back(point);
    i += length;
  }
  return points;
}

// Whether the text holds something no route can carry in one argument, or,
// on a "cmd.exe /c" line, something the interpreter would expand. Texts that
// are not UTF-8 may be refused too.
bool MayBeRefused(std::string_view text, Route route) {
  std::optional<std::vector<char32_t>> points = CodePoints(text);
  if (!points) return true;
  for (char32_t c : *points) {
    if (c == '"' || (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return route == Route::CmdSlashC && !fuzz::Expansion(text, Defined).empty();
}

// A code page that holds ASCII and the CJK ideographs (U+4E00 to U+9FFF)
// only; a text that is not UTF-8 does not fit either.
bool FitsSmallCodePage(std::string_view text) {
  std::optional<std::vector<char32_t>> points = CodePoints(text);
  return points && std::all_of(points->begin(), points->end(),
                               [](char32_t c) { return c < 0x80 || (c >= 0x4E00 && c <= 0x9FFF); });
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (true) {
    std::size_t end = text.find(separator);
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

bool LengthRefused(std::string_view line) {
  try {
    korvane::CheckCommandLineLength(line);
  } catch (const korvane::Error&) {
    return true;
  }
  return false;
}

// The line is refused exactly when it is longer than its program's limit:
// the interpreter's for a "cmd.exe /c" line, the system's for the program
// started directly.
void CheckLength(const std::string& line, bool interpreter) {
  std::size_t limit = korvane::CommandLineLimit(line);
  Require(limit == (interpreter ? korvane::kBatchLineLimit : 32766u),
          "the limit is the interpreter's for its lines only");
  std::size_t units = Utf16Units(line);
  Require(LengthRefused(line) == (units > limit),
          "a line is refused exactly when it is above its limit");
  // The interpreter's lines are also taken one unit beyond their limit.
  if (interpreter && units <= limit)
    Require(LengthRefused(line + std::string(limit + 1 - units, 'x')),
            "a line one unit above the limit is refused");
}

void CheckCapturedLines(std::string_view text) {
  std::vector<std::string> lines = korvane::SplitCapturedLines(text);
  std::string joined;
  for (const std::string& line : lines) {
    Require(line.find('\n') == std::string::npos, "a captured line holds no line feed");
    joined += line + '\n';
  }
  std::string whole(text);
  if (!whole.empty() && whole.back() != '\n') whole += '\n';
  Require(joined == whole, "the lines and their line feeds give the output back");
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = text[text.size() - end.size() + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != end[i]) return false;
  }
  return true;
}

void CheckLine(const std::string& line, Route route, const std::vector<std::string>& expected) {
  std::string passed = line;
  if (route == Route::CmdSlashC) {
    std::string command;
    try {
      command = korvane::CmdSlashC(line, Defined);
    } catch (const korvane::Error&) {
      Require(!fuzz::Expansion(line, Defined).empty(),
              "a line is refused only for a variable the interpreter would expand");
      return;
    }
    CheckLength(command, true);
    fuzz::Interpreted interpreted = fuzz::InterpretCmdSlashC(command, Defined);
    if (!interpreted.fault.empty()) std::fprintf(stderr, "%s\n", interpreted.fault.c_str());
    Require(interpreted.fault.empty(),
            "the interpreter passes a \"cmd.exe /c\" line on as written");
    passed = interpreted.line;
  } else if (route == Route::Direct) {
    CheckLength(line, false);
  } else if (route == Route::Batch) {
    fuzz::Interpreted interpreted = fuzz::InterpretBatchLine(line);
    if (!interpreted.fault.empty()) std::fprintf(stderr, "%s\n", interpreted.fault.c_str());
    Require(interpreted.fault.empty(), "the interpreter passes a batch line on as written");
    passed = interpreted.line;
  }
  std::optional<std::vector<std::string>> args = fuzz::SplitArguments(passed);
  Require(args.has_value(), "every version of the platform reads the line alike");
  Require(*args == expected, "the program gets exactly the arguments, no more, no fewer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  char kind = text[0];
  bool options = kind >= 'A' && kind <= 'Z';
  const Route routes[] = {Route::Direct, Route::CmdSlashC, Route::Batch};
  std::size_t named = std::string_view("dcb").find(static_cast<char>(kind | 0x20));
  Route route =
      routes[named != std::string_view::npos ? named : static_cast<unsigned char>(kind) % 3];

  CheckCapturedLines(text);
  std::vector<std::string> expected{kProgram};
  std::string line = korvane::QuoteArg(kProgram, route, Defined);
  constexpr std::string_view keys[] = {"codename=", "jad=", "import=", "-exepath="};
  std::size_t n = 0;
  for (const std::string& value : Split(text.substr(2), text[1])) {
    std::string_view key = options ? keys[n % std::size(keys)] : std::string_view();
    // Every other argument goes to a program that reads a small code page.
    bool checked = n++ % 2 == 1;
    korvane::CodePages pages;
    if (checked) pages.push_back({1, korvane::CodePageRole::Programs, FitsSmallCodePage});
    std::string arg = std::string(key) + value;
    // The platform opens a file without the dots and blanks that end its name.
    std::string opened = arg.substr(0, arg.find_last_not_of(". ") + 1);
    Require(korvane::NamesBatchScript(arg) ==
                (EndsWithNoCase(opened, ".bat") || EndsWithNoCase(opened, ".cmd")),
            "a batch script is named by its extension");
    std::string written;
    try {
      written = options
                    ? korvane::QuoteOption(key, value, route, Defined, {}, key == "import=", pages)
                    : korvane::QuoteArg(arg, route, Defined, {}, pages);
    } catch (const korvane::Error&) {
      Require(MayBeRefused(arg, route) || (checked && !FitsSmallCodePage(arg)),
              "only a text that cannot be passed is refused");
      continue;
    }
    Require(!MayBeRefused(arg, route) || !CodePoints(arg),
            "a text that cannot be passed is refused");
    Require(!checked || FitsSmallCodePage(arg), "a text the code page would change is refused");
    line += ' ' + written;
    expected.push_back(arg);
  }
  CheckLine(line, route, expected);
  return 0;
}
