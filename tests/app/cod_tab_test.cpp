// The COD inspection group of the tab "其他功能" and the call viewer: the
// reports run against a recording Java runtime in application and COD
// folders with plain and awkward names, with classes and programs planted
// beside the COD file, the viewer's table loaded through the spreadsheet
// stand-in registered in the test's Wine prefix.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "AppFixture.h"
#include "FormAccess.h"
#include "codfile.h"
#include "Files.h"
#include "Unit2.h"
#include "korvane/text.h"
#include "kwin/grid.h"
#include "kwin/text.h"
#include "system_text.h"

namespace korvane::testing {
namespace {

// A SpreadsheetML 2003 workbook whose first sheet holds the rows from A1.
std::string Workbook(const std::vector<std::vector<std::string>>& rows) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
      " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
      "<Worksheet ss:Name=\"calls\"><Table>\n";
  for (const auto& row : rows) {
    xml += "<Row>";
    for (const std::string& cell : row)
      xml += "<Cell><Data ss:Type=\"String\">" + cell + "</Data></Cell>";
    xml += "</Row>\n";
  }
  return xml + "</Table></Worksheet></Workbook>\n";
}

// The names this process gives its temporary files.
std::string OwnTemporaryFiles() {
  wchar_t folder[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  return kwin::Narrow({folder, n}) + "korvane-" + std::to_string(GetCurrentProcessId()) + "-*";
}

// As a script line writes an argument: quoted when it holds a blank or a
// character the interpreter treats specially.
std::string Quoted(const std::string& text) {
  return text.find_first_of(" &%;()") == std::string::npos ? text : "\"" + text + "\"";
}

class CodTab : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    root = app.substr(0, app.rfind('\\', app.size() - 2) + 1);
    cods = root + systemtext::Local("我的 cods & 100%\\");
    for (const std::string& folder : {app + "jre", app + "jre\\bin", app + "class", cods})
      ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder).c_str(), nullptr)) << folder;
    ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "java_double.exe").c_str(),
                          kwin::Widen(app + "jre\\bin\\java.exe").c_str(), FALSE));
    for (const char* name : {"Hex.class", "Program1.class", "Program.class"})
      WriteBytes(app + "class\\" + name, std::string("new ") + name);
    for (const wchar_t* name : {L"JAVA_DOUBLE_OUTPUT", L"JAVA_DOUBLE_TABLE", L"JAVA_DOUBLE_EXIT"})
      SetEnvironmentVariableW(name, nullptr);
    form->OpenDialog3.Show = [this](HWND, const std::string& filter) {
      filters.push_back(filter);
      return chosen;
    };
  }
  void TearDown() override {
    SetCurrentDirectoryW(kwin::Widen(TestProgramFolder()).c_str());
    AppFixture::TearDown();
  }

  // Chooses the COD file through "载入COD文件".
  void Choose(const std::string& cod) {
    chosen = cod;
    WriteBytes(cod, "COD");
    SendMessageW(form->Button16.Handle, BM_CLICK, 0, 0);
  }
  void Click(const TButton& button) const { SendMessageW(button.Handle, BM_CLICK, 0, 0); }

  struct JavaRun {
    std::string commandLine, folder, loaded;  // loaded: the class file it ran
  };
  std::vector<JavaRun> JavaRuns() const {
    std::vector<JavaRun> runs;
    for (const std::string& line : SplitLines(ReadBytes(app + "java.record"))) {
      size_t second = line.rfind(" | ");
      size_t first = line.rfind(" | ", second - 1);
      runs.push_back({Strip(line.substr(0, first)), line.substr(first + 3, second - first - 3),
                      line.substr(second + 3)});
    }
    return runs;
  }
  // Files a user's folder might hold beside a COD file that korvane must
  // neither run nor change: inspection classes of its own, a program named
  // as the Java runtime, which leaves brox.record beside it if it runs, and
  // a library the runtime loads by its bare name, which leaves
  // korvprobe.loaded beside it if it is loaded.
  void Plant(const std::string& folder) const {
    for (const char* name : {"Hex.class", "Program1.class", "Program.class"})
      WriteBytes(folder + name, std::string("\xCA\xFE\xBA\xBE planted ") + name);
    for (const auto& [from, to] :
         {std::pair{"brox_double.exe", "java.exe"}, std::pair{"korvprobe.dll", "korvprobe.dll"}})
      ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + from).c_str(),
                            kwin::Widen(folder + to).c_str(), FALSE));
  }
  // Every name in the folder with its bytes.
  static std::vector<std::pair<std::string, std::string>> Contents(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : FindNames(folder + "*"))
      if (name != "." && name != "..") contents.emplace_back(name, ReadBytes(folder + name));
    std::sort(contents.begin(), contents.end());
    return contents;
  }
  // The API inspector's runs that follow write a call table with the rows
  // (or with the bytes).
  void WriteTableOfTheRun(const std::vector<std::vector<std::string>>& rows) const {
    WriteBytesOfTheRun(Workbook(rows));
  }
  void WriteBytesOfTheRun(const std::string& bytes) const {
    WriteBytes(root + "table of the run.xml", bytes);
    SetEnvironmentVariableW(L"JAVA_DOUBLE_TABLE",
                            kwin::Widen(root + "table of the run.xml").c_str());
  }
  bool ScriptFilesLeft() const {
    for (const char* base : {"java", "java1"})
      for (const char* extension : {".rtf", ".bat", ".txt"})
        if (Exists(app + base + extension)) return true;
    return false;
  }

  std::string root, cods;
  std::optional<std::string> chosen;
  std::vector<std::string> filters;
};

