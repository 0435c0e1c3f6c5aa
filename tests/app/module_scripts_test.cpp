// Saving, deleting and installing the selected modules: the scripts' lines
// against the recording double, names and folders that try to escape their
// argument run for real through the scripts, long selections, and the round
// trip against the simulated handheld.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "AppFixture.h"
#include "FormAccess.h"
#include "Files.h"
#include "korvane/child_start.h"
#include "korvane/command_line.h"
#include "korvane/script_lines.h"
#include "korvane/text.h"
#include "kwin/process.h"
#include "kwin/text.h"
#include "system_text.h"

namespace korvane::testing {
namespace {

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ModuleScripts : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    root = app.substr(0, app.find_last_of('\\', app.size() - 2) + 1);
    // Where the install's choice is remembered.
    ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "ini").c_str(), nullptr));
    // What the handheld lists when a change is followed by a read.
    std::string listing;
    for (const std::string& line : kListed) listing += line + "\r\n";
    SetListing(listing);
  }

  // The listing of the two modules n1 and n2, line by line.
  static inline const std::vector<std::string> kListed = {
      "Modules", "Name", "n1 1.0", "n2 1.0", "-----", "2 modules; 4096 bytes free"};

  // <app> + "zemblor.exe" as a script line writes it, and as the tool is started.
  std::string ScriptTool() const { return QuoteArg(app + "zemblor.exe", Route::Batch); }
  // The lines that enter a drive-letter save folder and stop the script
  // when it cannot be entered.
  static std::vector<std::string> Entering(const std::string& folder) {
    return {folder.substr(0, 2), "cd /d " + QuoteArg(folder, Route::Batch),
            "if errorlevel 1 exit /b 1"};
  }
  std::string RunTool() const { return QuoteArg(app + "zemblor.exe", Route::Direct); }

  // The grid as a listing leaves it, with the given rows checked (1-based).
  void Fill(const std::vector<std::string>& names, const std::vector<int>& checked) const {
    TAdvStringGrid& grid = form->advstringgrid1;
    grid.ClearAll();
    grid.SetRowCount(static_cast<int>(names.size()) + 1);
    for (size_t i = 0; i < names.size(); ++i) {
      int row = static_cast<int>(i) + 1;
      grid.SetCell(1, row, names[i]);
      grid.AddCheckBox(0, row, std::find(checked.begin(), checked.end(), row) != checked.end());
    }
    grid.SetFixedCols(0);
  }

  void ExpectNoScriptFiles(const char* base) const {
    EXPECT_FALSE(Exists(app + base + ".rtf")) << base;
    EXPECT_FALSE(Exists(app + base + ".bat")) << base;
  }

  std::string root;  // the folder that holds <app>, ends with a backslash
};

INSTANTIATE_TEST_SUITE_P(AppFolders, ModuleScripts,
                         ::testing::Values("korvane", "Program Files & Co", "工具 100%"));

TEST_P(ModuleScripts, SaveWritesTheThreeLinesRunsInTheFolderAndCleansUp) {
  Fill({"a ", "skipped", " b"}, {1, 3});
  std::string folder = root + "cod";  // missing; its parent exists
  form->Edit7.SetText("  " + folder + " \t");
  form->RichEdit1.AppendLine("left over");
  form->Dispatch(&TForm1::Button10Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_EQ(form->RichEdit1.Lines(),
            Concat(Entering(folder), {ScriptTool() + " -u save a.cod b.cod", "保存完成！"}));
  EXPECT_EQ(GetFileAttributesW(kwin::Widen(folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].commandLine, RunTool() + " -u save a.cod b.cod");
  EXPECT_EQ(runs[0].folder, folder);
  ExpectNoScriptFiles("tempb");
}

TEST_P(ModuleScripts, DeleteAsksWithCancelAsDefaultAndWritesEitherForm) {
  Fill({"a", "x", "b"}, {1, 3});
  struct Case {
    bool force;
    std::string arguments;
  };
  const Case cases[] = {{true, " -usb erase -f a.cod b.cod"}, {false, " -usb erase  a.cod b.cod"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    asked.clear();
    DeleteFileQuietly(app + "zemblor.record");
    form->CheckBox3.SetChecked(c.force);
    form->Dispatch(&TForm1::Button9Click);
    ASSERT_EQ(asked.size(), 1u);
    // The checked modules named below the question.
    EXPECT_EQ(asked[0].text, "确定要删除吗？\na\nb");
    EXPECT_EQ(asked[0].caption, "提示");
    EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_DEFBUTTON2));
    EXPECT_EQ(form->RichEdit1.Lines(), Concat({ScriptTool() + c.arguments, "删除完成！"}, kListed));
    auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);  // the erase, then the read
    EXPECT_EQ(Args(runs[0].commandLine), Args(RunTool() + c.arguments));
    ExpectNoScriptFiles("temps");
    Fill({"a", "x", "b"}, {1, 3});
  }
  // Cancel: nothing written or run, the pane stays empty.
  answer = IDCANCEL;
  DeleteFileQuietly(app + "zemblor.record");
  form->RichEdit1.AppendLine("old");
  form->Dispatch(&TForm1::Button9Click);
  EXPECT_TRUE(form->RichEdit1.Lines().empty());
  EXPECT_TRUE(Runs().empty());
  ExpectNoScriptFiles("temps");
}

