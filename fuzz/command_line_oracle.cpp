/*
 * Models how a Windows program and the command interpreter read a command line, so the fuzz
 * targets can check what the command-line helper writes. SplitArguments turns a line into the
 * arguments a program receives. InterpretCmdSlashC and InterpretBatchLine first apply the
 * interpreter's quote stripping, percent signs and operator rules. They return either the line
 * passed on or, when it would not pass as written, only a fault message.
 */
#include "command_line_oracle.h"

#include <algorithm>
#include <iterator>

namespace fuzz {

std::size_t Utf16Units(std::string_view text) {
  std::size_t units = 0;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Counts one unit per byte that starts a character and one more for a four-byte lead, so é
    // followed by a four-byte character counts 1 + 2 = 3.
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

// The operators and the escape character, outside double quotes, and line
// breaks anywhere.
std::string OperatorFault(std::string_view line) {
  bool quoted = false;
  for (char c : line) {
    if (c == '\r' || c == '\n') return "a line break splits the line";
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && std::string_view("&|<>^()").find(c) != std::string_view::npos) {
      return std::string("\"") + c + "\" stands outside double quotes";
    }
  }
  return {};
}

// The names the interpreter expands without their being in the environment.
bool IsDynamicVariable(std::string_view name) {
  constexpr std::string_view names[] = {
      "CD",         "DATE",          "TIME",       "RANDOM",
      "ERRORLEVEL", "CMDEXTVERSION", "CMDCMDLINE", "HIGHESTNUMANODENUMBER",
      "__CD__",     "__APPDIR__"};
  return std::any_of(std::begin(names), std::end(names),
                     [&](std::string_view dynamic) { return SameName(name, dynamic); });
}

}  // namespace

std::optional<std::vector<std::string>> SplitArguments(std::string_view line) {
  if (line.empty()) return std::nullopt;
  std::vector<std::string> args;
  std::size_t at = 0;
  // The program's name has its own rule. An opening quote runs to the next quote with no backslash
  // escapes, and with no closing quote the rest of the line is the name and nothing else is read.
  if (line.front() == '"') {
    std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) {
      args.emplace_back(line.substr(1));
      return args;
    }
    args.emplace_back(line.substr(1, close - 1));
    at = close + 1;
    // A byte other than a blank right after the name's closing quote makes the line give no
    // result.
    if (at < line.size() && !IsBlank(line[at])) return std::nullopt;
  } else {
    while (at < line.size() && !IsBlank(line[at])) ++at;
    args.emplace_back(line.substr(0, at));
  }
  while (true) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) return args;
    std::string arg;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == '\\') {
        ++backslashes;
        ++at;
      }
      // Backslashes count only before a quote. 2n of them give n and the quote toggles quoting;
      // 2n+1 give n and a literal quote, so \\\"a reads as \"a.
      if (at < line.size() && line[at] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
          return std::nullopt;
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        arg.append(backslashes, '\\');
        // Backslashes followed by any other byte stay as they are. If that byte is a blank outside
        // quotes, the loop ends the argument without taking the byte.
        if (backslashes == 0) arg += line[at++];
      }
    }
    args.push_back(std::move(arg));
  }
}

std::string Expansion(std::string_view text, const Defined& defined) {
  // The interpreter goes on from the closing "%" of a name it leaves alone,
  // so that "%" may open the next pair.
  for (std::size_t open = text.find('%'); open != std::string_view::npos;) {
    std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view inner = text.substr(open + 1, close - open - 1);
    // The name stops at a colon, so %PATH:~0,3% is judged by PATH, and a name starting with =
    // counts as expanded.
    std::string_view name = inner.substr(0, inner.find(':'));
    if (!name.empty() && (name.front() == '=' || IsDynamicVariable(name) || defined(name)))
      return "%" + std::string(inner) + "%";
    // With X undefined, "%X%PATH%" leaves %X% alone and then finds %PATH% starting from the second
    // percent sign.
    open = close;
  }
  return {};
}

Interpreted InterpretCmdSlashC(std::string_view command, const Defined& defined) {
  constexpr std::string_view prefix = "cmd.exe /c ";
  if (!command.starts_with(prefix)) return {{}, "not a \"cmd.exe /c\" line"};
  std::string rest(command.substr(prefix.size()));
  // A leading quote is removed together with the last quote. What remains is checked for expansion
  // and operators as the program would see it.
  if (!rest.empty() && rest.front() == '"') {
    if (std::count(rest.begin(), rest.end(), '"') == 2)
      return {{}, "two double quotes only: whether they stay depends on the program's file"};
    rest.erase(0, 1);
    rest.erase(rest.rfind('"'), 1);
  }
  if (std::string expanded = Expansion(rest, defined); !expanded.empty())
    return {{}, expanded + " is expanded"};
  if (std::string fault = OperatorFault(rest); !fault.empty()) return {{}, fault};
  return {rest, {}};
}

Interpreted InterpretBatchLine(std::string_view line) {
  std::string result;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      result += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == '%') {
      result += '%';
      ++i;
    } else {
      return {{}, "a single \"%\" starts an expansion"};
    }
  }
  if (std::string fault = OperatorFault(line); !fault.empty()) return {{}, fault};
  return {result, {}};
}

}  // namespace fuzz
