// A run that hangs is stopped by Esc or by closing the window, and nothing
// of it is left running: not the tool, not what the tool started.

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AppFixture.h"
#include "FormAccess.h"
#include "Files.h"
#include "import_slot.h"
#include "korvane/run_report.h"
#include "kwin/handle.h"
#include "kwin/text.h"
#include "system_text.h"

// The slot through which this program calls AssignProcessToJobObject.
extern "C" decltype(&AssignProcessToJobObject) __imp_AssignProcessToJobObject;

namespace korvane::testing {
namespace {

// The line a stopped run ends with.
const std::string kStoppedLine = "运行已被用户停止";
// How long a wait for what should come at once may take before the test
// calls it missing: long, so that only a fault reaches it.
const DWORD kLongWait = 30000;

// While it lives, every child is put into its run's job the given time
// after it was asked for, as when the system takes the processor from
// korvane right after the child's start: a child that runs by then may
// start programs of its own outside the job.
class LateJobAssignment {
 public:
  explicit LateJobAssignment(DWORD delay) {
    delay_ = delay;
    assign_ = ReplaceImport(__imp_AssignProcessToJobObject, &Late);
  }
  LateJobAssignment(const LateJobAssignment&) = delete;
  LateJobAssignment& operator=(const LateJobAssignment&) = delete;
  ~LateJobAssignment() { ReplaceImport(__imp_AssignProcessToJobObject, assign_); }

  static void Delay(DWORD delay) { delay_ = delay; }

 private:
  static BOOL WINAPI Late(HANDLE job, HANDLE process) {
    Sleep(delay_);
    return assign_(job, process);
  }

  static inline decltype(&AssignProcessToJobObject) assign_ = nullptr;
  static inline std::atomic<DWORD> delay_{0};
};

// The processes that run the program file.
std::vector<DWORD> ProcessesOf(const std::string& program) {
  // The system names a process's program by its long path.
  std::wstring path = kwin::Widen(program);
  wchar_t longPath[MAX_PATH];
  DWORD length = GetLongPathNameW(path.c_str(), longPath, MAX_PATH);
  if (length > 0 && length < MAX_PATH) path.assign(longPath, length);
  std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "no list of processes: " << GetLastError();
    return found;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, name.c_str()) != 0) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    wchar_t image[MAX_PATH];
    DWORD n = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, image, &n) && lstrcmpiW(image, path.c_str()) == 0)
      found.push_back(entry.th32ProcessID);
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

