// What one very long output line costs the status pane: a file holding a
// single line of N bytes (default 1 MiB) and a line break, loaded into the
// pane of a shown main window (TRichEdit::LoadFromFile, as a handler shows
// an output file) and painted, and the same line appended
// (TRichEdit::AppendLine, as the captured run hands over its lines). Each
// round runs in a fresh process of its own, started as
//   pane_bench --child load|append|none BYTES
// so that its peak figures are its own; "none" creates and shows the window
// only, the base the others are measured against. Printed: the time from the
// call until the pane is painted, and the process's peak working set and
// peak page-file usage (PROCESS_MEMORY_COUNTERS), medians of the rounds.
// Pinned to one processor (the wineserver too).
// Usage: pane_bench [runs [bytes]]   (default 5 runs of 1048576 bytes)
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Unit1.h"
#include "bench_support.h"
#include "kwin/text.h"

namespace {

using bench::Median;
using bench::Now;

constexpr double kMiB = 1024.0 * 1024.0;

// One line of printable text, as a tool that never breaks its output writes.
std::string LongLine(size_t bytes) {
  std::string line;
  line.reserve(bytes);
  for (size_t i = 0; i < bytes; ++i) line += static_cast<char>('a' + i % 26);
  return line;
}

int Child(const std::wstring& mode, size_t bytes) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string app =
      kwin::Narrow(temp) + "pane-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryW(kwin::Widen(app).c_str(), nullptr);
  std::string file = app + "jarcod.txt";
  std::string line = LongLine(bytes);
  std::string content = line + "\r\n";
  HANDLE out =
      CreateFileW(kwin::Widen(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(out, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(out);

  double ms = 0;
  size_t lines = 0;
  try {
    korvane::TForm1 form(app);
    form.Create();
    form.Show(SW_SHOWNOACTIVATE);
    bench::Idle();
    double begin = Now();
    if (mode == L"load") form.RichEdit1.LoadFromFile(file);
    if (mode == L"append") form.RichEdit1.AppendLine(line);
    RedrawWindow(form.Handle, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    ms = (Now() - begin) * 1000;
    lines = form.RichEdit1.Lines().size();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  DeleteFileW(kwin::Widen(file).c_str());
  RemoveDirectoryW(kwin::Widen(app).c_str());
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  std::printf("%.3f %.3f %.3f %zu\n", ms, static_cast<double>(memory.PeakWorkingSetSize) / kMiB,
              static_cast<double>(memory.PeakPagefileUsage) / kMiB, lines);
  return 0;
}

struct Round {
  double ms, peakWorkingSetMiB, peakPagefileMiB;
  size_t lines;
};

// Runs one child and reads its one line of figures.
Round RunChild(const std::wstring& self, const std::wstring& mode, size_t bytes) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  CreatePipe(&readEnd, &writeEnd, &inherit, 0);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + self + L"\" --child " + mode + L" " + std::to_wstring(bytes);
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "cannot start the child (%lu)\n", GetLastError());
    std::exit(1);
  }
  CloseHandle(writeEnd);
  std::string said;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
    said.append(buffer, got);
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  Round round{};
  if (code != 0 || std::sscanf(said.c_str(), "%lf %lf %lf %zu", &round.ms, &round.peakWorkingSetMiB,
                               &round.peakPagefileMiB, &round.lines) != 4) {
    std::fprintf(stderr, "the %ls child failed (exit code %lu)\n", mode.c_str(), code);
    std::exit(1);
  }
  return round;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The window's USB watch uses COM, as korvane's own start sets it up.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (argc == 4 && std::wstring(argv[1]) == L"--child")
    return Child(argv[2], static_cast<size_t>(_wtoi64(argv[3])));
  int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
  size_t bytes = argc > 2 ? static_cast<size_t>(_wtoi64(argv[2])) : size_t{1} << 20;
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  bench::PinToOneProcessor();
  std::printf("one line of %zu bytes; medians of %d rounds, each in a process of its own\n", bytes,
              runs);
  std::printf("%-8s %10s %14s %14s %8s\n", "step", "ms", "peak WS MiB", "peak PF MiB", "lines");
  for (const wchar_t* mode : {L"none", L"load", L"append"}) {
    std::vector<double> ms, workingSet, pagefile;
    size_t lines = 0;
    for (int round = 0; round < runs; ++round) {
      Round r = RunChild(self, mode, bytes);
      ms.push_back(r.ms);
      workingSet.push_back(r.peakWorkingSetMiB);
      pagefile.push_back(r.peakPagefileMiB);
      lines = r.lines;
    }
    std::printf("%-8ls %10.1f %14.1f %14.1f %8zu\n", mode, Median(ms), Median(workingSet),
                Median(pagefile), lines);
  }
  return 0;
}
