// One korvane per application folder: a second start hands over to the
// first, whatever spelling of the folder it was started by, and never ends
// silently.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppFixture.h"
#include "Instance.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

class Instance : public AppFixture {};
INSTANTIATE_TEST_SUITE_P(AppFolder, Instance, ::testing::Values("korvane 程序"));

const char kNotAnswering[] = "另一个 korvane 正在使用这个程序文件夹，但没有响应。";

BOOL CALLBACK CollectText(HWND window, LPARAM context) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  *reinterpret_cast<std::string*>(context) += kwin::Narrow(text);
  return TRUE;
}

void CopyProgram(const std::string& folder) {
  ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "korvane.exe").c_str(),
                        kwin::Widen(folder + "korvane.exe").c_str(), FALSE))
      << folder;
  SpeakChinese(folder);
}

// A started korvane.exe, its main window and the boxes it shows.
struct Started {
  std::string exe;
  PROCESS_INFORMATION process{};
  HWND window = nullptr;

  explicit Started(const std::string& program) : exe(program) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + kwin::Widen(exe) + L"\"";
    EXPECT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << exe;
  }
  ~Started() {
    Suspend(false);
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (process.hProcess) {
      if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  HWND WaitForWindow() { return window = WaitForWindowOf(process.dwProcessId, L"TForm1"); }
  // The text of the message box it shows, empty when none comes.
  std::string BoxText(HWND* box) const {
    std::string text;
    *box = WaitForWindowOf(process.dwProcessId, L"#32770");
    if (*box) EnumChildWindows(*box, CollectText, reinterpret_cast<LPARAM>(&text));
    return text;
  }
  // The exit code once ended within the time, or nothing.
  std::optional<DWORD> EndsWithin(DWORD milliseconds) const {
    if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
  }
  // Stops (or lets go on) every thread of the process: a korvane that no
  // longer answers, as one stuck in a wait does.
  void Suspend(bool stop) const { SuspendProcess(process.dwProcessId, stop); }
};

void Press(HWND box, int button) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
}

// The folder by its path on the drive Wine keeps for the Unix root, or
// empty where there is none. The prefix's drive C: is its folder drive_c.
std::string UnixRootPath(const std::string& folder) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  char* name = unixName ? unixName(kwin::Widen(folder).c_str()) : nullptr;
  if (!name) return {};
  std::string path = name;
  HeapFree(GetProcessHeap(), 0, name);
  if (size_t c = path.find("/dosdevices/c:/"); c != std::string::npos)
    path.replace(c, 15, "/drive_c/");
  for (char& ch : path)
    if (ch == '/') ch = '\\';
  return "Z:" + path;
}

std::string Upper(const std::string& text) {
  std::wstring upper = kwin::Widen(text);
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  return kwin::Narrow(upper);
}

std::string ShortPath(const std::string& path) {
  wchar_t shortPath[MAX_PATH] = {};
  DWORD n = GetShortPathNameW(kwin::Widen(path).c_str(), shortPath, MAX_PATH);
  return n > 0 && n < MAX_PATH ? kwin::Narrow(shortPath) : path;
}

TEST_P(Instance, OneKorvanePerFolderWhateverTheSpelling) {
  std::string root = app.substr(0, app.find_last_of('\\', app.size() - 2) + 1);
  std::string other = root + "另一个 korvane\\";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(other).c_str(), nullptr));
  CopyProgram(app);
  CopyProgram(other);
  // The build made a symbolic link to a folder of its own (Wine makes none);
  // this run's korvane lies in a folder of the run's own in it, which the
  // runs on other systems, sharing the build, never meet.
  GUID guid{};
  ASSERT_EQ(CoCreateGuid(&guid), S_OK);
  wchar_t own[40] = {};
  StringFromGUID2(guid, own, 40);
  const std::string run = kwin::Narrow(own) + "\\";
  std::string linked = TestProgramFolder() + "instance-folder\\" + run;
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(linked).c_str(), nullptr)) << linked;
  struct Removed {
    std::string folder;
    ~Removed() { RemoveFolder(folder); }
  } removed{linked};
  CopyProgram(linked);

  struct Case {
    std::string first, second;
    bool ends;
  };
  const Case cases[] = {
      {app, app, true},
      {app, Upper(app), true},
      {app, ShortPath(app), true},
      {app, UnixRootPath(app), true},
      {app, other, false},
      {linked, TestProgramFolder() + "instance-link\\" + run, true},
  };
  // One first korvane serves the cases that follow it with its folder.
  std::unique_ptr<Started> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " then " + c.second);
    if (c.second.empty()) continue;  // no Unix root outside Wine
    if (!first || first->exe != c.first + "korvane.exe") {
      first.reset();
      first = std::make_unique<Started>(c.first + "korvane.exe");
      ASSERT_NE(first->WaitForWindow(), nullptr) << "no main window appeared";
    }
    ShowWindow(first->window, SW_MINIMIZE);
    Started second(c.second + "korvane.exe");
    if (c.ends) {
      EXPECT_EQ(second.EndsWithin(20000), std::optional<DWORD>(0));
      EXPECT_FALSE(IsIconic(first->window));
      EXPECT_EQ(GetForegroundWindow(), first->window);
    } else {
      EXPECT_NE(second.WaitForWindow(), nullptr) << "the other folder's korvane did not start";
      EXPECT_EQ(second.EndsWithin(0), std::nullopt);
    }
    EXPECT_EQ(first->EndsWithin(0), std::nullopt);
  }
}

