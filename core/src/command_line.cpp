#include "korvane/command_line.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "korvane/run_report.h"
#include "korvane/text.h"

namespace korvane {

namespace {

bool NeedsQuotes(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u <= ' ' || u == 0x7F) return true;
  return std::string_view("&|<>^(),;=%!").find(c) != std::string_view::npos;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         EqualsIgnoringCase(text.substr(text.size() - end.size()), end);
}

// Names the command interpreter expands although no environment holds them.
constexpr std::string_view kDynamicVariables[] = {
    "CD",         "DATE",       "TIME",          "RANDOM",
    "ERRORLEVEL", "CMDCMDLINE", "CMDEXTVERSION", "HIGHESTNUMANODENUMBER",
    "__APPDIR__", "__CD__",
};

// Why the interpreter would expand part of the text on a "cmd.exe /c" line,
// or "" when it would not. Every pair of neighbouring "%" is looked at: the
// interpreter goes on from the closing "%" of a name it does not know, so
// that this "%" can open the next pair.
std::string ExpansionReason(std::string_view text, const VariableDefined& defined) {
  std::size_t open = text.find('%');
  while (open != std::string_view::npos) {
    std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view inner = text.substr(open + 1, close - open - 1);
    std::string_view name = inner.substr(0, inner.find(':'));
    bool expands =
        !name.empty() &&
        (name.front() == '=' ||
         std::any_of(std::begin(kDynamicVariables), std::end(kDynamicVariables),
                     [&](std::string_view dynamic) { return EqualsIgnoringCase(name, dynamic); }) ||
         !defined || defined(name) || (inner != name && defined(inner)));
    if (expands) return Say(TextId::ReasonVariableExpanded, inner);
    open = close;
  }
  return "";
}

// The code point of one UTF-8 character of one to four bytes (its lead
// byte's bits and those of the bytes that follow it).
char32_t CodePoint(std::string_view character) {
  auto lead = static_cast<unsigned char>(character.front());
  if (character.size() == 1) return lead;
  char32_t point = lead & (0x7F >> character.size());
  for (char c : character.substr(1)) point = point << 6 | (static_cast<unsigned char>(c) & 0x3F);
  return point;
}

// Why the text would not arrive exactly through the code pages, naming the
// first that cannot hold it and its first character that it cannot hold on
// its own, or "" when it arrives.
std::string ChangeReason(std::string_view text, const CodePages& pages) {
  std::optional<CodePageMisfit> misfit = FirstMisfit(text, pages);
  if (!misfit) return "";
  if (misfit->character.empty())
    return Say(TextId::ReasonNotInCodePage, CodePageName(*misfit->page));
  return Say(TextId::ReasonCharacterNotInCodePage, CodePageName(*misfit->page), misfit->character);
}

// Why the text cannot be one argument on that route, or "" when it can.
std::string RefusalReason(std::string_view arg, Route route, const VariableDefined& defined) {
  for (std::size_t i = 0; i < arg.size(); ++i) {
    auto u = static_cast<unsigned char>(arg[i]);
    if (u == '"') return Say(TextId::ReasonDoubleQuote);
    if (u == '\r' || u == '\n') return Say(TextId::ReasonLineBreak);
    // C1 control characters (U+0080 to U+009F) are C2 80 to C2 9F in UTF-8.
    bool c1 = u == 0xC2 && i + 1 < arg.size() && static_cast<unsigned char>(arg[i + 1]) >= 0x80 &&
              static_cast<unsigned char>(arg[i + 1]) <= 0x9F;
    if ((u < ' ' && u != '\t') || u == 0x7F || c1) return Say(TextId::ReasonControlCharacter);
  }
  if (route == Route::CmdSlashC) return ExpansionReason(arg, defined);
  return "";
}

std::string RefusalText(std::string_view what, std::string_view text, std::string_view reason) {
  return Say(TextId::ErrorNotForCommandLine, what.empty() ? Say(TextId::WhatText) : what,
             ShownControls(text), reason);
}

}  // namespace

