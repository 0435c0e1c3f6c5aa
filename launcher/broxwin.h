// What brox does with the system: tells what a program file is, starts the
// Java runtime and waits for it.
#pragma once

#include <windows.h>

#include <string>

#include "broxcore.h"

namespace brox {

// What `path`, an existing file, is: the names in its version resource, and
// whether it is a copy of the system's command interpreter (the 64-bit one
// or, on a 64-bit system, the 32-bit one), compared byte for byte.
ProgramIdentity identify_program(const std::string& path);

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