class Stop : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    mutex_ = "korvane-hung-tool-" + std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HOLD", kwin::Widen(mutex_).c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HANG", nullptr);
    SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HOLD", nullptr);
    SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_RELEASE", nullptr);
    AppFixture::TearDown();
  }
  // The tool from now on: "tool" never ends, "child" starts a program that
  // never ends.
  static void Hang(const wchar_t* how) { SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HANG", how); }
  // Whether a process of a hung run still runs.
  bool Held() const {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kwin::Widen(mutex_).c_str());
    if (mutex) CloseHandle(mutex);
    return mutex != nullptr;
  }
  // Whether the hung program has started.
  bool WaitUntilHeld() const {
    for (int i = 0; i < 200 && !Held(); ++i) Sleep(50);
    return Held();
  }
  static std::wstring Caption(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
  }
  // Runs the handler while `act` is done from another thread once the hung
  // program runs; true when the handler came back.
  bool RunWhile(void (TForm1::*handler)(), const std::function<void()>& act) {
    bool acted = false;
    std::thread other([&] {
      if (!WaitUntilHeld()) return;
      Sleep(200);
      act();
      acted = true;
    });
    form->Dispatch(handler);
    other.join();
    return acted;
  }
  // Posts Esc where a user's key would go: to the window that has the focus
  // of the window's thread now (one that is gone meanwhile is asked again),
  // or to `window` when it is given.
  void PostEsc(HWND window = nullptr) const {
    for (int tries = 0; tries < 100; ++tries) {
      GUITHREADINFO focus{};
      focus.cbSize = sizeof focus;
      HWND target = window;
      if (!target && GetGUIThreadInfo(thread_, &focus)) target = focus.hwndFocus;
      if (target && PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001)) return;
      Sleep(1);
    }
    ADD_FAILURE() << "nowhere to post Esc";
  }
  // Puts the focus on the control, in the shown and active main window.
  void Focus(HWND control) const {
    ShowWindow(form->Handle, SW_SHOW);
    SetForegroundWindow(form->Handle);
    SetFocus(control);
  }
  // Lines of a tool's long output, ended by CR LF.
  static std::string LongOutput(int lines) {
    std::string output;
    for (int i = 1; i <= lines; ++i)
      output += "line " + std::to_string(i) + " of a long output of the tool\r\n";
    return output;
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // A window in place of one that closed.
  void NewForm() {
    form = std::make_unique<TForm1>(app);
    form->Ask = [this](const std::string& text, const std::string& caption, UINT flags) {
      asked.push_back({text, caption, flags});
      return answer;
    };
    form->Create();
  }
  // The tool from now on starts a program that never ends at its very first
  // step.
  void UseEagerTool() const {
    ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "eager_tool.exe").c_str(),
                          kwin::Widen(app + "zemblor.exe").c_str(), FALSE));
  }
  // Whether a process of the runs is still there two seconds after they
  // were stopped; those left are ended.
  bool LeftRunning() const {
    std::string tool = app + "zemblor.exe";
    for (int i = 0; i < 40; ++i) {
      if (!Held() && ProcessesOf(tool).empty()) return false;
      Sleep(50);
    }
    for (DWORD id : ProcessesOf(tool)) {
      if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
      }
    }
    return true;
  }

  std::string mutex_;
  DWORD thread_ = GetCurrentThreadId();
};

INSTANTIATE_TEST_SUITE_P(AppFolder, Stop, ::testing::Values("korvane"));

TEST_P(Stop, EscStopsCapturedAndScriptRunsAndLeavesNothingOfThem) {
  struct Case {
    const char* label;
    const wchar_t* hang;
    void (TForm1::*handler)();
    const char* completion;  // what a run that ended would have added
  };
  const Case cases[] = {
      {"captured, hung tool", L"tool", &TForm1::Button12Click, nullptr},
      {"captured, hung child", L"child", &TForm1::Button12Click, nullptr},
      {"script, hung tool", L"tool", &TForm1::Button3Click, "WIPE完成"},
      {"script, hung child", L"child", &TForm1::Button9Click, "删除完成！"},
  };
  form->advstringgrid1.SetRowCount(2);
  form->advstringgrid1.SetCell(1, 1, "m1");
  form->advstringgrid1.AddCheckBox(0, 1, true);
  form->advstringgrid1.SetFixedCols(0);
  // The tool prints a long output before it hangs; Esc comes where the
  // user's focus is: here the status pane.
  SetOutput(LongOutput(20000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Hang(c.hang);
    std::wstring title;
    HWND window = form->Handle;
    Focus(form->RichEdit1.Handle);
    ASSERT_TRUE(RunWhile(c.handler, [&] {
      title = Caption(window);
      PostEsc();
    }));
    // Nothing of the run is left once the handler has come back.
    EXPECT_FALSE(Held());
    EXPECT_NE(title.find(L"正在运行"), std::wstring::npos);
    EXPECT_NE(title.find(L"Esc"), std::wstring::npos);
    EXPECT_EQ(Caption(window), L"Korvane");
    std::vector<std::string> lines = form->RichEdit1.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kStoppedLine);
    if (c.completion) {
      EXPECT_EQ(std::find(lines.begin(), lines.end(), c.completion), lines.end());
    }
    EXPECT_FALSE(Exists(app + "tempaw.bat") || Exists(app + "temps.bat"));
  }
}

// How late korvane is made to put a child into its job, in ms: from at once
// to later than a program of the child's can start.
constexpr DWORD kJobDelays[] = {0, 100, 200, 400, 800};

