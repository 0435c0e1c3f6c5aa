// A stand-in for the loader tool that starts a program at its very first
// step, before it prints or waits for anything: a copy of itself, which holds
// the mutex named by ZEMBLOR_DOUBLE_HOLD (if set), so that a test sees
// whether it is left, and never ends. The tool never ends either.
// It has no C runtime: the runtime's start-up would come before its first
// step and give korvane time to put it into the run's job first.
#include <windows.h>

namespace {

// The copy is started by its program's path; its command line is this word
// alone, which no command line of korvane's is.
wchar_t copyLine[] = L"hold";

bool IsCopy() {
  const wchar_t* line = GetCommandLineW();
  const wchar_t* word = copyLine;
  while (*word && *line == *word) ++line, ++word;
  return *word == 0 && *line == 0;
}

void StartCopy() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  STARTUPINFOW startup;
  SecureZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  if (CreateProcessW(self, copyLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                     &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
}

void Hold() {
  wchar_t name[256];
  DWORD n = GetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HOLD", name, 256);
  if (n > 0 && n < 256) CreateMutexW(nullptr, FALSE, name);
}

}  // namespace

extern "C" [[noreturn]] void Start() {
  if (IsCopy()) {
    Hold();
  } else {
    StartCopy();
  }
  Sleep(INFINITE);
  ExitProcess(0);
}
