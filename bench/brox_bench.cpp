// Start-up cost of brox.exe: starting it (and through it a Java runtime that
// ends at once) against starting that runtime directly, and against a bare
// launcher of ours that only starts the runtime and waits; pinned to one
// processor (the wineserver too), medians of the rounds, the order of the
// three rotated from round to round.
//   brox_bench [runs]   (default 101)
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

std::wstring own_folder() {
  wchar_t path[MAX_PATH];
  std::wstring own(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  return own.substr(0, own.rfind(L'\\') + 1);
}

// Milliseconds from CreateProcess until the program has ended, or -1.
double time_run(const std::wstring& program, std::wstring command) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  QueryPerformanceCounter(&end);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int runs = argc > 1 ? _wtoi(argv[1]) : 101;
  if (runs < 1) runs = 101;
  std::wstring built = own_folder();
  std::wstring brox = built + L"" BROX_EXE_FROM_BENCH;
  wchar_t temp[MAX_PATH];
  std::wstring folder(temp, GetTempPathW(MAX_PATH, temp));
  folder += L"brox_bench_" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring java = folder + L"\\java.exe";
  if (!CopyFileW((built + L"" JAVA_STAND_IN).c_str(), java.c_str(), FALSE)) {
    std::fprintf(stderr, "brox_bench: cannot copy the Java stand-in\n");
    return 2;
  }
  // brox finds java.exe on PATH, as on a user's machine.
  wchar_t path[32768];
  DWORD length = GetEnvironmentVariableW(L"PATH", path, 32768);
  SetEnvironmentVariableW(L"PATH", (folder + L";" + std::wstring(path, length)).c_str());

  const std::wstring brox_line = L"\"" + brox + L"\" import=C:\\a.jar D:\\dev\\Game.jar";
  const std::wstring bare = built + L"" BARE_LAUNCHER;
  const std::wstring bare_line = L"bare import=C:\\a.jar D:\\dev\\Game.jar";
  const std::wstring java_line = L"java.exe -Xmx256m -classpath x Main import=C:\\a.jar";
  bench::PinToOneProcessor();
  std::vector<double> brox_ms, java_ms, bare_ms;
  bool failed = false;
  auto timed = [&](std::vector<double>& into, const std::wstring& program,
                   const std::wstring& line) {
    double ms = time_run(program, line);
    failed = failed || ms < 0;
    into.push_back(ms);
  };
  std::vector<std::function<void()>> commands = {
      [&] { timed(brox_ms, brox, brox_line); },
      [&] { timed(java_ms, java, java_line); },
      [&] { timed(bare_ms, bare, bare_line); },
  };
  for (int i = 0; i < 6; ++i) bench::Rotated(commands, i);  // warm-up
  brox_ms.clear(), java_ms.clear(), bare_ms.clear();
  for (int i = 0; i < runs && !failed; ++i) bench::Rotated(commands, i);
  if (failed) {
    std::fprintf(stderr, "brox_bench: a program did not start\n");
    return 2;
  }
  DeleteFileW(java.c_str());
  RemoveDirectoryW(folder.c_str());
  double b = bench::Median(brox_ms), j = bench::Median(java_ms), r = bench::Median(bare_ms);
  std::printf("medians of %d rounds, the order rotated\n", runs);
  std::printf("through brox: %.3f ms\n", b);
  std::printf("runtime alone: %.3f ms\n", j);
  std::printf("through a bare launcher: %.3f ms\n", r);
  std::printf("over the runtime alone: brox %.3f, bare launcher %.3f\n", b / j, r / j);
  std::printf("brox over the bare launcher: %.3f (%+.3f ms)\n", b / r, b - r);
  return 0;
}
