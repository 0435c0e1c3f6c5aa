// What the captured run and the status pane cost, pinned to one processor
// (the wineserver too), each figure the median of its rounds with the order
// of the compared commands rotated. The child is this program itself,
// started as
//   runner_bench --child N
// which prints N lines of 60 bytes through a 4 KiB buffer, as a C program
// printing to a pipe does.
//
//   runner_bench [runs [lines...]]   (default 5 runs of 0, 10000, 100000)
// Each run is timed from the start of the child until all of its output is
// collected (and, for the captured run, split into lines):
//   captured  kwin::RunCapturedProcess, 2400-byte reads, then the lines
//   plain     an anonymous pipe (CreatePipe) drained by a blocking
//             ReadFile loop of 2400-byte reads: the raw pipe drain
//   pane      korvane's own captured run (Runner::RunCaptured) until every
//             line is in the status pane of a shown main window, painted,
//             and the window is idle again
//   control   the control's own bulk insertion of the same lines (one
//             EM_REPLACESEL into the emptied pane, undo off, drawn once at
//             the end), no child
// and the committed private memory of the process with the lines in the
// pane (the most of any round). The pane and the control start from the
// emptied pane once it has settled: the end of its old control, which a
// processor of their own would take beside them, is not in their time. The
// row of 0 lines is what starting and
// ending the child costs; the first size has a round of warm-up.
// On one processor the child's own work (the plain run: start, printing,
// the pipe, end) adds to the pane's time and not to the control's, so that
// the pane cannot come closer to the control than plain / control; printed
// as well are what the pane takes beside it, (pane - plain) / control, and
// one repaint of the full pane (it is drawn a few times a second while a
// run goes on).
//
//   runner_bench --clear [runs [lines...]]   (default 5 runs of 10000, 100000)
// Clearing the status pane holding N lines until it is empty and painted;
// then what the window does once idle again (the old control's end); and
// the memory with the lines in it and after both.
//
//   runner_bench --click [runs [lines]]   (default 5 runs after 100000 lines)
// A handler clicked after an output of N lines: "读取" of the device tab
// (TForm1::Button12Click: clear the pane, run the loader simulator's
// device information) from the click until its first line is in the pane,
// painted, against the simulator's own captured run and against the same
// click on a pane of one line; and what the window does once idle again.
//
//   runner_bench --million [runs [lines]]   (default 1 run of 1,000,000 lines)
// One captured run (Runner::RunCaptured) of N lines into the shown status
// pane, which keeps the newest of them, from the start until the last line
// is in the pane, painted, and the window is idle again; meanwhile the most
// committed private memory of the process (looked at every 100 ms or so)
// and the round trips of WM_NULL sent every 10 ms by another thread: the
// longest and the 99th percentile; the lines the pane holds then, and its
// first one. With more runs, one row each.
//
//   runner_bench --live [runs [lines]]   (default 5 runs of 100000 lines)
// A script whose program prints N lines, as the handlers run their loader
// scripts: Runner::RunScript, its lines appended to the shown status pane
// as they are printed, from the start until the last line is in the pane,
// painted; against the same script run hidden with its output redirected
// into a file (Runner::RunAndWait) and that file loaded into the pane in one
// step. Meanwhile another thread sends the main window WM_NULL every 10 ms:
// the longest round trip of each run (the median and the most of the runs).
#include <windows.h>
#include <richedit.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Unit1.h"
#include "Files.h"
#include "bench_support.h"
#include "korvane/command_line.h"
#include "kwin/handle.h"
#include "kwin/process.h"
#include "kwin/text.h"

