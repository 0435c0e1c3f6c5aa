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
// A hung tool: with ZEMBLOR_DOUBLE_HANG "tool" it never ends once it has
// printed its output; with "child" it first starts a copy of itself, sharing
// its handles, that never ends, and then goes on as usual. What never ends
// holds the mutex named by ZEMBLOR_DOUBLE_HOLD (if set), so that a test sees
// when it is gone; with ZEMBLOR_DOUBLE_RELEASE naming an event, it ends
// after all (exit code 0) once that event is set.
#include <windows.h>

#include <string>

#include "double_support.h"

using namespace doubles;

namespace {

[[noreturn]] void Hang() {
  std::wstring name = Env(L"ZEMBLOR_DOUBLE_HOLD");
  if (!name.empty()) CreateMutexW(nullptr, FALSE, name.c_str());
  std::wstring release = Env(L"ZEMBLOR_DOUBLE_RELEASE");
  HANDLE released = release.empty() ? nullptr : OpenEventW(SYNCHRONIZE, FALSE, release.c_str());
  if (released)
    WaitForSingleObject(released, INFINITE);
  else
    Sleep(INFINITE);
  ExitProcess(0);
}

void StartHungCopy() {
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HANG", L"copy");
  wchar_t self[32768];
  GetModuleFileNameW(nullptr, self, 32768);
  std::wstring line = L"\"" + std::wstring(self) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
}

}  // namespace

int wmain() {
  std::wstring hang = Env(L"ZEMBLOR_DOUBLE_HANG");
  if (hang == L"copy") Hang();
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
  if (hang == L"child") StartHungCopy();
  PrintFileNamedBy(L"ZEMBLOR_DOUBLE_OUTPUT", GetStdHandle(STD_OUTPUT_HANDLE));
  if (hang == L"tool") Hang();
  Sleep(static_cast<DWORD>(NumberFrom(L"ZEMBLOR_DOUBLE_PAUSE")));
  PrintFileNamedBy(L"ZEMBLOR_DOUBLE_ERROR", GetStdHandle(STD_ERROR_HANDLE));
  return NumberFrom(L"ZEMBLOR_DOUBLE_EXIT");
}
