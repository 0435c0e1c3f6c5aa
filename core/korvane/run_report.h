#pragma once
// What korvane says about how a run of an outside program went, in the
// current language (korvane/catalogue.h): the failure line, the files a
// stopped run may have left incomplete, a command line too long, the
// system's reason as shown. All texts are UTF-8.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/run_outcome.h"

namespace korvane {

// The loader tool as the failure line of a run names it when it is missing:
// its path, and the package of the simulated handheld, which lets the user
// try every feature without the tool.
struct LoaderToolPlace {
  std::string_view path;
  std::string_view simulatedPackage;
};

// "" when the program started and ended with exit code 0; otherwise one line
// saying that it was stopped by the user (and, for a run that had no job of
// its own, that what it started may still run), that its exit code could not be
// read, that it failed with its exit code (codes above 0xFFFF also in hex),
// that it could not be started, with the system's reason, or that the
// program it was to start is missing. A missing loader tool is named as such,
// with what to do: put it into its folder, or add the simulated handheld.
// An exit code never says that a program is missing.
std::string FailureLine(const RunOutcome& outcome, const LoaderToolPlace& loader = {});

// After a run that was stopped: of the files it was to write or load, those
// that no line it printed names, which it may have left incomplete. A line
// names a file that stands in it whole, between its ends, blanks, quotes,
// brackets, colons and backslashes; ASCII letters compare without case.
std::vector<std::string> UnreportedFiles(const std::vector<std::string>& files,
                                         const std::vector<std::string>& printed);

// The text of the error raised for a command line of `length` characters
// when at most `limit` are possible.
std::string CommandTooLongText(std::size_t length, std::size_t limit);

// The platform's text for a failure as korvane shows it: without trailing
// blanks, line breaks and full stops ("." and "。").
std::string TrimSystemReason(std::string_view text);

// A message of the platform, as it hands it over with its insert sequences
// left in place, with them filled: "%1" to "%99", with or without a
// "!format!" part, become the texts given (the first for "%1", and so on);
// one without a text stays as it is. "%%", "% ", "%." and "%!" become the
// character after the "%", as the platform's own filling makes them.
std::string FillSystemInserts(std::string_view message, std::span<const std::string_view> inserts);

// The text for a failure code the platform has no text for.
std::string UnknownSystemErrorText(unsigned long code);

}  // namespace korvane