INSTANTIATE_TEST_SUITE_P(AppFolders, CodTab,
                         ::testing::Values("korvane", "Program Files & Co", "工具 100%"));

TEST_P(CodTab, ReportButtonsAskForAFileBeforeOneIsChosen) {
  for (TButton* button : {&form->Button17, &form->Button18}) {
    form->RichEdit1.AppendLine("left over");
    Click(*button);
    EXPECT_EQ(form->RichEdit1.Lines(), std::vector<std::string>{"请先载入COD文件！"});
  }
  EXPECT_FALSE(Exists(app + "java.record"));
  EXPECT_FALSE(ScriptFilesLeft());
  EXPECT_EQ(Form2, nullptr);
  EXPECT_TRUE(asked.empty());
}

TEST_P(CodTab, ChoosingAFileRemembersItAndCancellingKeepsTheChoice) {
  form->RichEdit1.AppendLine("left over");
  Choose(cods + "app.1.cod");
  EXPECT_EQ(filters, std::vector<std::string>{"cod files (*.cod)|*.cod"});
  EXPECT_EQ(TForm1Access::CodFileName(*form), cods + "app.1.cod");
  EXPECT_EQ(form->RichEdit1.Lines(), std::vector<std::string>{"载入文件：" + cods + "app.1.cod"});
  using Entries = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Contents(cods), (Entries{{"app.1.cod", "COD"}}));  // nothing copied beside it
  EXPECT_TRUE(asked.empty());

  // Cancelled: the pane is cleared, the file stays the one chosen before.
  chosen.reset();
  Click(form->Button16);
  EXPECT_EQ(TForm1Access::CodFileName(*form), cods + "app.1.cod");
  EXPECT_TRUE(form->RichEdit1.Lines().empty());
}

