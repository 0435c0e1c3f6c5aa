#include "kwin/process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "korvane/child_start.h"
#include "korvane/command_line.h"
#include "korvane/error.h"
#include "korvane/run_report.h"
#include "kwin/text.h"
#include "import_slot.h"
#include "kwin/wait.h"
#include "system_text.h"
#include "test_folder.h"

// The slot through which this program calls MsgWaitForMultipleObjectsEx.
extern "C" decltype(&MsgWaitForMultipleObjectsEx) __imp_MsgWaitForMultipleObjectsEx;

namespace kwin {
namespace {

constexpr std::size_t kChunk = 2400;

// While it lives, counts the times the program's waits for messages
// return.
class CountedWaits {
 public:
  CountedWaits() {
    count_ = 0;
    real_ = ReplaceImport(__imp_MsgWaitForMultipleObjectsEx, &Counting);
  }
  CountedWaits(const CountedWaits&) = delete;
  CountedWaits& operator=(const CountedWaits&) = delete;
  ~CountedWaits() { ReplaceImport(__imp_MsgWaitForMultipleObjectsEx, real_); }

  int Count() const { return count_; }

 private:
  static DWORD WINAPI Counting(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wake,
                               DWORD flags) {
    ++count_;
    return real_(count, handles, milliseconds, wake, flags);
  }