// A tool may start a program at its very first step. Whenever korvane gets
// to put the tool into the run's job, what the tool started is in it, and
// Esc ends it with the run.
TEST_P(Stop, EscEndsWhatAToolStartedAtItsFirstStep) {
  UseEagerTool();
  LateJobAssignment late(0);
  ShowWindow(form->Handle, SW_SHOW);
  HWND pane = form->RichEdit1.Handle;
  std::vector<DWORD> leftAfter;  // the delays after which something was left
  for (DWORD delay : kJobDelays) {
    for (int run = 0; run < 2; ++run) {
      late.Delay(delay);
      ASSERT_TRUE(RunWhile(&TForm1::Button12Click,
                           [&] { PostMessageW(pane, WM_KEYDOWN, VK_ESCAPE, 0x00010001); }))
          << "the tool's program never ran, put into the job " << delay << " ms late";
      if (LeftRunning()) leftAfter.push_back(delay);
    }
  }
  EXPECT_TRUE(leftAfter.empty()) << leftAfter.size() << " of " << 2 * std::size(kJobDelays)
                                 << " runs left a program running, put into the job after "
                                 << ::testing::PrintToString(leftAfter) << " ms";
}

// The host of the test below, started by it: korvane's window over the
// folder it names, whose tool never ends, until the test ends this process
// or closes the window.
TEST(StopHost, ShowsAWindowWhoseRunGoesOn) {
  wchar_t folder[MAX_PATH], delay[16] = L"";
  DWORD n = GetEnvironmentVariableW(L"KORVANE_TEST_HOST_APP", folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH)
    GTEST_SKIP() << "KorvanesEndEndsWhatAToolStartedAtItsFirstStep runs it";
  GetEnvironmentVariableW(L"KORVANE_TEST_HOST_DELAY", delay, 16);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  LateJobAssignment late(std::wcstoul(delay, nullptr, 10));
  TForm1 form(kwin::Narrow(std::wstring_view(folder, n)));
  form.Create();
  ShowWindow(form.Handle, SW_SHOW);
  form.Dispatch(&TForm1::Button12Click);
  // Closed, the window goes from the message loop.
  MSG msg;
  while (form.Handle && GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  CoUninitialize();
}

// However korvane ends, what a tool started at its first step ends with it,
// whenever korvane got to put the tool into the run's job. The window is
// hosted by this test program, started once more.
TEST_P(Stop, KorvanesEndEndsWhatAToolStartedAtItsFirstStep) {
  UseEagerTool();
  struct Case {
    const char* label;
    bool force;
  };
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  kwin::Handle quiet(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                                 nullptr));
  ASSERT_TRUE(quiet);
  for (const Case& c : {Case{"closed", false}, Case{"ended by force", true}}) {
    SCOPED_TRACE(c.label);
    std::vector<DWORD> leftAfter;
    for (DWORD delay : kJobDelays) {
      SetEnvironmentVariableW(L"KORVANE_TEST_HOST_APP", kwin::Widen(app).c_str());
      SetEnvironmentVariableW(L"KORVANE_TEST_HOST_DELAY", std::to_wstring(delay).c_str());
      std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=StopHost.*";
      // What the host prints is no news to this test.
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = startup.hStdOutput = startup.hStdError = quiet.get();
      PROCESS_INFORMATION host{};
      BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                    nullptr, &startup, &host);
      SetEnvironmentVariableW(L"KORVANE_TEST_HOST_APP", nullptr);
      SetEnvironmentVariableW(L"KORVANE_TEST_HOST_DELAY", nullptr);
      ASSERT_TRUE(started);
      CloseHandle(host.hThread);
      EXPECT_TRUE(WaitUntilHeld())
          << "the tool's program never ran, put into the job " << delay << " ms late";
      if (c.force) {
        TerminateProcess(host.hProcess, 3);
      } else {
        PostMessageW(WaitForWindowOf(host.dwProcessId, L"TForm1"), WM_CLOSE, 0, 0);
      }
      EXPECT_EQ(WaitForSingleObject(host.hProcess, 20000), WAIT_OBJECT_0);
      TerminateProcess(host.hProcess, 4);
      CloseHandle(host.hProcess);
      if (LeftRunning()) leftAfter.push_back(delay);
    }
    EXPECT_TRUE(leftAfter.empty()) << leftAfter.size() << " of " << std::size(kJobDelays)
                                   << " ends left a program running, put into the job after "
                                   << ::testing::PrintToString(leftAfter) << " ms";
  }
}