TEST_P(CodTab, ReportsRunTheApplicationsClassesAndShowOnlyWhatTheInspectorPrinted) {
  struct Case {
    const TButton& button;
    std::string line;  // the inspector's command line
    const char* mainClass;
    std::vector<std::string> after;  // korvane's lines after the report
  };
  std::string cod = cods + "game.cod";
  std::string java = Quoted(app + "jre\\bin\\java.exe");
  const Case cases[] = {
      {form->Button17,
       java + " -classpath " + Quoted(app + "class") + " Program " + Quoted(cod),
       "Program",
       {}},
      {form->Button18,
       java + " -classpath " + Quoted(app + "class;" + app + "api\\brox.jar") + " Program1 " +
           Quoted(cod),
       "Program1",
       {"本次调用API检查没有生成调用表“" + cods + "game.xml”，不打开调用表窗口"}},
  };
  Plant(cods);
  Plant(root);  // where another tab's file dialog has left the current folder
  Choose(cod);
  auto before = Contents(cods);
  // The Java runtime writes in the ANSI code page.
  WriteBytes(root + "report.bin", kwin::ToCodePage(systemtext::Local("第二行\r\n"), CP_ACP));
  SetEnvironmentVariableW(L"JAVA_DOUBLE_OUTPUT", kwin::Widen(root + "report.bin").c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(SetCurrentDirectoryW(kwin::Widen(root).c_str()));
    DeleteFileQuietly(app + "java.record");
    form->RichEdit1.AppendLine("left over");
    Click(c.button);
    auto runs = JavaRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].commandLine, c.line);
    EXPECT_EQ(runs[0].folder + "\\", app);  // not a folder the user downloaded into
    EXPECT_EQ(runs[0].loaded, app + "class\\" + c.mainClass + ".class");
    std::vector<std::string> shown{std::string(c.mainClass) + " " + cod,
                                   systemtext::Local("第二行")};
    shown.insert(shown.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(form->RichEdit1.Lines(), shown);
    EXPECT_FALSE(ScriptFilesLeft());
  }
  // Nothing beside the COD file ran, changed or came new.
  EXPECT_EQ(Contents(cods), before);
  EXPECT_FALSE(Exists(root + "brox.record"));
  EXPECT_FALSE(Exists(root + "korvprobe.loaded"));
  EXPECT_TRUE(asked.empty()) << asked[0].text;
}

TEST_P(CodTab, AMissingClassOrRuntimeShowsWhyInThePane) {
  Plant(cods);  // none of these stands in for the application's own
  Choose(cods + "game.cod");
  DeleteFileQuietly(app + "class\\Program.class");
  Click(form->Button17);
  auto lines = form->RichEdit1.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Error: Could not find or load main class Program");
  EXPECT_NE(lines[1].find('1'), std::string::npos) << lines[1];  // the failure line, exit code 1
  EXPECT_FALSE(ScriptFilesLeft());

  DeleteFileQuietly(app + "jre\\bin\\java.exe");
  Click(form->Button18);
  lines = form->RichEdit1.Lines();
  ASSERT_GE(lines.size(), 2u);  // the interpreter's complaint, then the failure line
  EXPECT_FALSE(lines[0].empty());
  EXPECT_FALSE(ScriptFilesLeft());
  EXPECT_FALSE(Exists(cods + "brox.record"));
}

TEST_P(CodTab, ApiRunOpensOneViewerAndANewEmptyOneAfterItWasClosed) {
  Choose(cods + "game.cod");
  WriteTableOfTheRun({{"call"}});
  Click(form->Button18);
  ASSERT_NE(Form2, nullptr);
  TForm2* first = Form2;
  EXPECT_TRUE(IsWindowVisible(first->Handle));
  EXPECT_EQ(GetWindow(first->Handle, GW_OWNER), form->Handle);
  first->AdvStringGrid1.SetCell(1, 1, "kept");

  Click(form->Button18);  // reruns the inspector, leaves the viewer alone
  EXPECT_EQ(JavaRuns().size(), 2u);
  EXPECT_EQ(Form2, first);
  EXPECT_EQ(first->AdvStringGrid1.Cells(1, 1), "kept");

  SendMessageW(first->Handle, WM_CLOSE, 0, 0);
  EXPECT_EQ(Form2, nullptr);
  Click(form->Button18);
  ASSERT_NE(Form2, nullptr);
  EXPECT_EQ(Form2->AdvStringGrid1.Cells(1, 1), "");
}