namespace {

using bench::Idle;
using bench::Median;
using bench::Now;

double PrivateMiB() { return bench::CommittedKiB(GetCurrentProcess()) / 1024.0; }

double Most(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

constexpr DWORD kChunk = 2400;

// Line i as the child prints it, CR LF included.
std::string ChildLine(unsigned long i) {
  char line[64];
  std::snprintf(line, sizeof line, "line %08lu %-44s\r\n", i, "of the runner benchmark");
  return line;
}

int PrintLines(unsigned long count) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string buffer;
  auto flush = [&] {
    DWORD n = 0;
    if (!buffer.empty() &&
        !WriteFile(out, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
      ExitProcess(2);
    }
    buffer.clear();
  };
  for (unsigned long i = 1; i <= count; ++i) {
    if (buffer.size() + 60 > 4096) flush();
    buffer += ChildLine(i);
  }
  flush();
  return 0;
}

// Milliseconds for one captured run; the output must have all lines.
double TimeCaptured(const std::string& commandLine, unsigned long lines) {
  double begin = Now();
  kwin::CapturedRun run = kwin::RunCapturedProcess(commandLine, kChunk);
  std::vector<std::string> split = korvane::SplitCapturedLines(run.output);
  double ms = (Now() - begin) * 1000;
  if (split.size() != lines) {
    std::fprintf(stderr, "captured run got %zu lines, not %lu\n", split.size(), lines);
    std::exit(1);
  }
  return ms;
}

// Milliseconds for one plain run; the output must have all bytes.
double TimePlain(const std::string& commandLine, unsigned long lines) {
  double begin = Now();
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) std::exit(1);
  kwin::Handle read(readEnd);
  kwin::Handle write(writeEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION info{};
  std::wstring line = kwin::Widen(commandLine);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &startup, &info)) {
    std::exit(1);
  }
  kwin::Handle process(info.hProcess);
  CloseHandle(info.hThread);
  write.reset();
  std::string output;
  char buffer[kChunk];
  DWORD n = 0;
  while (ReadFile(readEnd, buffer, kChunk, &n, nullptr) && n > 0) output.append(buffer, n);
  WaitForSingleObject(info.hProcess, INFINITE);
  double ms = (Now() - begin) * 1000;
  if (output.size() != lines * 60) {
    std::fprintf(stderr, "plain run got %zu bytes, not %lu\n", output.size(), lines * 60);
    std::exit(1);
  }
  return ms;
}

void ExpectLines(korvane::TForm1& form, unsigned long lines, const char* what) {
  size_t shown = form.RichEdit1.Lines().size();
  if (shown != lines) {
    std::fprintf(stderr, "%s: the pane got %zu lines, not %lu\n", what, shown, lines);
    std::exit(1);
  }
}

// Milliseconds until the lines are in the status pane and painted, once
// the window is idle again (what the pane left to draw then included).
double TimePane(korvane::TForm1& form, const std::string& commandLine) {
  size_t threads = bench::ThreadCount();
  form.RichEdit1.Clear();
  bench::Settle(threads);
  double begin = Now();
  form.ProgramRunner().RunCaptured(commandLine);
  Idle();
  UpdateWindow(form.Handle);
  return (Now() - begin) * 1000;
}

// The lines of the child's output as the pane holds them: one text, the
// lines separated by CR.
std::wstring PaneText(unsigned long lines) {
  std::wstring text;
  text.reserve(lines * 59);
  for (unsigned long i = 1; i <= lines; ++i) {
    std::string line = ChildLine(i);
    line.resize(line.size() - 2);
    if (i > 1) text += L'\r';
    text += kwin::Widen(line);
  }
  return text;
}