// Esc stops a run while its output flows, whichever of the window's parts
// takes the key: the status pane or the grid where the focus is, the pane by
// the handle a caller took before the run, or the main window itself. The
// pane keeps few lines here, so that it drops its old ones, with a new
// control, all the time, as a million-line run makes it do.
TEST_P(Stop, EscStopsARunWhileItsOutputFlowsWhereverItIsPosted) {
  struct Case {
    const char* where;
    HWND focus;
    HWND postedTo;  // null: where the focus is
  };
  const Case cases[] = {
      {"the status pane", form->RichEdit1.Handle, nullptr},
      {"the status pane, by its handle from before the run", form->RichEdit1.Handle,
       form->RichEdit1.Handle},
      {"the grid", form->advstringgrid1.Handle, nullptr},
      {"the main window", form->advstringgrid1.Handle, form->Handle},
  };
  const int kLines = 100000;
  SetOutput(LongOutput(kLines));
  Hang(L"tool");
  form->RichEdit1.MaxLines = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Focus(c.focus);
    size_t runs = Runs().size();
    std::atomic<bool> returned{false};
    bool stoppedByTheFirst = true;
    std::thread esc([&] {
      // Once the tool has started and its output flows into the pane.
      for (int i = 0; i < 400 && Runs().size() == runs; ++i) Sleep(25);
      Sleep(300);
      PostEsc(c.postedTo);
      for (int i = 0; i < 200 && !returned; ++i) Sleep(50);
      if (returned) return;
      // The Esc was lost: one to the main window ends the test.
      stoppedByTheFirst = false;
      PostEsc(form->Handle);
    });
    form->Dispatch(&TForm1::Button12Click);
    returned = true;
    esc.join();
    EXPECT_TRUE(stoppedByTheFirst) << "the Esc was lost";
    EXPECT_FALSE(Held());
    std::vector<std::string> lines = form->RichEdit1.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kStoppedLine);
  }
}

// The wheel scrolls the status pane while a run's output flows into it,
// and the view stays where the wheel put it as more lines come; a click
// during the run still starts nothing (BusyInput).
TEST_P(Stop, TheWheelScrollsThePaneWhileOutputFlows) {
  SetOutput(LongOutput(50000));
  Hang(L"tool");
  HWND pane = form->RichEdit1.Handle;
  Focus(pane);
  size_t runs = Runs().size();
  LRESULT before = -1, after = -1, lines = -1;
  std::thread wheel([&] {
    // Once the tool has started and its output flows into the pane.
    for (int i = 0; i < 400 && Runs().size() == runs; ++i) Sleep(25);
    Sleep(300);
    before = SendMessageW(pane, EM_GETFIRSTVISIBLELINE, 0, 0);
    for (int notch = 0; notch < 10; ++notch)
      PostMessageW(pane, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(100, 100));
    // The rest of the output, then the tool waits.
    Sleep(2000);
    after = SendMessageW(pane, EM_GETFIRSTVISIBLELINE, 0, 0);
    lines = SendMessageW(pane, EM_GETLINECOUNT, 0, 0);
    PostEsc(pane);
  });
  form->Dispatch(&TForm1::Button12Click);
  wheel.join();
  ASSERT_GT(before, 0) << "the output did not flow";
  // Output goes on between the reading before the wheel and the wheel's
  // notches, so the view is judged by where it is at the end: well above
  // the last line, where the wheel left it, not following the output.
  EXPECT_LT(after + 100, lines) << "the wheel did not scroll the pane";
  EXPECT_GT(lines, before + 1000) << "the output had ended before the wheel";
  EXPECT_EQ(form->RichEdit1.Lines().back(), kStoppedLine);
}

