/*
 * Turns a run's outcome into user text and checks its printed output. FailureLine picks one
 * message by a fixed precedence. UnreportedFiles finds files that no printed line names as a whole
 * word. TrimSystemReason and FillSystemInserts tidy system error messages and fill their inserts.
 */
#include "korvane/run_report.h"

#include <algorithm>
#include <cstdio>

#include "korvane/catalogue.h"
#include "korvane/text.h"

namespace korvane {

// Order of precedence: the loader tool missing, any other program missing, no start, a stop, an
// unreadable exit code, then the code itself. Exit code 0 gives an empty line.
std::string FailureLine(const RunOutcome& outcome, const LoaderToolPlace& loader) {
  if (!outcome.missingProgram.empty() && outcome.missingProgram == loader.path) {
    // The folder keeps its trailing backslash; a path without one gives an empty folder.
    std::string_view folder = loader.path.substr(0, loader.path.find_last_of('\\') + 1);
    return Say(TextId::LineLoaderToolNotFound, outcome.missingProgram, folder,
               loader.simulatedPackage);
  }
  if (!outcome.missingProgram.empty())
    return Say(TextId::LineProgramNotFound, outcome.missingProgram);
  if (!outcome.started) {
    if (outcome.startError.empty()) return Say(TextId::LineNotStarted);
    return Say(TextId::LineNotStartedBecause, outcome.startError);
  }
  if (outcome.stopped)
    return Say(outcome.alone ? TextId::LineRunStoppedAlone : TextId::LineRunStopped);
  if (!outcome.exitError.empty()) return Say(TextId::LineExitUnknown, outcome.exitError);
  if (outcome.exitCode == 0) return "";
  // Codes up to 0xFFFF are shown in decimal only; 65536 is also shown as 0x00010000.
  if (outcome.exitCode <= 0xFFFF) return Say(TextId::LineFailedWithCode, outcome.exitCode);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(outcome.exitCode));
  return Say(TextId::LineFailedWithLargeCode, outcome.exitCode, hex);
}

namespace {

// The characters that may border a file name in a printed line.
bool Bounds(char c) {
  for (char bound : std::string_view(" \t\"'()[]:\\,"))
    if (c == bound) return true;
  return false;
}

bool Names(std::string_view line, std::string_view file) {
  // An empty file name never matches, so UnreportedFiles always lists it.
  if (file.empty()) return false;
  // Tries each position case-insensitively, but a match counts only with a bound or the line's end
  // on both sides: for a.obj, "lib\a.obj:" names it and "xa.obj" does not.
  for (std::size_t at = 0; at + file.size() <= line.size(); ++at) {
    bool same = EqualsIgnoringCase(line.substr(at, file.size()), file);
    std::size_t end = at + file.size();
    if (same && (at == 0 || Bounds(line[at - 1])) && (end == line.size() || Bounds(line[end])))
      return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> UnreportedFiles(const std::vector<std::string>& files,
                                         const std::vector<std::string>& printed) {
  std::vector<std::string> unreported;
  for (const std::string& file : files) {
    bool named = false;
    // Once a line names the file, the remaining lines are not checked.
    for (const std::string& line : printed) named = named || Names(line, file);
    if (!named) unreported.push_back(file);
  }
  return unreported;
}

std::string CommandTooLongText(std::size_t length, std::size_t limit) {
  return Say(TextId::ErrorCommandTooLong, length, limit);
}

// Drops trailing blanks, CR, LF, ASCII dots and ideographic full stops, in any mix, until none is
// left: "Access denied. \r\n" gives "Access denied".
std::string TrimSystemReason(std::string_view text) {
  constexpr std::string_view kIdeographicFullStop = "\u3002";
  for (;;) {
    if (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                          text.back() == '\n' || text.back() == '.')) {
      text.remove_suffix(1);
    } else if (text.ends_with(kIdeographicFullStop)) {
      text.remove_suffix(kIdeographicFullStop.size());
    } else {
      return std::string(text);
    }
  }
}

// Copies the message, replacing %n (one or two digits) with inserts[n - 1] and skipping a !format!
// that follows it. %%, "% ", %. and %! give their second character, and a lone % at the end is
// kept. A number of 0 or one past the inserts is copied as written: with one insert, "%1 in %2"
// gives "a.txt in %2".
std::string FillSystemInserts(std::string_view message, std::span<const std::string_view> inserts) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::string filled;
  std::size_t at = 0;
  for (std::size_t percent; (percent = message.find('%', at)) != std::string_view::npos;) {
    filled.append(message.substr(at, percent - at));
    at = percent + 1;
    if (at == message.size()) {
      filled += '%';
      break;
    }
    if (std::string_view("% .!").find(message[at]) != std::string_view::npos) {
      filled += message[at++];
      continue;
    }
    std::size_t number = 0;
    // At most two digits are read, so in "%123" the 3 is copied as text.
    while (at < message.size() && at < percent + 3 && isDigit(message[at]))
      number = number * 10 + static_cast<std::size_t>(message[at++] - '0');
    if (number == 0 || number > inserts.size()) {
      filled.append(message.substr(percent, at - percent));
      continue;
    }
    if (at < message.size() && message[at] == '!') {
      std::size_t close = message.find('!', at + 1);
      if (close != std::string_view::npos) at = close + 1;
    }
    filled.append(inserts[number - 1]);
  }
  filled.append(message.substr(std::min(at, message.size())));
  return filled;
}

std::string UnknownSystemErrorText(unsigned long code) {
  return Say(TextId::SystemErrorUnknown, code);
}

}  // namespace korvane
