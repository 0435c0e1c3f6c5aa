// What brox does with the system: starts the Java runtime and waits for it.
#pragma once

#include <windows.h>

#include <string>

#include "broxcore.h"

namespace brox {

// What running the runtime gave: its exit code, or -1 when it was not
// started or its result is not known, and then the line to print.
struct Run {
  int result = -1;
  std::string error;
};

// Starts `program` with the command's line, its standard handles inherited,
// and waits for it.
Run start_and_wait(const std::string& program, const Command& command);

// Waits for `process`, the runtime `program`, to end and reads its exit code.
Run wait_for_exit(HANDLE process, const std::string& program);

}  // namespace brox