// Ctrl+A and Ctrl+C typed into the status pane while a run waits select
// and copy what it shows: they start nothing, as the wheel does not.
TEST_P(Stop, CtrlAAndCtrlCCopyThePaneDuringARun) {
  SetOutput(LongOutput(2000));
  Hang(L"tool");
  HWND pane = form->RichEdit1.Handle;
  Focus(pane);
  DWORD sequence = GetClipboardSequenceNumber();
  bool copied = false;
  ASSERT_TRUE(RunWhile(&TForm1::Button12Click, [&] {
    std::vector<INPUT> inputs;
    auto key = [&](WORD vk, DWORD flags) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = vk;
      input.ki.dwFlags = flags;
      inputs.push_back(input);
    };
    key(VK_CONTROL, 0);
    key('A', 0);
    key('A', KEYEVENTF_KEYUP);
    key('C', 0);
    key('C', KEYEVENTF_KEYUP);
    key(VK_CONTROL, KEYEVENTF_KEYUP);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    for (int i = 0; i < 500 && !copied; ++i) {
      copied = GetClipboardSequenceNumber() != sequence;
      Sleep(10);
    }
    PostEsc(pane);
  }));
  ASSERT_TRUE(copied) << "nothing was copied during the run";
  std::optional<std::wstring> clipboard = ClipboardText();
  ASSERT_TRUE(clipboard.has_value());
  std::string text = kwin::Narrow(*clipboard);
  EXPECT_NE(text.find("line 1 of a long output of the tool\r\n"), std::string::npos);
  EXPECT_NE(text.find("line 2000 of a long output of the tool"), std::string::npos);
}

TEST_P(Stop, AStoppedReadKeepsGridAndSaysTheListIsTheLastRead) {
  form->advstringgrid1.SetRowCount(2);
  form->advstringgrid1.SetCell(1, 1, "kept");
  form->Label20.SetText("模块:1");
  Hang(L"tool");
  SetOutput("a listing that is not taken\r\n");
  Focus(form->advstringgrid1.Handle);
  ASSERT_TRUE(RunWhile(&TForm1::Button7Click, [&] { PostEsc(); }));
  EXPECT_FALSE(Held());
  EXPECT_EQ(form->advstringgrid1.Cells(1, 1), "kept");
  EXPECT_EQ(form->Label20.Text(), "模块:1（上次读取）");
  EXPECT_EQ(form->RichEdit1.Lines().back(), kStoppedLine);
}

TEST_P(Stop, AStoppedSaveOrInstallNamesTheFilesItMayHaveLeftIncomplete) {
  std::string folder = app + "saved";
  form->Edit7.SetText(folder);
  TForm1Access::SetInstallFolder(*form, app + "cods");
  form->advstringgrid1.SetRowCount(4);
  for (int row = 1; row <= 3; ++row) {
    form->advstringgrid1.SetCell(1, row, std::string(1, static_cast<char>('a' + row - 1)));
    form->advstringgrid1.AddCheckBox(0, row, row != 3);
  }
  form->advstringgrid1.SetFixedCols(0);
  struct Case {
    const char* label;
    void (TForm1::*handler)();
    std::string printed;  // before the tool hangs
    std::string left;
  };
  const Case cases[] = {
      {"save", &TForm1::Button10Click, "Saved A.cod (1 KiB)\r\n",
       "可能不完整的文件：" + folder + "\\b.cod"},
      {"install", &TForm1::Button11Click,
       "Loaded module a 1.0 (1 KiB) from " + app + "cods\\a.cod\r\n",
       "可能没有装好的模块文件：" + app + "cods\\b.cod"},
  };
  Hang(L"tool");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetOutput(kwin::ToCodePage(c.printed, CP_OEMCP));  // as the tool prints
    Focus(form->RichEdit1.Handle);
    ASSERT_TRUE(RunWhile(c.handler, [&] {
      Sleep(300);  // what the tool printed is in the pane
      PostEsc();
    }));
    std::vector<std::string> lines = form->RichEdit1.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{std::string(kStoppedLine), c.left}));
  }
}