// The four handlers that run a loader script, each with the line it ends
// with when the tool succeeded.
struct ScriptHandler {
  const char* completion;
  void (TForm1::*handler)();
  bool changesTheHandheld;  // and so reads the list again after success
};
const ScriptHandler kScriptHandlers[] = {
    {"保存完成！", &TForm1::Button10Click, false},
    {"删除完成！", &TForm1::Button9Click, true},
    {"安装完成！", &TForm1::Button11Click, true},
    {"WIPE完成", &TForm1::Button3Click, true},
};

TEST_P(ModuleScripts, FailureShowsWhatTheToolPrintedAndTheFailureLineButNeverDone) {
  Fill({"a"}, {1});
  form->Edit7.SetText(root);
  TForm1Access::SetInstallFolder(*form, root);
  SetOutput("Saving a.cod\r\n");
  // The tool prints in the console's code page.
  const std::string noHandheld = "No handheld connected (USB) " + systemtext::Local("无设备");
  SetError(kwin::ToCodePage(noHandheld + "\r\n", CP_OEMCP));
  struct Case {
    const char* label;
    std::function<void()> arrange;
    std::vector<std::string> tail;  // "" stands for the handler's completion line
  };
  const Case cases[] = {
      {"success", [] {}, {"Saving a.cod", noHandheld, ""}},
      {"tool fails",
       [&] { SetExitCode(3); },
       {"Saving a.cod", noHandheld, "命令执行失败，退出代码 3"}},
      {"tool missing",
       [&] { ASSERT_TRUE(DeleteFileW(kwin::Widen(app + "zemblor.exe").c_str())); },
       {MissingLoaderLine()}},
  };
  for (const Case& c : cases) {
    c.arrange();
    for (const ScriptHandler& h : kScriptHandlers) {
      SCOPED_TRACE(std::string(c.label) + " " + h.completion);
      Fill({"a"}, {1});
      form->Dispatch(h.handler);
      // Only the confirmations of delete and wipe, no error box.
      for (const AskedBox& box : asked) EXPECT_EQ(box.flags & MB_OKCANCEL, MB_OKCANCEL) << box.text;
      asked.clear();
      std::vector<std::string> lines = form->RichEdit1.Lines();
      std::vector<std::string> tail = c.tail;
      bool succeeded = tail.back().empty();
      if (succeeded) tail.back() = h.completion;
      // A change that succeeded is followed by the list read again.
      if (succeeded && h.changesTheHandheld) tail = Concat(tail, kListed);
      if (std::string(c.label) == "tool missing") {
        // The script's lines come before the line.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.back(), tail.back());
      } else {
        ASSERT_GE(lines.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - tail.size(), lines.end()), tail);
      }
      if (!succeeded) {
        EXPECT_EQ(std::find(lines.begin(), lines.end(), h.completion), lines.end());
      }
    }
  }
}

TEST_P(ModuleScripts, AMissingLoaderIsNamedBeforeTheScriptRuns) {
  // Whatever the interpreter's exit code for a program it cannot find (9009
  // here, 1 on Wine 10), the script never runs: the interpreter says
  // nothing, the pane shows the script and the line.
  ASSERT_TRUE(DeleteFileW(kwin::Widen(app + "zemblor.exe").c_str()));
  form->Dispatch(&TForm1::Button3Click);
  EXPECT_EQ(
      form->RichEdit1.Lines(),
      (std::vector<std::string>{form->Zemblor(Route::Batch) + " -u wipe", MissingLoaderLine()}));
  EXPECT_FALSE(Exists(app + "tempaw.bat"));
  EXPECT_FALSE(Exists(app + "tempaw.rtf"));
}

