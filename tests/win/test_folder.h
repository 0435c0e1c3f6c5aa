#pragma once
// Where the tests' own programs lie: beside the running one.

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

}  // namespace kwin::testing