  static inline decltype(&MsgWaitForMultipleObjectsEx) real_ = nullptr;
  static inline int count_ = 0;
};

using systemtext::Local;
using testing::TempFolder;
using testing::TestFolder;

// The command line that starts print_child.exe with the given steps.
std::string Child(const std::string& steps) {
  return korvane::QuoteArg(TestFolder() + "print_child.exe", korvane::Route::Direct) + " " + steps;
}

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

CapturedRun Capture(const std::string& steps) { return RunCapturedProcess(Child(steps), kChunk); }

TEST(RunCapturedProcess, DeliversWhatWasPrintedSplitIntoLines) {
  struct Case {
    std::string printed;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a\r", "b\r"}},
      {"last line without LF", {"last line without LF"}},
      {std::string(2398, 'x') + "\r\n", {std::string(2398, 'x') + "\r"}},
      {std::string(4800, 'y'), {std::string(4800, 'y')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed.substr(0, 20));
    CapturedRun run = Capture("out " + Hex(c.printed));
    EXPECT_TRUE(run.outcome.started);
    EXPECT_EQ(run.output, c.printed);
    EXPECT_EQ(korvane::SplitCapturedLines(run.output), c.lines);
  }
  CapturedRun silent = Capture("exit 0");
  EXPECT_TRUE(silent.outcome.started);
  EXPECT_EQ(silent.output, "");
}

TEST(RunCapturedProcess, TakesStandardErrorInTheOrderPrinted) {
  CapturedRun run =
      Capture("out " + Hex("out 1\n") + " err " + Hex("err\n") + " out " + Hex("out 2\n"));
  EXPECT_EQ(run.output, "out 1\nerr\nout 2\n");
}

TEST(RunCapturedProcess, KeepsStandardErrorApartWhenAskedAndLeavesNoFileOfIt) {
  ChildSetup apart;
  apart.errorsApart = true;
  CapturedRun run =
      RunCapturedProcess(Child("out " + Hex("out 1\n") + " err " + Hex("err 1\n") + " out " +
                               Hex("out 2\n") + " spawn err " + Hex("err 2\n")),
                         kChunk, apart);
  EXPECT_TRUE(run.outcome.started);
  EXPECT_EQ(run.output, "out 1\nout 2\n");
  // What the program it started printed on the standard error it inherited
  // is kept too.
  EXPECT_EQ(run.errors, "err 1\nerr 2\n");
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  WIN32_FIND_DATAW found;
  HANDLE left = FindFirstFileW((std::wstring(temp) + L"korvane-errors-*").c_str(), &found);
  EXPECT_EQ(left, INVALID_HANDLE_VALUE) << Narrow(found.cFileName);
  if (left != INVALID_HANDLE_VALUE) FindClose(left);
}

TEST(RunCapturedProcess, ChildPrintingMegabytesNeverBlocks) {
  CapturedRun run = Capture("lines 100000");
  ASSERT_EQ(run.output.size(), 100000u * 60);
  std::vector<std::string> lines = korvane::SplitCapturedLines(run.output);
  ASSERT_EQ(lines.size(), 100000u);
  EXPECT_EQ(lines.front().substr(0, 14), "line 00000001 ");
  EXPECT_EQ(lines.back().substr(0, 14), "line 00100000 ");
}

TEST(RunCapturedProcess, DoubleByteCharacterAcrossAReadBoundaryStaysWhole) {
  // 保 is B1 A3 in code page 936; its first byte ends the first 2400-byte read.
  std::string printed = std::string(kChunk - 1, 'a') + "\xB1\xA3\r\n";
  CapturedRun run = Capture("out " + Hex(printed));
  EXPECT_EQ(run.output, printed);
  EXPECT_EQ(FromCodePage(run.output, 936), std::string(kChunk - 1, 'a') + "保\r\n");
}

TEST(RunCapturedProcess, ChildInheritsOnlyTheHandlesItIsGiven) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE event = CreateEventW(&inheritable, TRUE, TRUE, nullptr);
  ASSERT_NE(event, nullptr);
  char value[32];
  std::snprintf(value, sizeof value, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(event)));
  EXPECT_EQ(Capture(std::string("inherited ") + value).output, "no");
  CloseHandle(event);
}

TEST(RunCapturedProcess, StartsLongCommandLinesUnchanged) {
  std::string line = Child("cmdlen pad " + std::string(20000, 'p'));
  CapturedRun run = RunCapturedProcess(line, kChunk);
  EXPECT_EQ(run.output, std::to_string(Widen(line).size()));
}

// Both runs report exit codes and start failures the same way.
const std::function<korvane::RunOutcome(const std::string&)> kRuns[] = {
    [](const std::string& line) { return RunCapturedProcess(line, kChunk).outcome; },
    [](const std::string& line) { return RunAndWaitProcess(line, SW_HIDE); },
};

TEST(Runs, LastUntilEveryProgramOfTheRunHasEnded) {
  for (const auto& run : kRuns) {
    ULONGLONG begin = GetTickCount64();
    korvane::RunOutcome outcome =
        run(Child("out " + Hex("now\n") + " spawn sleep 1500 out " + Hex("late\n") + " exit 4"));
    EXPECT_GE(GetTickCount64() - begin, 1400u);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitCode, 0u);  // the child's, not what it started
  }
  // What the program it started printed on the pipe it shares is taken too.
  EXPECT_EQ(Capture("out " + Hex("now\n") + " spawn sleep 500 out " + Hex("late\n")).output,
            "now\nlate\n");
}

// Whether a process still holds the mutex of that name.
bool Held(const std::string& name) {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, Widen(name).c_str());
  if (mutex) CloseHandle(mutex);
  return mutex != nullptr;
}

// A window of the test's thread that takes Esc as the keyboard posts it.
HWND KeyWindow() {
  static HWND window = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KorvaneStopTest";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, windowClass.lpszClassName, L"stop", WS_OVERLAPPEDWINDOW, 10, 10, 200,
                           100, nullptr, nullptr, windowClass.hInstance, nullptr);
  }();
  return window;
}