TEST_P(ModuleScripts, ScriptLinesShowWhileTheToolStillRuns) {
  Fill({"a"}, {1});
  SetOutput("first line\r\n");
  SetError("second line\r\n", 1500);
  HWND pane = form->RichEdit1.Handle;
  // Another thread reads the pane while the handler waits, as a screen
  // reader or the user's eyes would.
  std::atomic<bool> done{false};
  std::atomic<bool> firstAlone{false};
  std::thread reader([&] {
    while (!done) {
      wchar_t text[4096] = {};
      DWORD_PTR got = 0;
      SendMessageTimeoutW(pane, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 1000,
                          &got);
      std::wstring shown(text);
      if (shown.find(L"first line") != std::wstring::npos &&
          shown.find(L"second line") == std::wstring::npos)
        firstAlone = true;
      Sleep(20);
    }
  });
  form->Edit7.SetText(root);
  form->Dispatch(&TForm1::Button10Click);
  done = true;
  reader.join();
  EXPECT_TRUE(firstAlone);
  EXPECT_EQ(form->RichEdit1.Lines().back(), "保存完成！");
}

class ModuleScriptEdges : public ModuleScripts {};
INSTANTIATE_TEST_SUITE_P(AppFolder, ModuleScriptEdges, ::testing::Values("korvane"));

// Nothing checked: no bare command goes to the handheld, no question is
// asked, no folder made; the pane says what to do.
TEST_P(ModuleScriptEdges, NothingCheckedSaysSoAndRunsNothing) {
  struct Case {
    const char* button;
    void (TForm1::*handler)();
    const char* request;
  };
  const Case cases[] = {
      {"保存选定", &TForm1::Button10Click, "请先勾选要保存的模块"},
      {"删除选定", &TForm1::Button9Click, "请先勾选要删除的模块"},
      {"安装选定", &TForm1::Button11Click, "请先勾选要安装的COD文件"},
  };
  form->Edit7.SetText(root + "new");
  TForm1Access::SetInstallFolder(*form, root);
  for (const Case& c : cases) {
    for (const std::vector<std::string>& names : {std::vector<std::string>{"a", "b"}, {"", " "}}) {
      SCOPED_TRACE(std::string(c.button) + " " + names[0]);
      // Rows without a name count as unchecked, whatever their boxes say.
      Fill(names, names[0].empty() ? std::vector<int>{1, 2} : std::vector<int>{});
      form->RichEdit1.AppendLine("old");
      form->Dispatch(c.handler);
      EXPECT_TRUE(asked.empty()) << asked[0].text;
      EXPECT_EQ(form->RichEdit1.Lines(), std::vector<std::string>{c.request});
    }
  }
  EXPECT_TRUE(Runs().empty());
  EXPECT_FALSE(Exists(root + "new"));
  for (const char* base : {"tempb", "temps", "tempa"}) ExpectNoScriptFiles(base);
}