// Milliseconds for the control's own insertion of the text into the
// emptied pane, painted: its quickest bulk insertion, with no undo step and
// no drawing until the end.
double TimeControl(korvane::TForm1& form, const std::wstring& text) {
  size_t threads = bench::ThreadCount();
  form.RichEdit1.Clear();
  bench::Settle(threads);
  HWND pane = form.RichEdit1.Handle;
  double begin = Now();
  SendMessageW(pane, EM_SETUNDOLIMIT, 0, 0);
  SendMessageW(pane, WM_SETREDRAW, FALSE, 0);
  SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(pane, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(pane, nullptr, TRUE);
  UpdateWindow(form.Handle);
  double ms = (Now() - begin) * 1000;
  SendMessageW(pane, EM_SETUNDOLIMIT, 100, 0);
  return ms;
}

// Milliseconds for one repaint of the whole pane as it is.
double TimeRepaint(korvane::TForm1& form) {
  double begin = Now();
  InvalidateRect(form.RichEdit1.Handle, nullptr, TRUE);
  UpdateWindow(form.Handle);
  return (Now() - begin) * 1000;
}

// The answer to any question the window asks: none is expected, so the
// benchmark says what it was and ends.
int QuitOnQuestion(const std::string& text, const std::string&, UINT) {
  std::fprintf(stderr, "runner_bench: %s\n", text.c_str());
  std::exit(1);
}

std::string SelfCommand(const std::string& program, unsigned long lines) {
  return program + " --child " + std::to_string(lines);
}

void RunTable(korvane::TForm1& form, const std::string& program, int runs,
              const std::vector<unsigned long>& sizes) {
  std::printf("%9s %11s %9s %9s %10s %10s %8s %8s %8s %8s %10s %10s\n", "lines", "captured ms",
              "plain ms", "ratio", "pane ms", "control ms", "/control", "/plain", "plain/c",
              "-plain/c", "repaint ms", "pane MiB");
  for (unsigned long lines : sizes) {
    std::string commandLine = SelfCommand(program, lines);
    std::wstring text = PaneText(lines);
    std::vector<double> captured, plain, pane, control, repaint, memory;
    std::vector<std::function<void()>> commands = {
        [&] { captured.push_back(TimeCaptured(commandLine, lines)); },
        [&] { plain.push_back(TimePlain(commandLine, lines)); },
        [&] {
          pane.push_back(TimePane(form, commandLine));
          memory.push_back(PrivateMiB());
          ExpectLines(form, lines, "captured run");
        },
        [&] {
          control.push_back(TimeControl(form, text));
          ExpectLines(form, lines, "control");
          repaint.push_back(TimeRepaint(form));
        },
    };
    // A round of the smallest size warms up the same code.
    if (lines == sizes.front()) {
      bench::Rotated(commands, 0);
      for (auto* figures : {&captured, &plain, &pane, &control, &repaint, &memory})
        figures->clear();
    }
    for (int i = 0; i < runs; ++i) bench::Rotated(commands, i);
    double c = Median(captured), p = Median(plain), w = Median(pane), b = Median(control);
    std::printf("%9lu %11.1f %9.1f %9.2f %10.1f %10.1f %8.3f %8.2f %8.3f %8.3f %10.1f %10.1f\n",
                lines, c, p, c / p, w, b, w / b, w / p, p / b, (w - p) / b, Median(repaint),
                Most(memory));
    std::fflush(stdout);
  }
}

void ClearTable(korvane::TForm1& form, const std::string& program, int runs,
                const std::vector<unsigned long>& sizes) {
  std::printf("%9s %10s %10s %12s %12s\n", "lines", "clear ms", "idle ms", "full MiB",
              "cleared MiB");
  for (unsigned long lines : sizes) {
    std::string commandLine = SelfCommand(program, lines);
    std::vector<double> clear, idle, full, cleared;
    for (int i = 0; i < runs; ++i) {
      form.ProgramRunner().RunCaptured(commandLine);
      UpdateWindow(form.Handle);
      Idle();
      full.push_back(PrivateMiB());
      double begin = Now();
      form.RichEdit1.Clear();
      UpdateWindow(form.Handle);
      clear.push_back((Now() - begin) * 1000);
      ExpectLines(form, 0, "clear");
      begin = Now();
      Idle();
      idle.push_back((Now() - begin) * 1000);
      cleared.push_back(PrivateMiB());
    }
    std::printf("%9lu %10.1f %10.1f %12.1f %12.1f\n", lines, Median(clear), Median(idle),
                Most(full), Most(cleared));
    std::fflush(stdout);
  }
}

// Milliseconds from the click on "读取" until its first line is in the
// pane, painted.
double TimeClick(korvane::TForm1& form) {
  HWND button = form.Button12.Handle;
  double begin = Now();
  SendMessageW(form.Handle, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
  UpdateWindow(form.Handle);
  double ms = (Now() - begin) * 1000;
  if (form.RichEdit1.Lines().empty()) {
    std::fprintf(stderr, "the click showed no line\n");
    std::exit(1);
  }
  return ms;
}

int ClickTable(const std::string& program, int runs, unsigned long lines) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string app =
      kwin::Narrow(temp) + "runner-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryW(kwin::Widen(app).c_str(), nullptr);
  wchar_t self[MAX_PATH];
  std::wstring own(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  std::wstring simulator = own.substr(0, own.rfind(L'\\') + 1) + L"" ZEMBLOR_FROM_BENCH;
  if (!CopyFileW(simulator.c_str(), kwin::Widen(app + "zemblor.exe").c_str(), FALSE)) {
    std::fprintf(stderr, "runner_bench: cannot copy the loader simulator\n");
    return 2;
  }
  // The simulated handheld lives in the folder of this run only.
  SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", kwin::Widen(app + "handheld").c_str());
  std::string tool = korvane::QuoteArg(app + "zemblor", korvane::Route::Direct) + " -u deviceinfo";
  std::string fill = SelfCommand(program, lines);
  {
    korvane::TForm1 form(app);
    form.Ask = QuitOnQuestion;
    form.Create();
    form.Show(SW_SHOWNOACTIVATE);
    std::vector<double> own_run, after, idle, fresh;
    std::vector<std::function<void()>> commands = {
        [&] {
          double begin = Now();
          kwin::RunCapturedProcess(tool, kChunk);
          own_run.push_back((Now() - begin) * 1000);
        },
        [&] {
          form.ProgramRunner().RunCaptured(fill);
          UpdateWindow(form.Handle);
          Idle();
          after.push_back(TimeClick(form));
          double begin = Now();
          Idle();
          idle.push_back((Now() - begin) * 1000);
        },
        [&] {
          form.RichEdit1.Clear();
          form.RichEdit1.AppendLine("one line");
          Idle();
          fresh.push_back(TimeClick(form));
          Idle();
        },
    };
    bench::Rotated(commands, 0);  // warm-up
    own_run.clear(), after.clear(), idle.clear(), fresh.clear();
    for (int i = 0; i < runs; ++i) bench::Rotated(commands, i);
    std::printf("%9s %10s %14s %11s %9s %13s\n", "after", "click ms", "tool's run ms", "click-tool",
                "idle ms", "1-line click");
    std::printf("%9lu %10.1f %14.1f %11.1f %9.1f %13.1f\n", lines, Median(after), Median(own_run),
                Median(after) - Median(own_run), Median(idle), Median(fresh));
  }
  std::string clean = korvane::CmdSlashC(
      "rd /s /q " + korvane::QuoteArg(app, korvane::Route::CmdSlashC, kwin::EnvironmentDefines),
      kwin::EnvironmentDefines);
  kwin::RunAndWaitProcess(clean, SW_HIDE);
  return 0;
}

// Sends WM_NULL to the window every 10 ms while it lives and keeps every
// round trip in milliseconds; with memory, also the most committed private
// memory of the process, looked at every tenth round trip.
class Prober {
 public:
  explicit Prober(HWND window, bool memory = false)
      : thread_([this, window, memory] {
          for (unsigned trip = 0; !done_; ++trip) {
            double begin = Now();
            DWORD_PTR result = 0;
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &result);
            trips_.push_back((Now() - begin) * 1000);
            if (memory && trip % 10 == 0) mostMiB_ = std::max<double>(mostMiB_, PrivateMiB());
            Sleep(10);
          }
          finished_ = true;
        }) {}
  Prober(const Prober&) = delete;
  Prober& operator=(const Prober&) = delete;
  ~Prober() { Stop(); }
  // Answers the round trip under way, which only this thread can; the
  // longest round trip.
  double Stop() {
    done_ = true;
    MSG msg;
    while (!finished_) {
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      Sleep(1);
    }
    if (thread_.joinable()) thread_.join();
    return trips_.empty() ? 0 : Most(trips_);
  }
  // After Stop: the round trip that 99 % of them took at most.
  double Percentile99() {
    if (trips_.empty()) return 0;
    std::sort(trips_.begin(), trips_.end());
    return trips_[(trips_.size() * 99 + 99) / 100 - 1];
  }
  size_t Trips() const { return trips_.size(); }
  double MostMiB() const { return mostMiB_; }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> finished_{false};
  std::vector<double> trips_;  // the prober thread's until it has finished
  std::atomic<double> mostMiB_{0};
  std::thread thread_;
};

int LiveTable(const std::string& program, int runs, unsigned long lines) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string app =
      kwin::Narrow(temp) + "runner-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryW(kwin::Widen(app).c_str(), nullptr);
  {
    std::ofstream script(kwin::Widen(app + "live.bat").c_str(), std::ios::binary);
    script << "@echo off\r\n" << kwin::ToCodePage(SelfCommand(program, lines), CP_ACP) << "\r\n";
  }
  korvane::TForm1 form(app);
  form.Ask = QuitOnQuestion;
  form.Create();
  form.Show(SW_SHOWNOACTIVATE);
  std::string output = app + "live.txt";
  std::string redirected =
      korvane::CmdLine(korvane::Arg(app + "live.bat", korvane::Route::CmdSlashC, "script") + " >" +
                       korvane::Arg(output, korvane::Route::CmdSlashC, "output"));
  std::vector<double> live, oneStep, longest;
  std::vector<std::function<void()>> commands = {
      [&] {
        form.RichEdit1.Clear();
        Idle();
        double begin = Now();
        Prober prober(form.Handle);
        form.ProgramRunner().RunScript("live");
        UpdateWindow(form.Handle);
        live.push_back((Now() - begin) * 1000);
        longest.push_back(prober.Stop());
        ExpectLines(form, lines, "live pane");
      },
      [&] {
        form.RichEdit1.Clear();
        Idle();
        double begin = Now();
        form.ProgramRunner().RunAndWait(redirected, SW_HIDE);
        form.RichEdit1.LoadFromFile(output);
        UpdateWindow(form.Handle);
        oneStep.push_back((Now() - begin) * 1000);
        ExpectLines(form, lines, "one step");
      },
  };
  bench::Rotated(commands, 0);  // warm-up
  live.clear(), oneStep.clear(), longest.clear();
  for (int i = 0; i < runs; ++i) bench::Rotated(commands, i);
  std::printf("%9s %10s %12s %9s %16s %14s\n", "lines", "live ms", "one step ms", "ratio",
              "WM_NULL worst ms", "(most of runs)");
  std::printf("%9lu %10.1f %12.1f %9.2f %16.1f %14.1f\n", lines, Median(live), Median(oneStep),
              Median(live) / Median(oneStep), Median(longest), Most(longest));
  form.RichEdit1.Clear();
  Idle();
  korvane::DeleteFileQuietly(app + "live.bat");
  korvane::DeleteFileQuietly(output);
  RemoveDirectoryW(kwin::Widen(app).c_str());
  return 0;
}