TEST(Runs, EscEndsEveryProgramOfAHungRunAtOnce) {
  struct Case {
    const char* label;
    std::string steps;
  };
  const std::string mutex = "korvane-stop-test-" + std::to_string(GetCurrentProcessId());
  // Hung for half a minute: a run that Esc did not stop ends by itself, not
  // stopped, and the test says so rather than waiting for its time limit.
  const Case cases[] = {
      {"hung tool", "hold " + mutex + " sleep 30000"},
      {"hung grandchild", "out " + Hex("started\n") + " spawn hold " + mutex + " sleep 30000"},
  };
  for (const auto& run : kRuns) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      StopScope scope(KeyWindow());
      // Esc once the hung program runs, however long its start took.
      std::thread esc([&mutex] {
        for (int i = 0; i < 1000 && !Held(mutex); ++i) Sleep(20);
        PostMessageW(KeyWindow(), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
      });
      korvane::RunOutcome outcome = run(Child(c.steps));
      esc.join();
      EXPECT_TRUE(outcome.started);
      EXPECT_TRUE(outcome.stopped);
      // Every program of the run has gone by the time the run returns.
      EXPECT_FALSE(Held(mutex));
      EXPECT_EQ(korvane::FailureLine(outcome), "运行已被用户停止");
    }
  }
}

// The slot through which this program calls AssignProcessToJobObject.
extern "C" decltype(&AssignProcessToJobObject) __imp_AssignProcessToJobObject;

// While it lives, no process can be put into a job, as when a job of
// korvane's own allows no job inside it.
class RefusedJobs {
 public:
  RefusedJobs() : assign_(__imp_AssignProcessToJobObject) { Use(Refuse); }
  RefusedJobs(const RefusedJobs&) = delete;
  RefusedJobs& operator=(const RefusedJobs&) = delete;
  ~RefusedJobs() { Use(assign_); }

 private:
  static BOOL WINAPI Refuse(HANDLE, HANDLE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  static void Use(decltype(&AssignProcessToJobObject) assign) {
    DWORD protection = 0;
    VirtualProtect(&__imp_AssignProcessToJobObject, sizeof assign, PAGE_READWRITE, &protection);
    __imp_AssignProcessToJobObject = assign;
    VirtualProtect(&__imp_AssignProcessToJobObject, sizeof assign, protection, &protection);
  }

  decltype(&AssignProcessToJobObject) assign_;
};

// A run that no job can hold could not be stopped whole: it does not run,
// and says why.
TEST(Runs, AProgramNoJobCanHoldDoesNotRun) {
  const std::string mutex = "korvane-unheld-test-" + std::to_string(GetCurrentProcessId());
  RefusedJobs refused;
  for (const auto& run : kRuns) {
    korvane::RunOutcome outcome = run(Child("hold " + mutex + " sleep 2000"));
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(korvane::FailureLine(outcome),
              "命令无法启动：无法把程序放入作业对象：" + SystemErrorText(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(Held(mutex));  // it ran nothing
  }
}

// korvane started inside a job of someone else's (a launcher's, a
// terminal's): its runs still end whole. The test runs itself, filtered to
// the stop test above, in such a job.
TEST(Runs, StopWorksInsideAJobOfAnotherProgram) {
  if (GetEnvironmentVariableW(L"KORVANE_TEST_IN_JOB", nullptr, 0) > 0) GTEST_SKIP();
  struct Case {
    const char* label;
    DWORD limits;
  };
  const Case cases[] = {
      {"a job that lets children break away", JOB_OBJECT_LIMIT_BREAKAWAY_OK},
      {"a job that keeps its children", 0},
  };
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  SetEnvironmentVariableW(L"KORVANE_TEST_IN_JOB", L"1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = c.limits | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ASSERT_TRUE(
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits));
    std::wstring line =
        L"\"" + std::wstring(self) + L"\" --gtest_filter=Runs.EscEndsEveryProgramOfAHungRunAtOnce";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                               nullptr, nullptr, &startup, &info));
    ASSERT_TRUE(AssignProcessToJobObject(job, info.hProcess));
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(info.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(info.hProcess);
    CloseHandle(job);
  }
  SetEnvironmentVariableW(L"KORVANE_TEST_IN_JOB", nullptr);
}