// After a delete, an install or a wipe that succeeded the list is read
// again, its lines after the change's own, so that the grid shows the
// handheld as it now is. A change that failed reads nothing; a read that
// fails keeps the rows, and the count says that they are the list read last.
TEST_P(ModuleScriptEdges, AChangeThatSucceededReadsTheListAgain) {
  struct Change {
    const char* completion;
    void (TForm1::*handler)();
  };
  const Change changes[] = {
      {"删除完成！", &TForm1::Button9Click},
      {"安装完成！", &TForm1::Button11Click},
      {"WIPE完成", &TForm1::Button3Click},
  };
  enum class Then { kReadAgain, kChangeFails, kReadFails };
  const std::vector<std::string> earlier = {"m1 ", "m2 ", "m3 "};
  TForm1Access::SetInstallFolder(*form, root);
  const TAdvStringGrid& grid = form->advstringgrid1;
  auto names = [&grid] {
    std::vector<std::string> shown;
    for (int row = 1; row < grid.RowCount(); ++row) shown.push_back(grid.Cells(1, row));
    return shown;
  };
  for (const Change& c : changes) {
    for (Then then : {Then::kReadAgain, Then::kChangeFails, Then::kReadFails}) {
      SCOPED_TRACE(std::string(c.completion) + " " + std::to_string(static_cast<int>(then)));
      // An earlier read of three modules, the first one checked.
      SetExitCode(0);
      SetListing("h\r\nh\r\nm1 1\r\nm2 1\r\nm3 1\r\n-\r\n3 modules; 900 bytes free\r\n");
      form->Dispatch(&TForm1::Button7Click);
      ASSERT_EQ(names(), earlier);
      form->advstringgrid1.SetCheckBoxState(0, 1, true);
      std::string listing;
      for (const std::string& line : kListed) listing += line + "\r\n";
      SetListing(listing, then == Then::kReadFails ? 4 : 0);
      if (then == Then::kChangeFails) SetExitCode(3);
      DeleteFileQuietly(app + "zemblor.record");
      asked.clear();
      form->Dispatch(c.handler);
      // Only the questions, no error box.
      for (const AskedBox& box : asked)
        EXPECT_NE(box.flags & MB_ICONMASK, MB_ICONERROR) << box.text;
      std::vector<std::string> pane = form->RichEdit1.Lines();
      auto done = std::find(pane.begin(), pane.end(), c.completion);
      std::vector<Run> runs = Runs();
      switch (then) {
        case Then::kReadAgain:
          ASSERT_NE(done, pane.end());
          EXPECT_EQ(std::vector<std::string>(done + 1, pane.end()), kListed);
          EXPECT_EQ(names(), (std::vector<std::string>{"n1 ", "n2 "}));
          EXPECT_TRUE(form->SelectedRows().empty());
          EXPECT_EQ(form->Label20.Text(), "模块:2 ");
          EXPECT_EQ(form->Label21.Text(), "容量:4096 bytes");
          ASSERT_EQ(runs.size(), 2u);
          EXPECT_NE(runs[1].commandLine.find(" -u dir"), std::string::npos);
          break;
        case Then::kChangeFails:
          EXPECT_EQ(done, pane.end());
          EXPECT_EQ(pane.back(), "命令执行失败，退出代码 3");
          EXPECT_EQ(names(), earlier);
          EXPECT_EQ(form->Label20.Text(), "模块:3 ");
          EXPECT_EQ(runs.size(), 1u);
          break;
        case Then::kReadFails:
          ASSERT_NE(done, pane.end());
          EXPECT_EQ(pane.back(), "命令执行失败，退出代码 4");
          // The rows as they were, checked box included.
          EXPECT_EQ(names(), earlier);
          EXPECT_EQ(form->SelectedRows(), std::vector<int>{1});
          EXPECT_EQ(form->Label20.Text(), "模块:3 （上次读取）");
          EXPECT_EQ(form->Label21.Text(), "容量:900 bytes");
          EXPECT_EQ(runs.size(), 2u);
          break;
      }
    }
  }
}

TEST_P(ModuleScriptEdges, SaveFoldersTheUserTypes) {
  Fill({"a"}, {1});
  // Typed with a trailing backslash: entered without it.
  form->Edit7.SetText(root + "trail\\");
  form->Dispatch(&TForm1::Button10Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_EQ(form->RichEdit1.Lines()[1], "cd /d " + root + "trail");
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].folder, root + "trail");

  // A parent that is missing: "Cannot create " + folder and the system's reason,
  // nothing written or run.
  asked.clear();
  DeleteFileQuietly(app + "zemblor.record");
  form->Edit7.SetText(root + "no\\such");
  form->Dispatch(&TForm1::Button10Click);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Cannot create " + root + "no\\such. " +
                               kwin::SystemErrorText(ERROR_PATH_NOT_FOUND) + ".");
  EXPECT_TRUE(Runs().empty());
  ExpectNoScriptFiles("tempb");
}

// A save folder that is no full path would be taken relative to korvane's
// current folder, and its first two characters would become the script's
// first command: "0", the settings' value for a missing key, ran a 0.exe
// there. One too long for the interpreter to enter would save in korvane's
// folder. Each is refused before anything is made, written or run.
TEST_P(ModuleScriptEdges, SaveFoldersThatAreNoFullPathsAreRefused) {
  Fill({"a"}, {1});
  ASSERT_TRUE(SetCurrentDirectoryW(kwin::Widen(root).c_str()));
  WriteBytes(root + "0.exe", "planted");
  WriteBytes(root + "sa.exe", "planted");
  // Long enough for the interpreter to refuse it, made as it could be.
  std::string deep = root;
  while (Utf16Length(deep) <= 300) {
    deep += std::string(60, 'd') + "\\";
    ASSERT_TRUE(CreateDirectoryW(kwin::Widen("\\\\?\\" + deep).c_str(), nullptr)) << deep;
  }
  const std::string folders[] = {
      "0", "saves",          "C:saves",    "/D",
      "",  "\\\\?\\" + root, root + "x/D", deep.substr(0, deep.size() - 1)};
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    asked.clear();
    form->Edit7.SetText(folder);
    form->RichEdit1.AppendLine("old");
    form->Dispatch(&TForm1::Button10Click);
    ASSERT_EQ(asked.size(), 1u);
    // The box breaks a long folder into lines it can show.
    std::string text = asked[0].text;
    std::erase(text, '\n');
    EXPECT_EQ(text.rfind("COD保存路径“" + folder + "”", 0), 0u) << asked[0].text;
    EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_TRUE(form->RichEdit1.Lines().empty());
    ExpectNoScriptFiles("tempb");
  }
  EXPECT_TRUE(Runs().empty());
  EXPECT_FALSE(Exists(root + "0\\"));
  EXPECT_FALSE(Exists(root + "saves"));
  EXPECT_FALSE(Exists(root + "x"));
  // The shell's deletion at the end cannot go that deep.
  for (; deep.size() > root.size(); deep.resize(deep.find_last_of('\\', deep.size() - 2) + 1))
    ASSERT_TRUE(RemoveDirectoryW(kwin::Widen("\\\\?\\" + deep).c_str())) << deep;
}

