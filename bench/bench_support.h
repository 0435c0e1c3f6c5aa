#pragma once
// What the benchmark programs share: a clock, the median, the order of
// compared commands, idling, pinning to one processor, the committed private memory
// of a process, the handles open in this one and the main window of a korvane process.

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

// Seconds on the performance counter.
inline double Now() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Handles the messages waiting, as the message loop does once a handler has
// returned: among them the end of a status pane's old control.
inline void Idle() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// The threads of this process.
inline size_t ThreadCount() {
  size_t count = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

// Lets the window finish what emptying the status pane left to do, which
// would otherwise fall into the next timed command: the old control's end
// between messages, and the release of its text on a thread of the pane's
// own. Handles messages for 100 ms at least, and until the process has no
// more threads than `threads`, 10 s at most.
inline void Settle(size_t threads) {
  ULONGLONG begin = GetTickCount64();
  for (;;) {
    Idle();
    ULONGLONG now = GetTickCount64();
    if ((now - begin >= 100 && ThreadCount() <= threads) || now - begin >= 10000) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

// Runs the compared commands once each, the first one of round `round`
// first, so that none always runs after the same other one.
template <typename Command>
void Rotated(std::vector<Command>& commands, int round) {
  size_t count = commands.size();
  for (size_t i = 0; i < count; ++i) commands[(static_cast<size_t>(round) + i) % count]();
}

// Pins this process, the programs it starts and, under Wine, the
// wineserver of its prefix to the last processor it may run on, and prints
// so: unpinned runs here pick up stalls of 40 to 100 ms when the scheduler
// moves a process, which drown figures of a millisecond. The wineserver is
// the one whose working folder is named after the prefix's device and inode.
inline void PinToOneProcessor() {
  DWORD_PTR allowed = 0;
  DWORD_PTR system = 0;
  GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system);
  int processor = 0;
  for (int i = 0; i < static_cast<int>(8 * sizeof allowed); ++i)
    if (allowed & (DWORD_PTR{1} << i)) processor = i;
  SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR{1} << processor);
  const char* serverNote = "not under Wine";
  // Under Wine a Unix shell pins the server. Wine hands a Unix program no
  // pipe: the shell says in a file whether it pinned the server.
  using UnixNameFn = char*(CDECL*)(const wchar_t*);
  auto unixName = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  wchar_t folder[MAX_PATH];
  wchar_t answer[MAX_PATH];
  if (unixName && GetTempPathW(MAX_PATH, folder) && GetTempFileNameW(folder, L"pin", 0, answer)) {
    char* answerUnix = unixName(answer);
    std::wstring script =
        L"/bin/sh -c \"p=${WINEPREFIX:-$HOME/.wine}; "
        L"server=$(stat -L -c '%d %i' \\\"$p\\\" | xargs printf 'server-%x-%x'); s=no; "
        L"for pid in $(pgrep wineserver); do "
        L"case $(readlink /proc/$pid/cwd) in */$server) "
        L"taskset -a -p -c " +
        std::to_wstring(processor) + L" $pid >/dev/null && s=pinned;; esac; done; echo $s >\\\"" +
        std::wstring(answerUnix, answerUnix + std::strlen(answerUnix)) + L"\\\"\"";
    HeapFree(GetProcessHeap(), 0, answerUnix);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION shell{};
    char said[8] = {};
    if (CreateProcessW(nullptr, script.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &shell)) {
      CloseHandle(shell.hThread);
      CloseHandle(shell.hProcess);
      // Nor does it tell when one has ended: the answer is awaited.
      for (int wait = 0; wait < 100 && said[0] == 0; ++wait) {
        Sleep(50);
        HANDLE file = CreateFileW(answer, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        DWORD got = 0;
        if (file != INVALID_HANDLE_VALUE) {
          ReadFile(file, said, sizeof said - 1, &got, nullptr);
          CloseHandle(file);
        }
      }
    }
    DeleteFileW(answer);
    serverNote = std::strncmp(said, "pinned", 6) == 0 ? "the wineserver too"
                                                      : "the wineserver could not be pinned";
  }
  std::printf("pinned to processor %d (%s)\n", processor, serverNote);
}

// The private memory committed in the process, counted region by region:
// Wine reports no private bytes through GetProcessMemoryInfo.
inline double CommittedKiB(HANDLE process) {
  double bytes = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* at = nullptr;
       VirtualQueryEx(process, at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
      bytes += static_cast<double>(region.RegionSize);
  }
  return bytes / 1024.0;
}

// The handles open in this process, found by asking each possible value:
// Wine answers GetProcessHandleCount with 0.
inline DWORD TableHandles() {
  DWORD count = 0, flags = 0;
  for (UINT_PTR value = 4; value < (1u << 18); value += 4)
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  return count;
}

// The main window (class TForm1) of the process, or null; with onlyShown,
// only once it is visible.
inline HWND FindMainWindow(DWORD processId, bool onlyShown) {
  struct Search {
    DWORD process;
    bool onlyShown;
    HWND window;
  } search{processId, onlyShown, nullptr};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (process != search->process || std::wstring(name) != L"TForm1" ||
            (search->onlyShown && !IsWindowVisible(window)))
          return TRUE;
        search->window = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.window;
}

}  // namespace bench
