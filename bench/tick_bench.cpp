// What the USB label's tick costs, and what korvane takes while it idles.
//   tick_bench [ticks]
//     a main window over a temporary application folder; each tick asks WMI
//     for the USB hubs as the timer does (TForm1::Timer1Timer) and waits for
//     the answer to be shown. Prints the median and worst time of a tick,
//     and the handles, private bytes and GDI and USER objects of the process
//     before and after the ticks, so that whatever a tick leaves behind
//     shows. The first tick, which loads WMI, is timed apart and made before
//     the first count.
//   tick_bench --slow [seconds] [--beside PATH\tick_bench.exe]
//     a main window whose USB query is made to take 500 ms, its timer
//     running, for 10 s by default; meanwhile another thread sends it
//     WM_NULL every 10 ms. Prints the queries made and the round trips, the
//     longest included: how long a slow query keeps the window from the
//     user. With --beside, then runs the same of the benchmark of another
//     build (the previous one) and prints its figures under these.
//   tick_bench --idle PATH\korvane.exe [seconds]
//     starts korvane.exe, lets it settle for 2 s, then reports the processor
//     time it takes while idle with its timer running, as a percentage of
//     one core, and its handles and objects at the start and end. The
//     handle table is counted in the own process only. (--spin is the
//     check of the process times that it makes.) Meanwhile it sends the
//     main window WM_NULL every 10 ms and reports the round trips, the worst
//     of them included: how long the window's thread, which also runs the
//     ticks, keeps the user waiting (korvane's target: under 50 ms). The
//     same messages go to the window of a copy of this program that only
//     waits for messages (--quiet): what the machine's load alone costs.
#include <windows.h>
#include <objbase.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Unit1.h"
#include "bench_support.h"
#include "kwin/text.h"

namespace {

using bench::Now;

const UINT_PTR kTimer1 = 1;  // the id of the main window's timer

// Wine answers GetProcessHandleCount, GetGuiResources and the private bytes
// of GetProcessMemoryInfo with 0; the counts that also hold there are the
// handles found in the own handle table, the committed private memory and
// the windows.
struct Counts {
  DWORD handles = 0, tableHandles = 0;
  double privateKiB = 0, committedKiB = 0;
  DWORD gdi = 0, user = 0, windows = 0;
};

struct WindowCount {
  DWORD process;
  DWORD windows;
};

BOOL CALLBACK CountChild(HWND, LPARAM context) {
  ++reinterpret_cast<WindowCount*>(context)->windows;
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM context) {
  auto* count = reinterpret_cast<WindowCount*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == count->process) {
    ++count->windows;
    EnumChildWindows(window, CountChild, context);  // all descendants
  }
  return TRUE;
}

// The process's top-level windows and all their descendants.
DWORD Windows(DWORD processId) {
  WindowCount count{processId, 0};
  EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&count));
  return count.windows;
}

Counts Count(HANDLE process) {
  Counts counts;
  GetProcessHandleCount(process, &counts.handles);
  if (process == GetCurrentProcess()) counts.tableHandles = bench::TableHandles();
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
  counts.privateKiB = static_cast<double>(memory.PrivateUsage) / 1024.0;
  counts.committedKiB = bench::CommittedKiB(process);
  counts.gdi = GetGuiResources(process, GR_GDIOBJECTS);
  counts.user = GetGuiResources(process, GR_USEROBJECTS);
  counts.windows = Windows(GetProcessId(process));
  return counts;
}

void PrintCounts(const char* when, const Counts& counts) {
  std::printf(
      "%-7s handles %4lu (table %4lu)  private %7.0f KiB (committed %7.0f KiB)  GDI %4lu  USER "
      "%4lu  windows %3lu\n",
      when, counts.handles, counts.tableHandles, counts.privateKiB, counts.committedKiB, counts.gdi,
      counts.user, counts.windows);
}

long Change(DWORD before, DWORD after) {
  return static_cast<long>(after) - static_cast<long>(before);
}

void PrintChange(const Counts& before, const Counts& after) {
  std::printf(
      "change  handles %+ld (table %+ld)  private %+.0f KiB (committed %+.0f KiB)  GDI %+ld  USER "
      "%+ld  windows %+ld\n",
      Change(before.handles, after.handles), Change(before.tableHandles, after.tableHandles),
      after.privateKiB - before.privateKiB, after.committedKiB - before.committedKiB,
      Change(before.gdi, after.gdi), Change(before.user, after.user),
      Change(before.windows, after.windows));
}

void DispatchPending() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// A new application folder of this process's own in the temporary folder,
// with its trailing backslash.
std::string TemporaryAppFolder(const std::string& name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string app = kwin::Narrow(temp) + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryW(kwin::Widen(app).c_str(), nullptr);
  return app;
}