// Captured runs of many lines into the shown pane, with its bound.
int MillionTable(korvane::TForm1& form, const std::string& program, int runs, unsigned long lines) {
  std::printf("%9s %10s %12s %12s %12s %12s %8s %12s\n", "lines", "run ms", "before MiB",
              "most MiB", "WM_NULL most", "WM_NULL 99%", "trips", "pane lines");
  std::string first;
  for (int run = 0; run < runs; ++run) {
    form.RichEdit1.Clear();
    Idle();
    double before = PrivateMiB();
    double begin = Now();
    Prober prober(form.Handle, true);
    form.ProgramRunner().RunCaptured(SelfCommand(program, lines));
    Idle();
    UpdateWindow(form.Handle);
    double ms = (Now() - begin) * 1000;
    double longest = prober.Stop();
    std::vector<std::string> shown = form.RichEdit1.Lines();
    std::string last = ChildLine(lines);
    last.resize(last.size() - 2);
    if (shown.empty() || shown.back() != last) {
      std::fprintf(stderr, "the pane does not end with the last line\n");
      return 1;
    }
    std::printf("%9lu %10.1f %12.1f %12.1f %12.1f %12.1f %8zu %12zu\n", lines, ms, before,
                std::max(prober.MostMiB(), PrivateMiB()), longest, prober.Percentile99(),
                prober.Trips(), shown.size());
    std::fflush(stdout);
    first = shown.front();
  }
  std::printf("first line: %s\n", first.c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--child") {
    return PrintLines(std::wcstoul(argv[2], nullptr, 10));
  }
  std::wstring mode = argc > 1 && argv[1][0] == L'-' ? argv[1] : L"";
  int first = mode.empty() ? 1 : 2;
  int runs = argc > first ? std::max(1, _wtoi(argv[first])) : 5;
  std::vector<unsigned long> sizes;
  for (int i = first + 1; i < argc; ++i) sizes.push_back(std::wcstoul(argv[i], nullptr, 10));
  wchar_t self[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string program = korvane::QuoteArg(kwin::Narrow({self, length}), korvane::Route::Direct);
  bench::PinToOneProcessor();
  // The window's USB watch uses COM, as korvane's own start sets it up.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::printf("medians of %d rounds, the order of the compared commands rotated\n", runs);

  try {
    if (mode == L"--click") return ClickTable(program, runs, sizes.empty() ? 100000 : sizes[0]);
    if (mode == L"--live") return LiveTable(program, runs, sizes.empty() ? 100000 : sizes[0]);
    korvane::TForm1 form;
    form.Create();
    form.Show(SW_SHOWNOACTIVATE);
    if (mode == L"--million")
      return MillionTable(form, program, argc > first ? runs : 1,
                          sizes.empty() ? 1000000 : sizes[0]);
    if (mode == L"--clear") {
      if (sizes.empty()) sizes = {10000, 100000};
      ClearTable(form, program, runs, sizes);
    } else {
      if (sizes.empty()) sizes = {0, 10000, 100000};
      RunTable(form, program, runs, sizes);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