// Only a call table that the run wrote opens the viewer: one planted beside
// the COD file, left as it was by a run that failed or wrote none, is never
// shown as the module's calls.
TEST_P(CodTab, TheViewerShowsOnlyACallTableThatTheRunWrote) {
  struct Case {
    const char* what;
    const char* exitCode;
    bool writes;  // the inspector writes the table
    bool opens;
  };
  const Case cases[] = {
      {"a failing inspector", "1", false, false},
      {"a failing inspector that wrote a table", "1", true, false},
      {"a succeeding inspector that wrote none", "0", false, false},
      {"a succeeding inspector that wrote it", "0", true, true},
  };
  std::string table = cods + "game.xml";
  Choose(cods + "game.cod");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (Form2) SendMessageW(Form2->Handle, WM_CLOSE, 0, 0);
    WriteBytes(table, Workbook({{"planted"}}));
    SetEnvironmentVariableW(L"JAVA_DOUBLE_EXIT", kwin::Widen(c.exitCode).c_str());
    SetEnvironmentVariableW(L"JAVA_DOUBLE_TABLE", nullptr);
    if (c.writes) WriteTableOfTheRun({{"written by the run"}});
    Click(form->Button18);
    std::vector<std::string> lines = form->RichEdit1.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back() == "本次调用API检查没有生成调用表“" + table + "”，不打开调用表窗口",
              !c.opens)
        << lines.back();
    ASSERT_EQ(Form2 != nullptr, c.opens);
    if (!Form2) continue;
    Click(Form2->Button1);
    ASSERT_TRUE(asked.empty()) << asked[0].text;
    EXPECT_EQ(Form2->AdvStringGrid1.Cells(1, 1), "written by the run");
  }

  // With the viewer open, a run that writes no table leaves it nothing to
  // load: "查看" says so and keeps what the grid showed.
  WriteBytes(table, Workbook({{"planted"}}));
  SetEnvironmentVariableW(L"JAVA_DOUBLE_TABLE", nullptr);
  Click(form->Button18);
  ASSERT_NE(Form2, nullptr);
  Click(Form2->Button1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "最近一次调用API检查没有生成调用表，没有可以查看的内容.");
  EXPECT_EQ(Form2->AdvStringGrid1.Cells(1, 1), "written by the run");
}

class Viewer : public CodTab {
 protected:
  void SetUp() override {
    CodTab::SetUp();
    Choose(cods + "app.1.cod");
    WriteTableOfTheRun({{"call"}});
    Click(form->Button18);
    ASSERT_NE(Form2, nullptr);
  }
  const TAdvStringGrid& Grid() const { return Form2->AdvStringGrid1; }
  void Show() const { Click(Form2->Button1); }
  // An API run of the chosen COD file that writes the table, and its "查看".
  void RunAndShow(const std::vector<std::vector<std::string>>& rows) const {
    WriteTableOfTheRun(rows);
    Click(form->Button18);
    Show();
  }
  LPARAM Centre(int col, int row) const {
    kwin::GridCell cell{col, row};
    RECT r{};
    EXPECT_TRUE(SendMessageW(Grid().Handle, kwin::GRM_GETCELLRECT, reinterpret_cast<WPARAM>(&cell),
                             reinterpret_cast<LPARAM>(&r)));
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void ClickCell(int col, int row) const {
    SendMessageW(Grid().Handle, WM_LBUTTONDOWN, MK_LBUTTON, Centre(col, row));
    SendMessageW(Grid().Handle, WM_LBUTTONUP, 0, Centre(col, row));
  }
  // The objects the spreadsheet stand-in has alive in this process.
  static bool SpreadsheetObjectsAlive() {
    HMODULE server = GetModuleHandleW(L"excel_sim.dll");
    if (!server) return false;
    auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(server, "DllCanUnloadNow")));
    return canUnload() != S_OK;
  }
};