int Ticks(int ticks) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::string app = TemporaryAppFolder("tick-bench");
  int failures = 0;
  std::string failure;
  {
    korvane::TForm1 form(app);
    form.Create();
    form.Show(SW_SHOWNOACTIVATE);
    // Only the ticks made here run.
    KillTimer(form.Handle, kTimer1);
    DispatchPending();
    // The answer is shown on the window's thread, as the error box is.
    form.Ask = [&](const std::string& text, const std::string&, UINT) {
      ++failures;
      failure = text;
      return IDOK;
    };
    auto tick = [&] {
      double begin = Now();
      try {
        form.Timer1Timer();
        while (form.UsbQuestionOpen()) {
          MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
          DispatchPending();
        }
      } catch (const std::exception& error) {
        ++failures;
        failure = error.what();
      }
      double ms = (Now() - begin) * 1000;
      DispatchPending();  // the label's repaint
      return ms;
    };
    PrintCounts("window", Count(GetCurrentProcess()));
    double first = tick();
    Counts before = Count(GetCurrentProcess());
    std::vector<double> times;
    for (int i = 0; i < ticks; ++i) times.push_back(tick());
    Counts after = Count(GetCurrentProcess());
    std::sort(times.begin(), times.end());
    std::printf("first tick %.2f ms; %d ticks: median %.2f ms, best %.2f ms, worst %.2f ms\n",
                first, ticks, times[times.size() / 2], times.front(), times.back());
    std::printf("hubs listed: %zu; label: \"%s\" (UTF-8)\n",
                korvane::TForm1::QueryUsbHubNames().size(), form.Label1.Text().c_str());
    PrintCounts("before", before);
    PrintCounts("after", after);
    PrintChange(before, after);
  }
  RemoveDirectoryW(kwin::Widen(app).c_str());
  CoUninitialize();
  if (failures) {
    std::fprintf(stderr, "%d ticks failed, the last with: %s\n", failures, failure.c_str());
    return 1;
  }
  return 0;
}

double Seconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<double>(value.QuadPart) / 1e7;
}

// Processor time of the process so far, user and kernel.
double ProcessorSeconds(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return Seconds(kernel) + Seconds(user);
}

// Starts a copy of this program in the given mode.
bool StartCopy(const wchar_t* mode, PROCESS_INFORMATION* process) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + mode;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, process);
}

// The processor time charged to a copy of this program that spins for
// 300 ms: whether the times of another process can be trusted (Wine reads
// them from the system, which may not keep them).
double SpinCharge() {
  PROCESS_INFORMATION process{};
  if (!StartCopy(L"--spin", &process)) return 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  double charged = ProcessorSeconds(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return charged;
}

const wchar_t kQuietClass[] = L"TickBenchQuiet";

// A window that does nothing but answer, until it is closed.
int Quiet() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
  };
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kQuietClass;
  RegisterClassW(&windowClass);
  CreateWindowW(kQuietClass, L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                windowClass.hInstance, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

// WM_NULL round trips to one window.
struct RoundTrips {
  explicit RoundTrips(HWND to) : window(to) {}
  HWND window;
  std::vector<double> ms;
  int unanswered = 0;

  void Send() {
    if (!window) return;
    double begin = Now();
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result))
      ms.push_back((Now() - begin) * 1000);
    else
      ++unanswered;
  }
  void Print(const char* to) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto slow = std::count_if(ms.begin(), ms.end(), [](double trip) { return trip >= 50; });
    std::printf(
        "WM_NULL round trip to %s, %zu sent: median %.2f ms, 99th percentile %.2f ms, worst "
        "%.2f ms; %td of 50 ms or more, %d unanswered within 5 s\n",
        to, ms.size(), ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), slow, unanswered);
  }
};

// The main window with a USB query that takes 500 ms, its timer running,
// answering WM_NULL from another thread for `seconds`.
int SlowQuery(int seconds) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::string app = TemporaryAppFolder("tick-bench-slow");
  std::atomic<int> queries{0};
  {
    korvane::TForm1 form(app);
    form.UsbHubNames = [&queries]() -> std::vector<std::string> {
      ++queries;
      Sleep(500);
      return {"Slow USB Hub"};
    };
    form.Create();
    form.Show(SW_SHOWNOACTIVATE);
    DispatchPending();
    RoundTrips trips(form.Handle);
    DWORD windowThread = GetCurrentThreadId();
    std::thread sender([&] {
      for (double end = Now() + seconds; Now() < end;) {
        trips.Send();
        Sleep(10);
      }
      PostThreadMessageW(windowThread, WM_QUIT, 0, 0);
    });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    sender.join();
    std::printf(
        "USB query made to take 500 ms, timer running for %d s: %d queries made, label \"%s\"\n",
        seconds, queries.load(), form.Label1.Text().c_str());
    trips.Print("the main window");
  }
  RemoveDirectoryW(kwin::Widen(app).c_str());
  CoUninitialize();
  return 0;
}