// The script's own lines, run by the interpreter, for folders it cannot
// enter: it ends with exit code 1 before the tool runs anywhere else.
TEST_P(ModuleScriptEdges, AFolderTheScriptCannotEnterEndsItBeforeTheTool) {
  DWORD drives = GetLogicalDrives();
  char missingDrive = 'Q';
  while (missingDrive > 'D' && (drives & (1u << (missingDrive - 'A')))) --missingDrive;
  ASSERT_TRUE(SetCurrentDirectoryW(kwin::Widen(root).c_str()));
  std::string present = root + "present 1";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(present).c_str(), nullptr));
  struct Case {
    std::string folder;
    bool entered;
  };
  const Case cases[] = {
      {present, true},
      {present + "\\", true},
      {root + "missing", false},
      {root + "missing\\deeper", false},
      {std::string(1, missingDrive) + ":\\cods", false},
      {"\\\\no-such-server\\share\\cods", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    DeleteFileQuietly(app + "zemblor.record");
    FolderScript place = InFolderLines(c.folder, "COD保存路径");
    std::vector<std::string> lines = place.enter;
    lines.push_back(ScriptTool() + " -u save a.cod");
    lines.insert(lines.end(), place.leave.begin(), place.leave.end());
    std::string script;
    for (const std::string& line : lines) script += kwin::ToCodePage(line, CP_OEMCP) + "\r\n";
    WriteBytes(app + "enter.bat", script);
    RunOutcome outcome = kwin::RunAndWaitProcess(
        ScriptCommandLine(app + "enter.bat", kwin::EnvironmentDefines), SW_HIDE);
    ASSERT_TRUE(outcome.started) << outcome.startError;
    auto runs = Runs();
    if (c.entered) {
      EXPECT_EQ(outcome.exitCode, 0u);
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].folder, present);
    } else {
      EXPECT_EQ(outcome.exitCode, 1u);
      EXPECT_TRUE(runs.empty());
    }
  }
}

// Names from the listing or typed into cells, and folders typed by the user,
// that would run a command of their own if they escaped their argument: each
// such command makes a marker folder.
TEST_P(ModuleScriptEdges, HostileNamesAndFoldersReachTheToolAsOneArgumentEach) {
  const std::vector<std::string> names = {
      "a&md M1",       "b|md M2",   "c^&md M3",   "d%PATH%&md M4",
      "e%%&md M5",     "(f)&md M6", "g!&md M7",   systemtext::Local("游戏 一&md M8"),
      "h;i,j=k&md M9", "l>M10",     "m<n&md M11", "100%",
      "trailing\\",    "tab\there",
  };
  // Where a command that escaped the save folder's line would run.
  ASSERT_TRUE(SetCurrentDirectoryW(kwin::Widen(root).c_str()));
  std::vector<int> all;
  for (size_t i = 1; i <= names.size(); ++i) all.push_back(static_cast<int>(i));
  Fill(names, all);
  std::vector<std::string> cods;
  for (const std::string& name : names) cods.push_back(name + ".cod");

  const std::vector<std::string> folders = {"s&md F1",      "s^&md F2",
                                            "s%CD%&md F3",  "s(x)&md F4",
                                            "s!&md F5",     systemtext::Local("存 档&md F6"),
                                            "s;t,u=v&md F7"};
  for (const std::string& leaf : folders) {
    SCOPED_TRACE(leaf);
    std::string folder = root + leaf;
    DeleteFileQuietly(app + "zemblor.record");
    form->Edit7.SetText(folder);
    form->Dispatch(&TForm1::Button10Click);
    ASSERT_TRUE(asked.empty()) << asked[0].text;
    auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].folder, folder);
    EXPECT_EQ(Args(runs[0].commandLine), Concat({app + "zemblor.exe", "-u", "save"}, cods));
  }
  form->CheckBox3.SetChecked(true);
  DeleteFileQuietly(app + "zemblor.record");
  form->Dispatch(&TForm1::Button9Click);
  ASSERT_EQ(Runs().size(), 2u);  // the erase, then the read
  EXPECT_EQ(Args(Runs()[0].commandLine),
            Concat({app + "zemblor.exe", "-usb", "erase", "-f"}, cods));

  // No marker anywhere a command could have run.
  for (const std::string& place : {root, app, root + folders[0] + "\\"}) {
    std::vector<std::string> found = FindNames(place + "M*");
    std::vector<std::string> foundF = FindNames(place + "F*");
    EXPECT_TRUE(found.empty()) << place << found[0];
    EXPECT_TRUE(foundF.empty()) << place << foundF[0];
  }
}