INSTANTIATE_TEST_SUITE_P(AppFolders, Viewer, ::testing::Values("korvane"));

TEST_P(Viewer, StartsEmptyWithItsLayout) {
  EXPECT_EQ(TControl{Form2->Handle}.Text(), "COD调用类");
  RECT client;
  GetClientRect(Form2->Handle, &client);
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(client.right, MulDiv(760, dpi, 96));
  EXPECT_EQ(client.bottom, MulDiv(493, dpi, 96));
  EXPECT_FALSE(GetWindowLongPtrW(Form2->Handle, GWL_STYLE) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_EQ(Form2->Button1.Text(), "查看");
  EXPECT_EQ(Grid().ColCount(), 6);
  EXPECT_EQ(Grid().RowCount(), 5);
  EXPECT_EQ(Grid().FixedCols(), 1);
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 6; ++col) EXPECT_EQ(Grid().Cells(col, row), "");
  // Nothing can be typed into a cell.
  ClickCell(1, 1);
  SendMessageW(Grid().Handle, WM_CHAR, L'x', 0);
  EXPECT_EQ(FindWindowExW(Grid().Handle, nullptr, L"EDIT", nullptr) &&
                IsWindowVisible(FindWindowExW(Grid().Handle, nullptr, L"EDIT", nullptr)),
            false);
  EXPECT_EQ(Grid().Cells(1, 1), "");
}

TEST_P(Viewer, LoadsTheTableBesideTheChosenCodFileBesideTheFixedCells) {
  struct Case {
    const char* cod;
    const char* table;
  };
  const Case cases[] = {{"app.1.cod", "app.1.xml"}, {"app", "app.xml"}};
  std::vector<std::vector<std::string>> rows;
  for (int row = 1; row <= 10; ++row)
    rows.push_back({"r" + std::to_string(row) + "c1", "r" + std::to_string(row) + "c2",
                    "r" + std::to_string(row) + "c3"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cod);
    Choose(cods + c.cod);
    rows[0][0] = c.table;
    WriteTableOfTheRun(rows);
    Click(form->Button18);
    Show();
    ASSERT_TRUE(asked.empty()) << asked[0].text;
    EXPECT_EQ(Grid().ColCount(), 4);
    EXPECT_EQ(Grid().RowCount(), 11);
    EXPECT_EQ(Grid().Cells(1, 1), c.table);
    EXPECT_EQ(Grid().Cells(3, 10), "r10c3");
    EXPECT_EQ(Grid().Cells(0, 0), "");
    EXPECT_FALSE(SpreadsheetObjectsAlive());
  }
}

TEST_P(Viewer, AClickedCellShowsItsWholeText) {
  std::string wide(120, 'W');
  RunAndShow({{wide, ""}, {"短", "x"}});
  ClickCell(1, 1);
  EXPECT_EQ(Form2->Label1.Text(), wide);
  ClickCell(1, 0);  // a fixed cell counts too
  EXPECT_EQ(Form2->Label1.Text(), "");
  ClickCell(1, 2);
  EXPECT_EQ(Form2->Label1.Text(), "短");
  ClickCell(2, 1);  // an empty cell empties the label
  EXPECT_EQ(Form2->Label1.Text(), "");
}