TEST(Runs, StartFailuresGiveThePlatformsReason) {
  struct Case {
    const char* label;
    std::string line;
    ChildSetup setup;
    std::vector<DWORD> errors;  // what the platform may say
  };
  const Case cases[] = {
      {"a missing program",
       R"(C:\nowhere\zemblor -u deviceinfo)",
       {},
       {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}},
      {"a current folder that does not exist",
       Child("exit 0"),
       {TempFolder() + "no such folder", ""},
       {ERROR_DIRECTORY, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}},
  };
  const std::function<korvane::RunOutcome(const Case&)> runs[] = {
      [](const Case& c) { return RunCapturedProcess(c.line, kChunk, c.setup).outcome; },
      [](const Case& c) { return RunAndWaitProcess(c.line, SW_HIDE, c.setup); },
  };
  for (const auto& run : runs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      korvane::RunOutcome outcome = run(c);
      EXPECT_FALSE(outcome.started);
      std::vector<std::string> reasons;
      for (DWORD error : c.errors) reasons.push_back(SystemErrorText(error));
      EXPECT_NE(std::find(reasons.begin(), reasons.end(), outcome.startError), reasons.end())
          << outcome.startError;
      // Never the tool's own failure, whatever tool it was meant to start.
      EXPECT_EQ(korvane::FailureLine(outcome, {R"(C:\app\zemblor.exe)", "sim.zip"}),
                "命令无法启动：" + outcome.startError);
    }
  }
}

// A file that is there but that the system cannot start: every way to start
// it gives the system's reason, with the file's path where the reason names
// the program, and never as a missing program.
TEST(Runs, AProgramThatCannotStartGivesTheSystemsReasonWithItsPath) {
  const std::string notAProgram = TempFolder() + "no program.exe";
  const std::string held = TempFolder() + "held child.exe";
  std::ofstream(Widen(notAProgram).c_str(), std::ios::binary) << "print_child\r\n";
  ASSERT_TRUE(
      CopyFileW(Widen(TestFolder() + "print_child.exe").c_str(), Widen(held).c_str(), FALSE));
  HANDLE holder = CreateFileW(Widen(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  struct Case {
    const char* label;
    std::string program;
    std::string reason;
  };
  const Case cases[] = {
      {"a file that is no program", notAProgram,
       SystemErrorText(ERROR_BAD_EXE_FORMAT, {notAProgram})},
      {"a program held open without sharing", held, SystemErrorText(ERROR_SHARING_VIOLATION)},
  };
  const std::function<korvane::RunOutcome(const std::string&)> starts[] = {
      kRuns[0],
      kRuns[1],
      [](const std::string& line) { return CheckStart(line).value_or(korvane::RunOutcome{}); },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& start : starts) {
      korvane::RunOutcome outcome =
          start(korvane::QuoteArg(c.program, korvane::Route::Direct) + " exit 0");
      EXPECT_FALSE(outcome.started);
      EXPECT_EQ(outcome.startError, c.reason);
      EXPECT_EQ(outcome.startError.find('%'), std::string::npos);
    }
  }
  EXPECT_NE(cases[0].reason.find(notAProgram), std::string::npos) << cases[0].reason;
  CloseHandle(holder);
  DeleteFileW(Widen(notAProgram).c_str());
  DeleteFileW(Widen(held).c_str());
}

// Whether a program can start is found without running any of it, not even
// what the system's loader runs before its entry point; the program is gone
// when the answer comes.
TEST(CheckStart, RunsNothingOfAProgramThatCanStart) {
  const std::string marker = TempFolder() + "print_child.started";
  DeleteFileW(Widen(marker).c_str());
  SetEnvironmentVariableW(L"PRINT_CHILD_MARK", Widen(marker).c_str());
  std::optional<korvane::RunOutcome> failed = CheckStart(Child("exit 0"));
  EXPECT_FALSE(failed.has_value()) << failed->startError;
  EXPECT_EQ(GetFileAttributesW(Widen(marker).c_str()), INVALID_FILE_ATTRIBUTES);
  // What a run of it leaves.
  EXPECT_TRUE(RunAndWaitProcess(Child("exit 0"), SW_HIDE).started);
  EXPECT_NE(GetFileAttributesW(Widen(marker).c_str()), INVALID_FILE_ATTRIBUTES);
  SetEnvironmentVariableW(L"PRINT_CHILD_MARK", nullptr);
  DeleteFileW(Widen(marker).c_str());
}

TEST(Runs, PassExitCodesThrough) {
  for (const auto& run : kRuns) {
    for (std::uint32_t code : {0u, 3u, 0xC0000005u}) {
      SCOPED_TRACE(code);
      korvane::RunOutcome outcome = run(Child("exit " + std::to_string(code)));
      EXPECT_TRUE(outcome.started);
      EXPECT_EQ(outcome.exitCode, code);
    }
  }
}

TEST(Runs, RefuseCommandLinesTooLongToStart) {
  for (const auto& run : kRuns) {
    EXPECT_THROW(run(Child("pad " + std::string(32767, 'p'))), korvane::Error);
    EXPECT_THROW(run("cmd.exe /c " + Child("pad " + std::string(8200, 'p'))), korvane::Error);
  }
  // The limits are the platform's, not the 512 characters of a fixed buffer.
  EXPECT_EQ(RunAndWaitProcess(Child("pad " + std::string(9000, 'p') + " exit 7"), SW_HIDE).exitCode,
            7u);
}

class ScriptFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TempFolder() + Local("korvane 脚本 & 测试 ") + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(Widen(folder_).c_str(), nullptr)) << folder_;
  }
  void TearDown() override {
    for (const char* name : {"\\run.bat", "\\ran.txt"}) DeleteFileW(Widen(folder_ + name).c_str());
    RemoveDirectoryW(Widen(folder_).c_str());
  }

  // Writes the script's lines, whose arguments are written for batch
  // scripts, as a batch file in the code page the interpreter reads it in
  // (the OEM one), as korvane writes its scripts.
  std::string WriteScript(const std::vector<std::string>& lines) {
    std::string path = folder_ + "\\run.bat";
    std::ofstream file(Widen(path).c_str(), std::ios::binary);
    for (const auto& line : lines) file << ToCodePage(line, CP_OEMCP) << "\r\n";
    return path;
  }

  std::string folder_;
};