TEST_P(Stop, ClosingTheWindowDuringARunStopsItThenCloses) {
  struct Case {
    const char* label;
    void (TForm1::*handler)();
    std::function<void(HWND)> close;
    const char* question;  // asked first when the tool may write to the handheld
  };
  const Case cases[] = {
      {"posted WM_CLOSE", &TForm1::Button12Click,
       [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }, nullptr},
      {"sent SC_CLOSE", &TForm1::Button6Click,
       [](HWND window) {
         DWORD_PTR result;
         SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_NORMAL, 10000, &result);
       },
       "正在运行“开启信号”，停止并退出吗？"},
      {"the close button", &TForm1::Button12Click,
       [](HWND window) { PostMessageW(window, WM_NCLBUTTONDOWN, HTCLOSE, 0); }, nullptr},
      {"Alt+F4 through real input", &TForm1::Button12Click,
       [](HWND) {
         INPUT keys[4] = {};
         const WORD order[4] = {VK_MENU, VK_F4, VK_F4, VK_MENU};
         for (int i = 0; i < 4; ++i) {
           keys[i].type = INPUT_KEYBOARD;
           keys[i].ki.wVk = order[i];
           keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
         }
         SendInput(4, keys, sizeof(INPUT));
       },
       nullptr},
      {"the end of the session", &TForm1::Button12Click,
       [](HWND window) {
         DWORD_PTR result;
         SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &result);
         SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 10000, &result);
       },
       nullptr},
  };
  Hang(L"child");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (!form) NewForm();
    asked.clear();
    HWND window = form->Handle;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    ASSERT_TRUE(RunWhile(c.handler, [&] { c.close(window); }));
    EXPECT_FALSE(Held());
    // The window outlived the handler and goes from the message loop.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(form->RichEdit1.Lines().back(), kStoppedLine);
    Pump();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(form->Handle, nullptr);
    if (c.question) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].text, c.question);
    } else {
      EXPECT_TRUE(asked.empty());
    }
    form.reset();
  }
}

// A close that comes while a handler asks its question waits for the
// handler's end; the run that the handler then starts ends at once, and the
// window closes.
TEST_P(Stop, ARunStartedAfterACloseEndsAtOnceAndTheWindowCloses) {
  struct Case {
    const char* label;
    void (TForm1::*handler)();
    const char* completion;  // what a run that ended would have added
    std::function<void(HWND)> close;
  };
  const Case cases[] = {
      {"delete, WM_CLOSE", &TForm1::Button9Click, "删除完成！",
       [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }},
      {"wipe, the taskbar's close", &TForm1::Button3Click, "WIPE完成",
       [](HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"delete, the end of the session", &TForm1::Button9Click, "删除完成！",
       [](HWND window) {
         SendMessageW(window, WM_QUERYENDSESSION, 0, 0);
         SendMessageW(window, WM_ENDSESSION, TRUE, 0);
       }},
  };
  Hang(L"tool");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (!form) NewForm();
    form->advstringgrid1.SetRowCount(2);
    form->advstringgrid1.SetCell(1, 1, "m1");
    form->advstringgrid1.AddCheckBox(0, 1, true);
    form->advstringgrid1.SetFixedCols(0);
    HWND window = form->Handle;
    HWND pane = form->RichEdit1.Handle;
    asked.clear();
    form->Ask = [&](const std::string& text, const std::string& caption, UINT flags) {
      asked.push_back({text, caption, flags});
      // The question's own message loop takes the close.
      c.close(window);
      Pump();
      return IDOK;
    };
    // A run that goes on is stopped, long after the close should have
    // stopped it, so that the test does not hang with it: only the close
    // may have stopped it.
    std::atomic<bool> watchdogStopped{false};
    kwin::Handle ended(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread watchdog([&] {
      if (WaitForSingleObject(ended.get(), kLongWait) != WAIT_TIMEOUT) return;
      watchdogStopped = true;
      PostMessageW(pane, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    });
    form->Dispatch(c.handler);
    SetEvent(ended.get());
    watchdog.join();
    ASSERT_FALSE(asked.empty()) << "the handler asked nothing";
    EXPECT_FALSE(watchdogStopped) << "the close did not stop the run; Esc did, long after";
    EXPECT_FALSE(LeftRunning());
    std::vector<std::string> lines = form->RichEdit1.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kStoppedLine);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), c.completion), lines.end());
    // The window outlived the handler and goes from the message loop.
    EXPECT_TRUE(IsWindow(window));
    Pump();
    EXPECT_FALSE(IsWindow(window));
    form.reset();
  }
}