TEST_P(Viewer, AFailedLoadKeepsTheGridAndLeavesNothingBehind) {
  RunAndShow({{"first"}});
  ASSERT_EQ(Grid().Cells(1, 1), "first");
  HCURSOR before = GetCursor();
  std::vector<std::string> temporary = FindNames(OwnTemporaryFiles());

  // A table the run wrote that is no workbook.
  WriteBytesOfTheRun("no workbook");
  Click(form->Button18);
  Show();
  ASSERT_EQ(asked.size(), 1u);
  // The spreadsheet application's own text, as it gave it, after the table's name.
  EXPECT_EQ(
      asked[0].text.rfind("无法载入调用表“" + cods + "app.1.xml”：电子表格模拟器无法读取“", 0), 0u)
      << asked[0].text;
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(Grid().Cells(1, 1), "first");
  EXPECT_FALSE(SpreadsheetObjectsAlive());
  EXPECT_EQ(GetCursor(), before);
  EXPECT_EQ(FindNames(OwnTemporaryFiles()), temporary);

  // No automation object under the name: as with the server unregistered.
  Form2->AdvStringGrid1.SpreadsheetProgId = "korvane.unregistered.application";
  WriteTableOfTheRun({{"second"}});
  Click(form->Button18);
  Show();
  // Said in Chinese: what the viewer needs and what to do, naming the
  // table so that it can be opened otherwise.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].text,
            "查看调用表需要一个以自动化名称 excel.application 应答的电子表格程序（如 Microsoft "
            "Excel），本机没有。请安装这样的程序后再点“查看”，或用其他电子表格程序打开调用表“" +
                cods + "app.1.xml”.");
  EXPECT_EQ(Grid().Cells(1, 1), "first");
  EXPECT_EQ(GetCursor(), before);
  EXPECT_EQ(FindNames(OwnTemporaryFiles()), temporary);

  // An application that does not quit (here an automation object of
  // another kind, which knows neither workbooks nor Quit) may stay behind,
  // hidden: the error says so after what ended the load.
  Form2->AdvStringGrid1.SpreadsheetProgId = "WbemScripting.SWbemLocator";
  Show();
  ASSERT_EQ(asked.size(), 3u);
  const std::string& text = asked[2].text;
  size_t quit = text.find("；电子表格程序没有退出，可能仍在后台运行：");
  ASSERT_NE(quit, std::string::npos) << text;
  EXPECT_NE(text.substr(0, quit).find("WorkBooks"), std::string::npos) << text;
  EXPECT_NE(text.substr(quit).find("Quit"), std::string::npos) << text;
  EXPECT_EQ(Grid().Cells(1, 1), "first");
}

