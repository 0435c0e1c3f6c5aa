// A recording stand-in for the loader tool. It appends to
// <its folder>\zemblor.record one line per run:
//   <command line> | <current folder> | <show state>
// then prints the bytes of the file named by ZEMBLOR_DOUBLE_OUTPUT (if set),
// waits ZEMBLOR_DOUBLE_PAUSE milliseconds (default none), prints the bytes
// of the file named by ZEMBLOR_DOUBLE_ERROR (if set) on standard error and
// exits with the code in ZEMBLOR_DOUBLE_EXIT (default 0). When
// ZEMBLOR_DOUBLE_LISTING is set, its directory command "-u dir" prints the
// bytes of the file it names instead and exits with the code in
// ZEMBLOR_DOUBLE_LISTING_EXIT (default 0).
#include <windows.h>

#include <string>

#include "double_support.h"

using namespace doubles;

int wmain() {
  wchar_t current[32768];
  GetCurrentDirectoryW(32768, current);
  STARTUPINFOW startup{};
  GetStartupInfoW(&startup);
  int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
  Append(OwnFolder() + L"zemblor.record", Encode(GetCommandLineW(), CP_UTF8) + " | " +
                                              Encode(current, CP_UTF8) + " | " +
                                              std::to_string(show) + "\n");

  if (std::wstring(GetCommandLineW()).find(L" -u dir") != std::wstring::npos &&
      !Env(L"ZEMBLOR_DOUBLE_LISTING").empty()) {
    PrintFileNamedBy(L"ZEMBLOR_DOUBLE_LISTING", GetStdHandle(STD_OUTPUT_HANDLE));
    return NumberFrom(L"ZEMBLOR_DOUBLE_LISTING_EXIT");
  }
  PrintFileNamedBy(L"ZEMBLOR_DOUBLE_OUTPUT", GetStdHandle(STD_OUTPUT_HANDLE));
  Sleep(static_cast<DWORD>(NumberFrom(L"ZEMBLOR_DOUBLE_PAUSE")));
  PrintFileNamedBy(L"ZEMBLOR_DOUBLE_ERROR", GetStdHandle(STD_ERROR_HANDLE));
  return NumberFrom(L"ZEMBLOR_DOUBLE_EXIT");
}