TEST_P(Instance, ASecondStartAgainstAHungFirstAsksToEndIt) {
  CopyProgram(app);
  struct Case {
    int button;
    bool firstEnds;
  };
  for (const Case& c : {Case{IDCANCEL, false}, Case{IDOK, true}}) {
    SCOPED_TRACE(c.button == IDOK ? "end it" : "quit");
    Started first(app + "korvane.exe");
    ASSERT_NE(first.WaitForWindow(), nullptr) << "no main window appeared";
    first.Suspend(true);
    Started second(app + "korvane.exe");
    HWND box = nullptr;
    EXPECT_NE(second.BoxText(&box).find(kNotAnswering), std::string::npos);
    ASSERT_NE(box, nullptr) << "the second start showed no box";
    Press(box, c.button);
    if (c.firstEnds) {
      EXPECT_NE(first.EndsWithin(20000), std::nullopt) << "the hung korvane was not ended";
      EXPECT_NE(second.WaitForWindow(), nullptr) << "the new korvane did not start";
    } else {
      EXPECT_EQ(second.EndsWithin(20000), std::optional<DWORD>(1));
      EXPECT_EQ(first.EndsWithin(0), std::nullopt);
    }
  }
}

// A lock held by some other program, whose note names a process that is
// no korvane of this folder: the second start says so, ends nothing and
// brings nothing to the front, whatever process the note names.
TEST_P(Instance, AForgedHolderIsNeverEndedNorBroughtToTheFront) {
  CopyProgram(app);
  std::string other = app.substr(0, app.find_last_of('\\', app.size() - 2) + 1) + "别的 korvane\\";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(other).c_str(), nullptr));
  CopyProgram(other);
  // A program of the folder that is not korvane, and never ends.
  ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "zemblor_double.exe").c_str(),
                        kwin::Widen(app + "zemblor.exe").c_str(), FALSE));
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HANG", L"tool");
  Started tool(app + "zemblor.exe");
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HANG", nullptr);
  Started otherKorvane(other + "korvane.exe");
  ASSERT_NE(otherKorvane.WaitForWindow(), nullptr) << "the other folder's korvane did not start";

  // This process holds the folder's lock, with no window of the main
  // window's class, and writes the note as it likes.
  form.reset();
  FolderIdentity folder = IdentifyFolder(app);
  InstanceLock lock(folder);
  ASSERT_TRUE(lock.Take(0));
  HANDLE mapping =
      OpenFileMappingW(FILE_MAP_WRITE, FALSE, kwin::Widen(InstanceHolderName(folder)).c_str());
  ASSERT_NE(mapping, nullptr);
  auto* note = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(note, nullptr);

  struct Case {
    const char* what;
    DWORD process;
    HANDLE handle;  // of a process that must go on running
  };
  const Case cases[] = {
      {"a program of the folder that is not korvane", tool.process.dwProcessId,
       tool.process.hProcess},
      {"the korvane of another folder", otherKorvane.process.dwProcessId,
       otherKorvane.process.hProcess},
      {"the program that holds the lock", GetCurrentProcessId(), GetCurrentProcess()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    note[0] = static_cast<LONG>(c.process);
    ShowWindow(otherKorvane.window, SW_MINIMIZE);
    Started second(app + "korvane.exe");
    HWND box = nullptr;
    std::string text = second.BoxText(&box);
    EXPECT_NE(
        text.find("另一个程序占用了这个程序文件夹的单实例锁：进程 " + std::to_string(c.process)),
        std::string::npos)
        << text;
    ASSERT_NE(box, nullptr) << "the second start showed no box";
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr) << "the box offers a choice";
    Press(box, IDOK);
    EXPECT_EQ(second.EndsWithin(20000), std::optional<DWORD>(1));
    EXPECT_EQ(WaitForSingleObject(c.handle, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it was ended";
    EXPECT_TRUE(IsIconic(otherKorvane.window)) << "the other folder's korvane came to the front";
  }
  UnmapViewOfFile(const_cast<LONG*>(note));
  CloseHandle(mapping);
  TerminateProcess(tool.process.hProcess, 0);
}

// A korvane that is closing, and takes long to end, is waited for: a
// start meanwhile shows no box and goes on once the first has ended.
TEST_P(Instance, ARestartWhileTheFirstIsClosingWaitsForItsEnd) {
  CopyProgram(app);
  InstanceLock note(IdentifyFolder(app));
  Started first(app + "korvane.exe");
  ASSERT_NE(first.WaitForWindow(), nullptr) << "no main window appeared";
  PostMessageW(std::exchange(first.window, nullptr), WM_CLOSE, 0, 0);
  // From the moment it has noted that it closes, it is held for two
  // seconds: a close that takes that long.
  for (int i = 0; i < 2000 && !note.HolderClosing(); ++i) Sleep(5);
  ASSERT_TRUE(note.HolderClosing()) << "the closing korvane did not note it";
  first.Suspend(true);
  Sleep(1000);
  Started second(app + "korvane.exe");
  Sleep(1000);
  first.Suspend(false);
  EXPECT_NE(second.WaitForWindow(), nullptr) << "the new korvane did not start";
  EXPECT_NE(first.EndsWithin(20000), std::nullopt);
}

TEST_P(Instance, ALockThatCannotBeMadeIsShownAndEndsWithAnError) {
  CopyProgram(app);
  // Another kind of object under the lock's name: the lock cannot be made.
  std::wstring name = kwin::Widen(InstanceLockName(IdentifyFolder(app)));
  HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(squatter, nullptr);
  Started started(app + "korvane.exe");
  HWND box = nullptr;
  EXPECT_NE(started.BoxText(&box).find("无法创建程序文件夹的单实例锁"), std::string::npos);
  ASSERT_NE(box, nullptr) << "no box was shown";
  Press(box, IDOK);
  EXPECT_EQ(started.EndsWithin(20000), std::optional<DWORD>(1));
  CloseHandle(squatter);
}

}  // namespace
}  // namespace korvane::testing