TEST_P(ModuleScriptEdges, ANameThatCannotBePassedStopsTheHandlerNamingItsRow) {
  Fill({"fine", "bad\"name"}, {1, 2});
  form->Edit7.SetText(root + "never");
  for (void (TForm1::*handler)() : {&TForm1::Button10Click, &TForm1::Button9Click}) {
    asked.clear();
    form->Dispatch(handler);
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().text.find("第 2 行的模块名"), std::string::npos) << asked.back().text;
    EXPECT_EQ(asked.back().flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  }
  EXPECT_FALSE(Exists(root + "never"));  // refused before the folder is made
  // A folder that cannot be passed is refused the same way.
  Fill({"fine"}, {1});
  asked.clear();
  form->Edit7.SetText(root + "a\"b");
  form->Dispatch(&TForm1::Button10Click);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].text.find("COD保存路径"), std::string::npos) << asked[0].text;
  EXPECT_TRUE(Runs().empty());
  ExpectNoScriptFiles("tempb");
  ExpectNoScriptFiles("temps");
}

// The interpreter reads a script in the OEM code page, which on a Western
// system is not the ANSI one (437 against 1252): a script written in the
// ANSI code page could not enter a folder named with accents. The test
// korvane_app_western_locale runs this one in such a locale too.
TEST_P(ModuleScriptEdges, ScriptsAreWrittenInTheCodePageTheInterpreterReads) {
  Fill({"a"}, {1});
  std::string folder = root + systemtext::Local("Sauvegardé ü");
  form->Edit7.SetText(folder);
  form->Dispatch(&TForm1::Button10Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].folder, folder);

  // Text the OEM code page cannot hold is refused, also when the ANSI one
  // could hold it: a folder still to be made, which has no short form, and
  // a module's name, which is no path. Refused before anything is made.
  const std::string euro = "€";
  if (kwin::FitsCodePage(euro, CP_OEMCP)) return;
  const std::string page = "命令行使用的代码页 " + std::to_string(GetOEMCP());
  struct Case {
    std::string module, folder, refusal;
  };
  const Case cases[] = {
      {"a", root + euro, "COD保存路径“" + root + euro + "”含有" + page + " 写不出的字符 U+20AC"},
      {"a" + euro + "b", root + "new",
       "第 1 行的模块名“a" + euro + "b.cod”不能放进命令行：含有" + page + " 无法表示的字符 U+20AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    asked.clear();
    DeleteFileQuietly(app + "zemblor.record");
    Fill({c.module}, {1});
    form->Edit7.SetText(c.folder);
    form->Dispatch(&TForm1::Button10Click);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind(c.refusal, 0), 0u) << asked[0].text;
    EXPECT_TRUE(Runs().empty());
    ExpectNoScriptFiles("tempb");
    EXPECT_FALSE(Exists(c.folder));
  }
}