std::string CodePageName(const CodePage& page) {
  return Say(
      page.role == CodePageRole::Scripts ? TextId::CodePageOfScripts : TextId::CodePageOfPrograms,
      page.number);
}

std::optional<CodePageMisfit> FirstMisfit(std::string_view text, const CodePages& pages) {
  for (const CodePage& page : pages) {
    if (!page.fits || page.fits(text)) continue;
    for (std::size_t at = 0, end = 0; at < text.size(); at = end) {
      end = CharacterEnd(text, at);
      std::string_view character = text.substr(at, end - at);
      if (!page.fits(character)) {
        char point[16];
        std::snprintf(point, sizeof point, "U+%04X", static_cast<unsigned>(CodePoint(character)));
        return CodePageMisfit{&page, point};
      }
    }
    return CodePageMisfit{&page, {}};
  }
  return std::nullopt;
}

std::string QuoteOption(std::string_view key, std::string_view value, Route route,
                        const VariableDefined& defined, std::string_view what, bool alwaysQuoted,
                        const CodePages& pages) {
  std::string whole = std::string(key) + std::string(value);
  std::string reason = RefusalReason(whole, route, defined);
  if (reason.empty()) reason = ChangeReason(whole, pages);
  if (!reason.empty()) throw Error(RefusalText(what, value, reason));
  std::string written(key);
  bool quoted =
      alwaysQuoted || value.empty() || std::any_of(value.begin(), value.end(), NeedsQuotes);
  if (quoted) written += '"';
  for (char c : value) {
    written += c;
    if (c == '%' && route == Route::Batch) written += c;
  }
  if (!quoted) return written;
  // Backslashes before the closing quote are doubled, so that it is not
  // taken as escaped.
  written.append(value.size() - (value.find_last_not_of('\\') + 1), '\\');
  written += '"';
  return written;
}

std::string QuoteArg(std::string_view arg, Route route, const VariableDefined& defined,
                     std::string_view what, const CodePages& pages) {
  return QuoteOption({}, arg, route, defined, what, false, pages);
}

std::string CmdSlashC(std::string_view line, const VariableDefined& defined) {
  if (std::string reason = ExpansionReason(line, defined); !reason.empty())
    throw Error(RefusalText(Say(TextId::WhatCommandLine), line, reason));
  std::string command = "cmd.exe /c ";
  if (line.find('"') == std::string_view::npos) return command += line;
  command += '"';
  command += line;
  command += '"';
  return command;
}

std::vector<std::string> SplitCapturedLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    lines.emplace_back(text.substr(0, lf));
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  }
  return lines;
}

bool NamesBatchScript(std::string_view path) {
  // The system drops the dots and blanks at the end of a file's name.
  while (!path.empty() && (path.back() == '.' || path.back() == ' ')) path.remove_suffix(1);
  return EndsWithIgnoringCase(path, ".bat") || EndsWithIgnoringCase(path, ".cmd");
}

std::string_view ProgramWord(std::string_view line) {
  if (!line.empty() && line.front() == '"') {
    std::string_view rest = line.substr(1);
    return rest.substr(0, rest.find('"'));
  }
  return line.substr(0, line.find_first_of(" \t"));
}

std::size_t CommandLineLimit(std::string_view line) {
  std::string_view program = ProgramWord(line);
  std::size_t cut = program.find_last_of("\\/:");
  if (cut != std::string_view::npos) program.remove_prefix(cut + 1);
  bool interpreter = EqualsIgnoringCase(program, "cmd") || EqualsIgnoringCase(program, "cmd.exe");
  return interpreter ? kBatchLineLimit : 32766;
}

void CheckCommandLineLength(std::string_view line) {
  std::size_t length = Utf16Length(line);
  std::size_t limit = CommandLineLimit(line);
  if (length > limit) throw Error(CommandTooLongText(length, limit));
}

}  // namespace korvane