// "查看" loads the table only as the API run wrote it: a table changed or
// replaced after the run, in any way, is refused, and the grid keeps what
// it showed.
TEST_P(Viewer, ATableChangedAfterTheRunIsNotLoaded) {
  const std::string table = cods + "app.1.xml";
  const std::string written = Workbook({{"written by the run"}});
  const std::string other = Workbook({{"another table"}});
  auto timeOf = [](const std::string& path) {
    FILETIME time{};
    HANDLE file = CreateFileW(kwin::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    GetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return time;
  };
  auto setTime = [](const std::string& path, FILETIME time) {
    HANDLE file = CreateFileW(kwin::Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
  };
  struct Case {
    const char* what;
    std::function<void()> change;  // what happens between the run and "查看"
    bool loads;
  };
  const Case cases[] = {
      {"left as the run wrote it", [] {}, true},
      {"rewritten with other content", [&] { WriteBytes(table, other); }, false},
      {"edited to the same size, its time put back",
       [&] {
         FILETIME time = timeOf(table);
         std::string edited = written;
         edited[edited.find("written")] = 'W';
         WriteBytes(table, edited);
         setTime(table, time);
       },
       false},
      {"replaced by another file of the same bytes and time",
       [&] {
         WriteBytes(cods + "copy.xml", written);
         setTime(cods + "copy.xml", timeOf(table));
         ASSERT_TRUE(MoveFileExW(kwin::Widen(cods + "copy.xml").c_str(), kwin::Widen(table).c_str(),
                                 MOVEFILE_REPLACE_EXISTING));
       },
       false},
      {"deleted", [&] { DeleteFileQuietly(table); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunAndShow({{"shown before"}});
    ASSERT_TRUE(asked.empty()) << asked[0].text;
    WriteBytesOfTheRun(written);
    Click(form->Button18);
    ASSERT_NE(Form2, nullptr);
    c.change();
    Show();
    EXPECT_EQ(Grid().Cells(1, 1), c.loads ? "written by the run" : "shown before");
    EXPECT_EQ(asked.size(), c.loads ? 0u : 1u);
    if (!c.loads && !asked.empty()) {
      EXPECT_EQ(asked[0].text.rfind("调用表“" + table + "”在本次调用API检查之后", 0), 0u)
          << asked[0].text;
    }
    EXPECT_FALSE(SpreadsheetObjectsAlive());
    asked.clear();
  }
}

TEST_P(Viewer, ALargeTableFillsTheGridAndCanBeSelectedByDragging) {
  std::vector<std::vector<std::string>> rows;
  for (int row = 1; row <= 10000; ++row) {
    std::vector<std::string> cells;
    for (int col = 1; col <= 6; ++col)
      cells.push_back("c" + std::to_string(col) + "r" + std::to_string(row));
    rows.push_back(cells);
  }
  RunAndShow(rows);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_EQ(Grid().ColCount(), 7);
  EXPECT_EQ(Grid().RowCount(), 10001);
  EXPECT_EQ(Grid().Cells(6, 10000), "c6r10000");

  SendMessageW(Grid().Handle, WM_LBUTTONDOWN, MK_LBUTTON, Centre(1, 1));
  SendMessageW(Grid().Handle, WM_MOUSEMOVE, MK_LBUTTON, Centre(3, 2));
  SendMessageW(Grid().Handle, WM_LBUTTONUP, 0, Centre(3, 2));
  kwin::GridRange range{};
  SendMessageW(Grid().Handle, kwin::GRM_GETSELECTION, 0, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.first.col, 1);
  EXPECT_EQ(range.first.row, 1);
  EXPECT_EQ(range.last.col, 3);
  EXPECT_EQ(range.last.row, 2);
  EXPECT_EQ(Form2->Label1.Text(), "c1r1");
}

// Which of the two windows comes first from the top of the screen's order.
bool InFrontOf(HWND front, HWND back) {
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == front) return true;
    if (w == back) return false;
  }
  return false;
}

// The box a handler of the viewer shows is the platform's own here: it
// belongs to the viewer, which is the active window again once it is
// closed; and an API run while the main window is in front brings the open
// viewer back to the front.
TEST_P(Viewer, StaysInFrontAfterItsOwnBoxAndComesBackWithTheNextApiRun) {
  form->Show(SW_SHOW);
  Form2->Show();
  ASSERT_EQ(GetActiveWindow(), Form2->Handle);
  form->Ask = [this](const std::string& text, const std::string& caption, UINT flags) {
    return form->ShowMessageBox(text, caption, flags);
  };
  // Closes the box from its own modal loop, noting who owns it.
  static HWND boxOwner;
  boxOwner = nullptr;
  UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) {
          wchar_t name[16] = {};
          GetClassNameW(window, name, 16);
          if (std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
          boxOwner = GetWindow(window, GW_OWNER);
          PostMessageW(window, WM_COMMAND, IDOK, 0);
          return FALSE;
        },
        0);
    if (boxOwner) KillTimer(nullptr, id);
  });
  DeleteFileQuietly(cods + "app.1.xml");
  Show();  // the table is missing: the error box
  KillTimer(nullptr, timer);
  EXPECT_EQ(boxOwner, Form2->Handle);
  EXPECT_EQ(GetActiveWindow(), Form2->Handle);
  EXPECT_TRUE(InFrontOf(Form2->Handle, form->Handle));

  SetActiveWindow(form->Handle);
  ASSERT_EQ(GetActiveWindow(), form->Handle);
  Click(form->Button18);
  EXPECT_EQ(GetActiveWindow(), Form2->Handle);
  EXPECT_TRUE(InFrontOf(Form2->Handle, form->Handle));
}