// The tool is let end by itself once the refusal has been handled: a run
// that the refusal stopped all the same ends stopped, before the tool is
// let go.
TEST_P(Stop, ARefusedQuestionKeepsTheRunGoing) {
  Hang(L"tool");
  std::wstring releaseName = kwin::Widen(mutex_) + L"-release";
  kwin::Handle release(CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_RELEASE", releaseName.c_str());
  kwin::Handle questionAsked(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  form->Ask = [&](const std::string& text, const std::string& caption, UINT flags) {
    asked.push_back({text, caption, flags});
    SetEvent(questionAsked.get());
    return IDCANCEL;
  };
  HWND window = form->Handle;
  ASSERT_TRUE(RunWhile(&TForm1::Button4Click, [&] {
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(questionAsked.get(), kLongWait) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the close asked nothing";
      PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
      return;
    }
    // Answered once the window's thread has come back from the close.
    SendMessageW(window, WM_NULL, 0, 0);
    SetEvent(release.get());
  }));
  Pump();
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(Held());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "正在运行“同步时间”，停止并退出吗？");
  std::vector<std::string> lines = form->RichEdit1.Lines();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), kStoppedLine), lines.end());
}

// The session's end is only asked about first, and may be cancelled: during
// a run that may write to the handheld, korvane has the system wait, asks
// nothing and goes on. A cancelled end leaves the run to end by itself; an
// end that comes stops it, and the window closes as at a close.
TEST_P(Stop, OnlyTheEndOfTheSessionStopsARunThatMayWrite) {
  Hang(L"tool");
  std::wstring releaseName = kwin::Widen(mutex_) + L"-release";
  kwin::Handle release(CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_RELEASE", releaseName.c_str());
  for (BOOL ends : {FALSE, TRUE}) {
    SCOPED_TRACE(ends ? "the session ends" : "the end is cancelled");
    ResetEvent(release.get());
    if (!form) NewForm();
    asked.clear();
    HWND window = form->Handle;
    DWORD_PTR query = 2;
    bool heldAfterQuery = false, heldAfterCancel = false;
    ASSERT_TRUE(RunWhile(&TForm1::Button4Click, [&] {
      SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &query);
      Sleep(300);
      heldAfterQuery = Held();
      DWORD_PTR result;
      SendMessageTimeoutW(window, WM_ENDSESSION, ends, 0, SMTO_NORMAL, 10000, &result);
      if (!ends) {
        Sleep(300);
        heldAfterCancel = Held();
        // Let go once the window's thread is back from the message.
        SendMessageW(window, WM_NULL, 0, 0);
        SetEvent(release.get());
      }
    }));
    EXPECT_EQ(query, static_cast<DWORD_PTR>(FALSE)) << "the system was not asked to wait";
    EXPECT_TRUE(heldAfterQuery) << "the run stopped before the session ended";
    EXPECT_TRUE(asked.empty()) << asked[0].text;
    std::vector<std::string> lines = form->RichEdit1.Lines();
    bool stopped = std::find(lines.begin(), lines.end(), kStoppedLine) != lines.end();
    Pump();
    if (ends) {
      EXPECT_TRUE(stopped);
      EXPECT_FALSE(IsWindow(window)) << "the window stayed after the session's end";
      form.reset();
    } else {
      EXPECT_TRUE(heldAfterCancel) << "the cancelled end stopped the run";
      EXPECT_FALSE(stopped);
      EXPECT_TRUE(IsWindow(window));
    }
    EXPECT_FALSE(LeftRunning());
  }
}

