#pragma once
// How one run of an outside program ended.

#include <cstdint>
#include <string>

namespace korvane {

struct RunOutcome {
  bool started = false;
  std::uint32_t exitCode = 0;  // valid when started
  std::string startError;      // the system's reason when not started (UTF-8)
  bool stopped = false;        // the user stopped the run before it ended
  bool alone = false;          // no job of its own: a stop ended the program, not what it started
  std::string exitError;       // the system's reason when the exit code could not be read
  std::string missingProgram;  // not started: the program it would have started is missing
};

}  // namespace korvane