// The whole path with the project's own stand-ins: the Java runtime and the
// inspection classes of the build's application folder, a module of the
// simulator's COD format, the spreadsheet server registered in the prefix.
class RealStandIns : public CodTab {
 protected:
  void SetUp() override {
    CodTab::SetUp();
    std::string built = TestProgramFolder() + APP_FROM_TEST + "\\";
    std::replace(built.begin(), built.end(), '/', '\\');
    ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "api").c_str(), nullptr));
    for (const char* file : {"jre\\bin\\java.exe", "class\\Program.class", "class\\Program1.class",
                             "class\\Hex.class", "api\\brox.jar"})
      ASSERT_TRUE(
          CopyFileW(kwin::Widen(built + file).c_str(), kwin::Widen(app + file).c_str(), FALSE))
          << built + file;
  }
  // A signed application calling two members of the platform's API.
  void WriteModule(const std::string& path) const {
    cod::Module module;
    module.name = "Snake";
    module.version = "1.2";
    module.vendor = "Korvane";
    module.kind = cod::Kind::kApplication;
    module.title = "贪吃蛇";
    module.payload = {1, 2, 3, 4, 5};
    module.signatures = {{"QOR-DEV", cod::PayloadCheck(module.payload)}};
    module.calls = {{"net.qor.ui.Screen", "push", 3}, {"net.qor.io.Connector", "open", 1}};
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(cod::Encode(module, &bytes, &error)) << error;
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
  }
};

INSTANTIATE_TEST_SUITE_P(AppFolders, RealStandIns, ::testing::Values("Program Files & Co"));

TEST_P(RealStandIns, ChooseReportViewAndClick) {
  std::string cod = cods + "snake.1.cod";
  chosen = cod;
  WriteModule(cod);
  Plant(cods);  // the stand-in runtime refuses these if it is given them
  auto before = Contents(cods);
  Click(form->Button16);

  Click(form->Button17);
  std::vector<std::string> signatures = form->RichEdit1.Lines();
  ASSERT_FALSE(signatures.empty());
  std::string report;
  for (const std::string& line : signatures) report += line + "\n";
  EXPECT_NE(report.find("QOR-DEV"), std::string::npos) << report;

  Click(form->Button18);
  report.clear();
  for (const std::string& line : form->RichEdit1.Lines()) report += line + "\n";
  EXPECT_NE(report.find("push"), std::string::npos) << report;
  EXPECT_TRUE(Exists(cods + "snake.1.xml"));
  EXPECT_FALSE(ScriptFilesLeft());
  EXPECT_TRUE(asked.empty()) << asked[0].text;
  // Beside the COD file only the call table is new; the rest is as it was.
  auto after = Contents(cods);
  after.erase(std::remove_if(after.begin(), after.end(),
                             [](const auto& entry) { return entry.first == "snake.1.xml"; }),
              after.end());
  EXPECT_EQ(after, before);

  ASSERT_NE(Form2, nullptr);
  const TAdvStringGrid& grid = Form2->AdvStringGrid1;
  Click(Form2->Button1);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_EQ(grid.ColCount(), 6);  // the five columns of the table and the fixed one
  EXPECT_EQ(grid.RowCount(), 4);  // the header, two calls and the fixed row
  EXPECT_EQ(grid.Cells(1, 1), "Module");
  std::string calls;
  for (int row = 2; row < grid.RowCount(); ++row)
    for (int col = 1; col < grid.ColCount(); ++col) calls += grid.Cells(col, row) + "|";
  EXPECT_NE(calls.find("push"), std::string::npos) << calls;
  EXPECT_NE(calls.find("open"), std::string::npos) << calls;

  for (int col = 1; col < grid.ColCount(); ++col) {
    kwin::GridCell cell{col, 2};
    RECT r{};
    if (!SendMessageW(grid.Handle, kwin::GRM_GETCELLRECT, reinterpret_cast<WPARAM>(&cell),
                      reinterpret_cast<LPARAM>(&r)))
      continue;
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(grid.Handle, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(grid.Handle, WM_LBUTTONUP, 0, at);
    EXPECT_EQ(Form2->Label1.Text(), grid.Cells(col, 2));
  }
}

}  // namespace
}  // namespace korvane::testing
