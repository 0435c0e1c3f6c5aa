#pragma once
// Where the tests' own programs lie (beside the running one), and where the
// tests write.

#include <windows.h>

#include <string>

#include "kwin/text.h"

namespace kwin::testing {

// The folder of the running program, with its trailing backslash.
inline std::string TestFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string self = Narrow({path, n});
  return self.substr(0, self.find_last_of('\\') + 1);
}

// The full path of a file in the folder of the running program.
inline std::string BesideThisProgram(const std::string& name) { return TestFolder() + name; }

// The temporary folder of the system the test runs on, with its trailing
// backslash: where a test writes, never beside the program, which the runs
// of every system share.
inline std::string TempFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, path);
  return Narrow({path, n});
}

}  // namespace kwin::testing
