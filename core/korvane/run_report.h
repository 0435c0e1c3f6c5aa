#pragma once
// What korvane says about how a run of an outside program went, in the
// current language (korvane/catalogue.h). All texts are UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/run_outcome.h"

namespace korvane {

// "" when the program started and ended with exit code 0; otherwise one line
// saying that it was stopped by the user, that its exit code could not be
// read, that it failed with its exit code (codes above 0xFFFF also in hex)
// or that it could not be started, with the system's reason. `loaderTool` is the
// path of the loader tool when the command interpreter ran it: its exit code
// 9009 then means that the tool was not found, and the line says so, as it
// does for a run that found the tool missing before it started.
std::string FailureLine(const RunOutcome& outcome, std::string_view loaderTool = {});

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

// The text for a failure code the platform has no text for.
std::string UnknownSystemErrorText(unsigned long code);

}  // namespace korvane