TEST_F(ScriptFolder, RunsAScriptInAFolderWithBlanksAndAmpersand) {
  std::string ran = folder_ + "\\ran.txt";
  std::string script = WriteScript({
      "@echo off",
      Child("out " + Hex("ok")) + " >" + korvane::QuoteArg(ran, korvane::Route::Batch),
      Child("exit 7"),
  });
  for (const auto& run : kRuns) {
    DeleteFileW(Widen(ran).c_str());
    korvane::RunOutcome outcome = run(korvane::ScriptCommandLine(script));
    EXPECT_TRUE(outcome.started) << outcome.startError;
    EXPECT_EQ(outcome.exitCode, 7u);  // the script's last program's
    std::ifstream file(Widen(ran).c_str(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "ok");
  }
  // A script is run by the interpreter korvane names, never handed to the
  // platform to find one.
  for (const auto& run : kRuns)
    EXPECT_THROW(run(korvane::QuoteArg(script, korvane::Route::Direct)), korvane::Error);
}

TEST_F(ScriptFolder, ScriptShowsOnlyWhatItsProgramsPrint) {
  std::string script = WriteScript({Child("out " + Hex("from the program\r\n")), "rem nothing"});
  CapturedRun run = RunCapturedProcess(korvane::ScriptCommandLine(script), kChunk);
  EXPECT_EQ(run.output, "from the program\r\n");
}

// A window that counts what reaches it.
struct Counts {
  std::atomic<int> paint{0}, timer{0}, posted{0}, sent{0};
  HCURSOR cursorWhilePainting = nullptr;
};
Counts counts;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      ++counts.paint;
      counts.cursorWhilePainting = GetCursor();
      return 0;
    }
    case WM_TIMER:
      ++counts.timer;
      return 0;
    case WM_APP:
      ++counts.posted;
      return 0;
    case WM_APP + 1:
      ++counts.sent;
      return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