// korvane.exe of the application folder (with its trailing backslash),
// started there as a user starts it; null when it cannot start.
kwin::Handle StartKorvane(const std::string& app) {
  std::wstring line = L"\"" + kwin::Widen(app + "korvane.exe") + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             kwin::Widen(app).c_str(), &startup, &info));
  kwin::Handle thread(info.hThread);
  return kwin::Handle(info.hProcess);
}

// korvane closed during a long run goes once the run has stopped, which
// may take a while. A start meanwhile, at once or later, waits for it and
// goes on: a korvane runs at the end, every time, never one that was
// handed over to as it went.
TEST_P(Stop, ARestartWhileAClosedKorvaneStopsItsRunLeavesAKorvane) {
  Hang(L"child");
  ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "korvane.exe").c_str(),
                        kwin::Widen(app + "korvane.exe").c_str(), FALSE));
  SpeakChinese(app);
  for (DWORD delay : {0, 1000, 3000}) {
    SCOPED_TRACE(std::to_string(delay) + " ms after the close");
    kwin::Handle first = StartKorvane(app);
    DWORD firstId = GetProcessId(first.get());
    HWND button = WaitForButtonOf(firstId, L"读取").button;
    ASSERT_NE(button, nullptr);
    HWND window = GetAncestor(button, GA_ROOT);
    PostMessageW(button, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntilHeld());
    // The close is accepted; the run's stop then takes four seconds: longer
    // than a start waits for a window's answer, shorter than it waits for a
    // korvane that is closing.
    DWORD_PTR result;
    SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000, &result);
    SuspendProcess(firstId, true);
    std::thread resume([&] {
      Sleep(4000);
      SuspendProcess(firstId, false);
    });
    Sleep(delay);
    kwin::Handle second = StartKorvane(app);
    resume.join();
    EXPECT_EQ(WaitForSingleObject(first.get(), kLongWait), WAIT_OBJECT_0);
    HWND secondWindow = WaitForWindowOf(GetProcessId(second.get()), L"TForm1");
    EXPECT_NE(secondWindow, nullptr) << "no korvane runs";
    EXPECT_EQ(WaitForSingleObject(second.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "no korvane runs";
    if (secondWindow) PostMessageW(secondWindow, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(second.get(), 20000) != WAIT_OBJECT_0)
      TerminateProcess(second.get(), 1);
    EXPECT_FALSE(LeftRunning());
  }
}

// korvane itself, started as a program: however it ends during a run, the
// tool and what it started end with it.
TEST_P(Stop, KorvanesEndEndsTheToolsItStarted) {
  ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "korvane.exe").c_str(),
                        kwin::Widen(app + "korvane.exe").c_str(), FALSE));
  SpeakChinese(app);
  struct Case {
    const char* label;
    bool crash;
  };
  for (const Case& c : {Case{"closed", false}, Case{"ended by force", true}}) {
    SCOPED_TRACE(c.label);
    Hang(L"child");
    kwin::Handle korvane = StartKorvane(app);
    ASSERT_TRUE(korvane);
    WaitForInputIdle(korvane.get(), 10000);
    WindowButton found = WaitForButtonOf(GetProcessId(korvane.get()), L"读取");
    ASSERT_NE(found.button, nullptr);
    PostMessageW(found.button, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntilHeld());
    if (c.crash) {
      TerminateProcess(korvane.get(), 3);
    } else {
      PostMessageW(found.window, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(WaitForSingleObject(korvane.get(), 10000), WAIT_OBJECT_0);
    for (int i = 0; i < 100 && Held(); ++i) Sleep(50);
    EXPECT_FALSE(Held());
    TerminateProcess(korvane.get(), 4);
  }
}

}  // namespace
}  // namespace korvane::testing