// Runs the other build's benchmark with the arguments and prints what it
// printed, each line marked as that build's.
int RunBeside(const std::wstring& other, const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return 1;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring commandLine = L"\"" + other + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &process);
  CloseHandle(writeEnd);
  if (!started) {
    std::fprintf(stderr, "cannot start the other build's benchmark (%lu)\n", GetLastError());
    CloseHandle(readEnd);
    return 1;
  }
  std::string printed;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
    printed.append(buffer, got);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(readEnd);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("the previous build (%s):\n", kwin::Narrow(other).c_str());
  for (size_t at = 0; at < printed.size();) {
    size_t end = printed.find('\n', at);
    if (end == std::string::npos) end = printed.size();
    std::printf("  previous: %s\n", printed.substr(at, end - at).c_str());
    at = end + 1;
  }
  return 0;
}

int Idle(const std::wstring& program, int seconds) {
  std::wstring folder = program.substr(0, program.find_last_of(L'\\') + 1);
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNOACTIVATE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.c_str(), &startup, &process)) {
    std::fprintf(stderr, "cannot start korvane.exe (%lu)\n", GetLastError());
    return 1;
  }
  WaitForInputIdle(process.hProcess, 10000);
  Sleep(2000);
  HWND window = bench::FindMainWindow(process.dwProcessId, false);
  Counts start = Count(process.hProcess);
  double wallBegin = Now();
  double cpuBegin = ProcessorSeconds(process.hProcess);
  double worst = 0;  // the busiest second
  double last = cpuBegin;
  PROCESS_INFORMATION quietProcess{};
  HWND quietWindow = nullptr;
  if (StartCopy(L"--quiet", &quietProcess)) {
    for (int i = 0; i < 200 && !quietWindow; ++i, Sleep(50))
      quietWindow = FindWindowW(kQuietClass, nullptr);
  }
  RoundTrips korvane(window), quiet(quietWindow);
  for (int i = 0; i < seconds; ++i) {
    for (double second = Now() + 1; Now() < second;) {
      korvane.Send();
      quiet.Send();
      Sleep(10);
    }
    double cpu = ProcessorSeconds(process.hProcess);
    worst = std::max(worst, cpu - last);
    last = cpu;
  }
  double wall = Now() - wallBegin;
  double cpu = ProcessorSeconds(process.hProcess) - cpuBegin;
  Counts end = Count(process.hProcess);
  std::printf(
      "korvane idle over %.1f s: %.3f s of processor time, %.3f%% of one core"
      " (busiest second %.1f%%)\n",
      wall, cpu, 100.0 * cpu / wall, 100.0 * worst);
  double charged = SpinCharge();
  if (charged < 0.1)
    std::printf(
        "not to be trusted here: 300 ms of spinning were charged %.0f ms; measure korvane from "
        "outside, as the difference of two runs of different length\n",
        charged * 1000);
  korvane.Print("korvane's main window");
  quiet.Print("a window that only answers");
  if (quiet.window) PostMessageW(quiet.window, WM_CLOSE, 0, 0);
  if (quietProcess.hProcess) {
    if (WaitForSingleObject(quietProcess.hProcess, 10000) != WAIT_OBJECT_0)
      TerminateProcess(quietProcess.hProcess, 1);
    CloseHandle(quietProcess.hThread);
    CloseHandle(quietProcess.hProcess);
  }
  PrintCounts("start", start);
  PrintCounts("end", end);
  PrintChange(start, end);
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!window) {
    std::fprintf(stderr, "korvane's main window was not found\n");
    return 1;
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    if (argc > 1 && std::wstring(argv[1]) == L"--quiet") return Quiet();
    if (argc > 1 && std::wstring(argv[1]) == L"--spin") {
      for (double end = Now() + 0.3; Now() < end;) {
      }
      return 0;
    }
    if (argc > 2 && std::wstring(argv[1]) == L"--idle")
      return Idle(argv[2], argc > 3 ? std::max(1, _wtoi(argv[3])) : 30);
    if (argc > 1 && std::wstring(argv[1]) == L"--slow") {
      int seconds =
          argc > 2 && std::wstring(argv[2]) != L"--beside" ? std::max(1, _wtoi(argv[2])) : 10;
      std::wstring other;
      for (int i = 2; i + 1 < argc; ++i)
        if (std::wstring(argv[i]) == L"--beside") other = argv[i + 1];
      int status = SlowQuery(seconds);
      if (status == 0 && !other.empty())
        status = RunBeside(other, L"--slow " + std::to_wstring(seconds));
      return status;
    }
    return Ticks(argc > 1 ? std::max(1, _wtoi(argv[1])) : 600);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