void PumpFor(DWORD ms) {
  ULONGLONG end = GetTickCount64() + ms;
  MSG msg;
  while (GetTickCount64() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
}

TEST(Runs, WaitRepaintsButTakesNoTimerPostedOrInputMessage) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = CountingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KorvaneRunWaitTest";
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"wait", WS_OVERLAPPEDWINDOW, 10, 10,
                                200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWNOACTIVATE);

  for (const auto& run : kRuns) {
    PumpFor(200);
    counts.paint = counts.timer = counts.posted = counts.sent = 0;
    counts.cursorWhilePainting = nullptr;
    HCURSOR before = GetCursor();
    SetTimer(window, 1, 1, nullptr);
    PostMessageW(window, WM_APP, 0, 0);
    InvalidateRect(window, nullptr, TRUE);
    Sleep(20);  // the timer is due before the run starts
    std::thread sender([window] {
      Sleep(100);
      DWORD_PTR result;
      SendMessageTimeoutW(window, WM_APP + 1, 0, 0, SMTO_BLOCK, 5000, &result);
    });

    korvane::RunOutcome outcome = run(Child("sleep 400"));
    sender.join();
    EXPECT_TRUE(outcome.started);
    EXPECT_GE(counts.paint, 1);
    EXPECT_EQ(counts.cursorWhilePainting, LoadCursorW(nullptr, IDC_WAIT));
    EXPECT_EQ(counts.sent, 1);
    EXPECT_EQ(counts.timer, 0);
    EXPECT_EQ(counts.posted, 0);
    EXPECT_EQ(GetCursor(), before);

    PumpFor(100);  // what the wait left queued comes now
    EXPECT_GE(counts.timer, 1);
    EXPECT_EQ(counts.posted, 1);
    KillTimer(window, 1);
  }
  DestroyWindow(window);
}

// A folder of the test's own that is made the process's current folder, as
// a file dialog leaves it, with programs planted in it.
class PlantedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCurrentDirectoryW(MAX_PATH, previous_);
    folder_ = TempFolder() + "planted " + std::to_string(GetCurrentProcessId()) + "\\";
    ASSERT_TRUE(CreateDirectoryW(Widen(folder_).c_str(), nullptr)) << folder_;
    for (const char* name : {"cmd.exe", "java.exe", "zemblor.exe", "print_child.exe"}) {
      ASSERT_TRUE(CopyFileW(Widen(TestFolder() + "argv_recorder.exe").c_str(),
                            Widen(folder_ + name).c_str(), FALSE));
    }
    SetEnvironmentVariableW(L"ARGV_RECORD", Widen(folder_ + "marker.txt").c_str());
    ASSERT_TRUE(SetCurrentDirectoryW(Widen(folder_).c_str()));
  }
  void TearDown() override {
    SetCurrentDirectoryW(previous_);
    SetEnvironmentVariableW(L"ARGV_RECORD", nullptr);
    for (const char* name :
         {"cmd.exe", "java.exe", "zemblor.exe", "print_child.exe", "marker.txt", "run.bat"})
      DeleteFileW(Widen(folder_ + name).c_str());
    RemoveDirectoryW(Widen(folder_).c_str());
  }
  bool Marked() const {
    return GetFileAttributesW(Widen(folder_ + "marker.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::string folder_;  // ends with a backslash

 private:
  wchar_t previous_[MAX_PATH] = {};
};

TEST_F(PlantedFolder, NothingInTheCurrentFolderRunsInPlaceOfAProgram) {
  std::string script = folder_ + "run.bat";
  std::ofstream(Widen(script).c_str(), std::ios::binary) << "exit /b 6\r\n";
  struct Case {
    std::string line;
    std::uint32_t exitCode;  // of the real program; none when refused
    bool refused;
  };
  const Case cases[] = {
      {"cmd.exe /c exit 5", 5, false},
      {"CMD /c exit 5", 5, false},
      {korvane::ScriptCommandLine(script), 6, false},
      {"zemblor -u dir", 0, true},
      {"java.exe -version", 0, true},
      {"print_child exit 3", 0, true},
      {Child("exit 3"), 3, false},
  };
  for (const auto& run : kRuns) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      if (c.refused) {
        EXPECT_THROW(run(c.line), korvane::Error);
      } else {
        korvane::RunOutcome outcome = run(c.line);
        EXPECT_TRUE(outcome.started) << outcome.startError;
        EXPECT_EQ(outcome.exitCode, c.exitCode);
      }
      EXPECT_FALSE(Marked());
    }
  }
}