TEST_P(ModuleScriptEdges, TenThousandModulesGoOutOnLinesTheInterpreterAccepts) {
  std::vector<std::string> names;
  std::vector<int> all;
  for (int i = 1; i <= 10000; ++i) {
    names.push_back("module_number_" + std::to_string(i));
    all.push_back(i);
  }
  Fill(names, all);
  form->Edit7.SetText(root);
  form->Dispatch(&TForm1::Button10Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  auto lines = form->RichEdit1.Lines();
  // drive, cd, check, several tool lines with a stop between each two,
  // completion
  ASSERT_GT(lines.size(), 8u);
  ASSERT_EQ(lines.size() % 2, 1u);
  EXPECT_EQ(lines.back(), "保存完成！");
  for (size_t i = 3; i + 1 < lines.size(); ++i) {
    if (i % 2 == 0) {
      EXPECT_EQ(lines[i], kStopAtFailure);
      continue;
    }
    EXPECT_LE(Utf16Length(lines[i]), kScriptLineLimit);
    EXPECT_EQ(lines[i].rfind(ScriptTool() + " -u save ", 0), 0u);
  }
  // Every module reached the tool once, in grid order.
  std::vector<std::string> saved;
  auto runs = Runs();
  const size_t toolLines = (lines.size() - 3) / 2;
  EXPECT_EQ(runs.size(), toolLines);
  for (const Run& run : runs) {
    std::vector<std::string> args = Args(run.commandLine);
    saved.insert(saved.end(), args.begin() + 3, args.end());
  }
  ASSERT_EQ(saved.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(saved[i], names[i] + ".cod") << i;

  // The first tool line fails: none after it runs, and the script ends with
  // its exit code. The same for erase and install.
  SetExitCode(3);
  TForm1Access::SetInstallFolder(*form, root);
  for (void (TForm1::*handler)() :
       {&TForm1::Button10Click, &TForm1::Button9Click, &TForm1::Button11Click}) {
    DeleteFileQuietly(app + "zemblor.record");
    form->Dispatch(handler);
    EXPECT_EQ(Runs().size(), 1u);
    EXPECT_EQ(form->RichEdit1.Lines().back(), "命令执行失败，退出代码 3");
  }
}

// ---- installing from a folder ----

TEST_P(ModuleScripts, InstallListsTheFoldersCodFilesAndLoadsTheCheckedOnes) {
  std::string folder = root + "my apps";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder).c_str(), nullptr));
  for (const char* file : {"a.cod", "b.COD", "my.app.cod", "readme.txt"})
    WriteBytes(folder + "\\" + file, "x");
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder + "\\x.cod").c_str(), nullptr));
  std::vector<std::string> starts;
  form->FolderBrowser = [&](const std::string& title, const std::string& start) {
    EXPECT_EQ(title, "选择COD所在文件夹");
    starts.push_back(start);
    return std::optional<std::string>(folder);
  };
  form->Dispatch(&TForm1::Button8Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  const TAdvStringGrid& grid = form->advstringgrid1;
  EXPECT_EQ(grid.Cells(0, 0), " ");
  EXPECT_EQ(grid.Cells(1, 0), "COD文件");
  std::vector<std::string> expected;  // in the order of the platform's search
  for (const std::string& name : FindNames(folder + "\\*.cod"))
    expected.push_back(ExtractBaseName(name));
  std::vector<std::string> listed;
  for (int row = 1; row < grid.RowCount(); ++row) {
    listed.push_back(grid.Cells(1, row));
    EXPECT_EQ(grid.GetCheckBoxState(0, row), std::optional<bool>(false));
  }
  EXPECT_EQ(listed, expected);
  std::vector<std::string> sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"a", "b", "my.app", "x"}));
  EXPECT_EQ(grid.FixedCols(), 0);
  EXPECT_EQ(TForm1Access::InstallFolder(*form), folder);
  EXPECT_EQ(form->SettingsFile().InstallFolder(), folder);

  // Check a, b and my.app, top to bottom as the grid holds them.
  std::vector<std::string> files;
  for (int row = 1; row < grid.RowCount(); ++row) {
    if (grid.Cells(1, row) == "x") continue;
    grid.SetCheckBoxState(0, row, true);
    files.push_back(folder + "\\" + grid.Cells(1, row) + ".cod");
  }
  form->Dispatch(&TForm1::Button11Click);
  std::string line = ScriptTool() + " -u load";
  for (const std::string& file : files) line += " " + QuoteArg(file, Route::Batch);
  EXPECT_EQ(form->RichEdit1.Lines(), Concat({line, "安装完成！"}, kListed));
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);  // the load, then the read
  EXPECT_EQ(Args(runs[0].commandLine), Concat({app + "zemblor.exe", "-u", "load"}, files));
  ExpectNoScriptFiles("tempa");

  // The next click starts where this one ended.
  form->Dispatch(&TForm1::Button8Click);
  EXPECT_EQ(starts, (std::vector<std::string>{"0", folder}));
}

TEST_P(ModuleScriptEdges, InstallCodOpensOnTheFolderChosenLastElseOnTheSaveFolder) {
  std::string saves = root + "my cods";
  std::string chosen = root + "apps";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(chosen).c_str(), nullptr));
  std::vector<std::string> starts;
  form->FolderBrowser = [&](const std::string&, const std::string& start) {
    starts.push_back(start);
    return std::optional<std::string>(chosen);
  };
  form->Edit7.SetText("  " + saves + " ");
  form->Dispatch(&TForm1::Button8Click);
  form->Dispatch(&TForm1::Button8Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_EQ(starts, (std::vector<std::string>{saves, chosen}));
}