TEST_F(PlantedFolder, ChildrenStartWhereTheCallerSaysWithTheTailAtTheEndOfPath) {
  wchar_t path[32768];
  DWORD n = GetEnvironmentVariableW(L"PATH", path, 32768);
  std::string own = Narrow({path, n});
  std::string tail = folder_ + "jre 运行\\bin";
  std::string app = TestFolder();
  struct Case {
    const char* label;
    ChildSetup setup;
    std::string folder, path;
  };
  const Case cases[] = {
      {"no setup: the program's folder, PATH unchanged", {}, app.substr(0, app.size() - 1), own},
      {"a folder and a tail",
       {folder_ + "起点 start", tail},
       folder_ + "起点 start",
       own + ";" + tail},
  };
  ASSERT_TRUE(CreateDirectoryW(Widen(folder_ + "起点 start").c_str(), nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CapturedRun run = RunCapturedProcess(Child("cwd env PATH"), kChunk, c.setup);
    EXPECT_EQ(korvane::SplitCapturedLines(run.output),
              (std::vector<std::string>{c.folder, c.path}));
  }
  // korvane's own PATH stays as it was.
  EXPECT_EQ(Narrow({path, GetEnvironmentVariableW(L"PATH", path, 32768)}), own);
  RemoveDirectoryW(Widen(folder_ + "起点 start").c_str());
}

TEST(RunCapturedProcess, SinkGetsTheOutputWhileTheChildStillRuns) {
  std::vector<std::string> handed;
  CapturedRun run = RunCapturedProcess(
      Child("out " + Hex("first\r\n") + " sleep 1500 out " + Hex("second\r\n") + " lines 3000"),
      kChunk, {}, [&](std::string_view bytes) { handed.emplace_back(bytes); });
  EXPECT_EQ(run.output, "");
  ASSERT_GE(handed.size(), 2u);
  // What came before the pause was handed over before the rest was printed.
  EXPECT_EQ(handed[0], "first\r\n");
  std::string rest;
  for (size_t i = 1; i < handed.size(); ++i) rest += handed[i];
  EXPECT_EQ(rest.substr(0, 8), "second\r\n");
  EXPECT_EQ(korvane::SplitCapturedLines(rest).size(), 3001u);
}

TEST(Runs, WaitDropsPressesAndKeepsReleases) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KorvaneReleaseTest";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"release", WS_OVERLAPPEDWINDOW, 10,
                                10, 200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  const UINT presses[] = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,  WM_MBUTTONDOWN,
                          WM_XBUTTONDOWN, WM_MOUSEWHEEL,    WM_KEYDOWN,      WM_SYSKEYDOWN,
                          WM_CHAR,        WM_SYSCHAR,       WM_NCLBUTTONDOWN};
  const UINT releases[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP,  WM_XBUTTONUP,
                           WM_KEYUP,     WM_SYSKEYUP,  WM_NCLBUTTONUP};
  for (const auto& run : kRuns) {
    for (size_t i = 0; i < std::size(presses); ++i) {
      PostMessageW(window, presses[i], 0, 0);
      if (i < std::size(releases)) PostMessageW(window, releases[i], 0, 0);
    }
    {
      // The releases left queued do not keep the wait waking: it wakes a
      // few times over the child's run, where a wait that took them for
      // news would wake again and again until the child ended.
      CountedWaits waits;
      run(Child("sleep 600"));
      EXPECT_LT(waits.Count(), 20);
    }
    std::vector<UINT> left;
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
      if (msg.message != WM_PAINT) left.push_back(msg.message);
    EXPECT_EQ(left, std::vector<UINT>(std::begin(releases), std::end(releases)));
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace kwin