TEST_P(ModuleScriptEdges, InstallChoiceCancelledOrFolderWithoutCodFiles) {
  form->Edit7.SetText(root);
  std::optional<std::string> choice;
  form->FolderBrowser = [&](const std::string&, const std::string&) { return choice; };
  Fill({"m1", "m2"}, {1});
  const TAdvStringGrid& grid = form->advstringgrid1;

  // Cancelled: the grid as it was, nothing remembered, install only clears
  // the pane.
  form->Dispatch(&TForm1::Button8Click);
  EXPECT_EQ(grid.Cells(1, 1), "m1");
  EXPECT_EQ(grid.GetCheckBoxState(0, 1), std::optional<bool>(true));
  EXPECT_EQ(TForm1Access::InstallFolder(*form), "");
  EXPECT_EQ(form->SettingsFile().InstallFolder(), std::nullopt);
  form->RichEdit1.AppendLine("old");
  form->Dispatch(&TForm1::Button11Click);
  EXPECT_TRUE(form->RichEdit1.Lines().empty());
  EXPECT_TRUE(Runs().empty());
  ExpectNoScriptFiles("tempa");

  // A folder without COD files: header only, no boxes, folder remembered.
  choice = root;
  form->Dispatch(&TForm1::Button8Click);
  EXPECT_EQ(grid.Cells(1, 0), "COD文件");
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_FALSE(grid.GetCheckBoxState(0, 1).has_value());
  EXPECT_EQ(form->SettingsFile().InstallFolder(), root);
}

// ---- against the simulated handheld ----

class SimulatedRoundTrip : public ModuleScripts {
 protected:
  void SetUp() override {
    ModuleScripts::SetUp();
    ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "zemblor.exe").c_str(),
                          kwin::Widen(app + "zemblor.exe").c_str(), FALSE));
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", kwin::Widen(root + "handheld").c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", nullptr);
    ModuleScripts::TearDown();
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (int row = 1; row < form->advstringgrid1.RowCount(); ++row)
      names.push_back(Strip(form->advstringgrid1.Cells(1, row)));
    return names;
  }
  int RowOf(const std::string& name) const {
    std::vector<std::string> names = Listed();
    auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin()) + 1;
  }
};

INSTANTIATE_TEST_SUITE_P(AppFolders, SimulatedRoundTrip,
                         ::testing::Values("korvane", "Program Files & Co"));

TEST_P(SimulatedRoundTrip, ReadSaveEraseInstallBackReadAgain) {
  form->CheckBox7.SetChecked(true);  // applications only
  form->Dispatch(&TForm1::Button7Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  std::vector<std::string> before = Listed();
  ASSERT_GE(before.size(), 2u);
  const std::string first = before[0], second = before[1];

  std::string folder = root + "saved cods";
  form->Edit7.SetText(folder);
  form->advstringgrid1.SetCheckBoxState(0, 1, true);
  form->advstringgrid1.SetCheckBoxState(0, 2, true);
  form->Dispatch(&TForm1::Button10Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_EQ(form->RichEdit1.Lines().back(), "保存完成！");
  ASSERT_TRUE(FileExists(folder + "\\" + first + ".cod"));
  ASSERT_TRUE(FileExists(folder + "\\" + second + ".cod"));

  form->advstringgrid1.SetCheckBoxState(0, 2, false);
  form->Dispatch(&TForm1::Button9Click);
  ASSERT_EQ(asked.size(), 1u);  // the confirmation
  asked.clear();
  // The list is read again after the erase: the grid shows the handheld as
  // it now is, its listing after the erase's lines in the pane.
  std::vector<std::string> pane = form->RichEdit1.Lines();
  auto done = std::find(pane.begin(), pane.end(), "删除完成！");
  ASSERT_NE(done, pane.end());
  std::string count = form->Label20.Text().substr(std::string("模块:").size());
  EXPECT_EQ(pane.back().rfind(count + "modules", 0), 0u) << pane.back();
  EXPECT_EQ(RowOf(first), -1);
  EXPECT_NE(RowOf(second), -1);

  form->FolderBrowser = [&](const std::string&, const std::string&) {
    return std::optional<std::string>(folder);
  };
  form->Dispatch(&TForm1::Button8Click);
  int row = RowOf(first);
  ASSERT_NE(row, -1);
  form->advstringgrid1.SetCheckBoxState(0, row, true);
  form->Dispatch(&TForm1::Button11Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  pane = form->RichEdit1.Lines();
  EXPECT_NE(std::find(pane.begin(), pane.end(), "安装完成！"), pane.end());
  // Read again after the install: the module list in place of the folder's.
  EXPECT_EQ(form->advstringgrid1.Cells(1, 0), "模块");
  std::vector<std::string> after = Listed();
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace korvane::testing
