// The module grid of the tab "COD文件管理": reading the listing, a module's
// details and check-box ranges, driven by the button and by mouse and
// keyboard messages to the grid; against the recording double and against
// the simulated handheld.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "../win/uia_probe.h"
#include "AppFixture.h"
#include "FormAccess.h"
#include "kwin/grid.h"
#include "korvane/listing.h"
#include "korvane/text.h"
#include "kwin/text.h"
#include "system_text.h"

namespace korvane::testing {
namespace {

using systemtext::Local;

const char kTotals[] = "57 modules, 9000 bytes; 1048576 bytes free";

// Heading lines, the closing line and a totals line around the module lines.
std::vector<std::string> ListingLines(const std::vector<std::string>& modules,
                                      const std::string& totals = kTotals) {
  std::vector<std::string> lines = {"Modules on the handheld", "Name        Version"};
  lines.insert(lines.end(), modules.begin(), modules.end());
  lines.push_back("-----------");
  lines.push_back(totals);
  return lines;
}

std::string Listing(const std::vector<std::string>& modules, const std::string& totals = kTotals) {
  std::string text;
  for (const std::string& line : ListingLines(modules, totals)) text += line + "\r\n";
  return text;
}

std::vector<std::string> Modules(int count) {
  std::vector<std::string> modules;
  for (int i = 1; i <= count; ++i) modules.push_back("m" + std::to_string(i) + " 1.0 app");
  return modules;
}

class ModuleTab : public AppFixture {
 protected:
  std::string Tool() const {
    std::string tool = app + "zemblor.exe";
    return tool.find_first_of(" &%") == std::string::npos ? tool : "\"" + tool + "\"";
  }
  const TAdvStringGrid& Grid() const { return form->advstringgrid1; }

  // Reads the module list as the user does: a click on "从手机读取"; the
  // tool writes it in the console's code page.
  void Read(const std::string& listing) {
    SetOutput(kwin::ToCodePage(listing, CP_OEMCP));
    SendMessageW(form->Button7.Handle, BM_CLICK, 0, 0);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int row = 1; row < Grid().RowCount(); ++row) names.push_back(Grid().Cells(1, row));
    return names;
  }
  // Per body row: -1 without a check box, else 0 or 1.
  std::vector<int> Boxes() const {
    std::vector<int> boxes;
    for (int row = 1; row < Grid().RowCount(); ++row) {
      std::optional<bool> state = Grid().GetCheckBoxState(0, row);
      boxes.push_back(state ? *state : -1);
    }
    return boxes;
  }
  std::vector<int> CheckedRows() const {
    std::vector<int> rows;
    std::vector<int> boxes = Boxes();
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i] == 1) rows.push_back(static_cast<int>(i) + 1);
    return rows;
  }

  LPARAM Centre(int col, int row) const {
    kwin::GridCell cell{col, row};
    RECT r{};
    EXPECT_TRUE(SendMessageW(Grid().Handle, kwin::GRM_GETCELLRECT, reinterpret_cast<WPARAM>(&cell),
                             reinterpret_cast<LPARAM>(&r)));
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // A click as the mouse makes it, Shift held or not.
  void Click(int col, int row, bool shift = false) const {
    UINT keys = shift ? MK_SHIFT : 0;
    SendMessageW(Grid().Handle, WM_LBUTTONDOWN, MK_LBUTTON | keys, Centre(col, row));
    SendMessageW(Grid().Handle, WM_LBUTTONUP, keys, Centre(col, row));
  }
  // Types over a cell's text through the grid's editor.
  void TypeOver(int col, int row, const std::wstring& text) const {
    Click(col, row);
    for (wchar_t c : text) SendMessageW(Grid().Handle, WM_CHAR, c, 0);
    HWND editor = FindWindowExW(Grid().Handle, nullptr, L"EDIT", nullptr);
    ASSERT_NE(editor, nullptr);
    SendMessageW(editor, WM_KEYDOWN, VK_RETURN, 1);
  }
};

INSTANTIATE_TEST_SUITE_P(AppFolders, ModuleTab,
                         ::testing::Values("korvane", "Program Files & Co", "工具 100%"));

TEST_P(ModuleTab, ReadFillsOneRowPerModuleLineAndSumsUpTheTotals) {
  const std::vector<std::string> modules = {"net_qor_api 4.2 system", "mail 1.0 app",
                                            "dynamic_x 1.0", Local("游戏 2.0 app"),
                                            "Net_qor_api 1.0"};
  struct Case {
    bool hide;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {false, {"net_qor_api ", "mail ", "dynamic_x ", Local("游戏 "), "Net_qor_api "}},
      {true, {"mail ", Local("游戏 "), "Net_qor_api "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hide);
    form->CheckBox7.SetChecked(c.hide);
    Read(Listing(modules));
    ASSERT_TRUE(asked.empty()) << asked[0].text;
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(Grid().Cells(0, 0), " ");
    EXPECT_EQ(Grid().Cells(1, 0), "模块");
    EXPECT_EQ(Boxes(), std::vector<int>(c.names.size(), 0));
    EXPECT_EQ(Grid().FixedCols(), 0);
    EXPECT_EQ(form->Label20.Text(), "模块:57 ");  // the tool's count, not the rows'
    EXPECT_EQ(form->Label21.Text(), "容量:1048576 bytes");
    // The listing stays in the pane as the tool wrote it, and in the folder.
    EXPECT_EQ(form->RichEdit1.Lines(), ListingLines(modules));
  }
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].commandLine.rfind(Tool() + " -u dir", 0), 0u) << runs[0].commandLine;
  EXPECT_EQ(ReadBytes(app + "dir.txt"), kwin::ToCodePage(Listing(modules), CP_OEMCP));
}

// What does not depend on the application folder's name.
class ModuleGrid : public ModuleTab {};
INSTANTIATE_TEST_SUITE_P(AppFolder, ModuleGrid, ::testing::Values("korvane"));

TEST_P(ModuleGrid, ListingsWithoutModulesKeepTheRowCountWithEmptyUncheckedRows) {
  // At start: 17 rows, the box column fixed.
  EXPECT_EQ(Grid().RowCount(), 17);
  EXPECT_EQ(Grid().FixedCols(), 1);
  Read("h\r\nh\r\nnot a module\r\n4 modules; 77 bytes\r\n");  // four lines
  EXPECT_EQ(Names(), std::vector<std::string>(16, ""));
  EXPECT_EQ(Boxes(), std::vector<int>(16, -1));  // no module, no box
  EXPECT_EQ(Grid().FixedCols(), 0);
  EXPECT_EQ(form->Label20.Text(), "模块:4 ");
  EXPECT_EQ(form->Label21.Text(), "容量:77 bytes");

  Read(Listing(Modules(5)));
  Click(0, 2);
  Read(Listing(Modules(3)));  // fewer modules: the grid shrinks, all unchecked again
  EXPECT_EQ(Names(), (std::vector<std::string>{"m1 ", "m2 ", "m3 "}));
  EXPECT_EQ(Boxes(), (std::vector<int>{0, 0, 0}));
  Read("one line only 5 x; 6 y");
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(Boxes(), (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(form->Label20.Text(), "模块:one ");
  EXPECT_TRUE(asked.empty());
}

TEST_P(ModuleGrid, RowsWithoutAModuleNameHaveNoBoxAndAreNeverSelected) {
  form->CheckBox7.SetChecked(true);
  Read(Listing(Modules(2)));
  // Only system modules left: the rows stay, empty and without boxes; clicks
  // and a Shift range check nothing.
  Read(Listing({"net_qor_api 4.2 system", "dynamic_x 1.0"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(Boxes(), (std::vector<int>{-1, -1}));
  Click(0, 1);
  Click(0, 2, true);
  Click(0, 1, true);
  EXPECT_EQ(Boxes(), (std::vector<int>{-1, -1}));
  EXPECT_TRUE(form->SelectedRows().empty());
  // A line that begins with a blank gives a blank name: no box either.
  Read(Listing({" 1.0 blank", "m9 1.0"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{" ", "m9 "}));
  EXPECT_EQ(Boxes(), (std::vector<int>{-1, 0}));

  // A checked module whose name is typed away leaves the selection.
  Read(Listing(Modules(3)));
  Click(0, 1);
  Click(0, 2);
  TypeOver(1, 1, L"  ");
  EXPECT_EQ(Boxes(), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(form->SelectedRows(), (std::vector<int>{2}));
  EXPECT_EQ(form->SelectedNames(), (std::vector<std::string>{"m2"}));
  EXPECT_TRUE(asked.empty());
}

TEST_P(ModuleGrid, ACancelledInstallChoiceLeavesGridLabelsAndFolderAsTheyWere) {
  std::optional<std::string> choice;
  form->FolderBrowser = [&](const std::string&, const std::string&) { return choice; };
  Read(Listing(Modules(3)));
  Click(0, 2);
  form->Dispatch(&TForm1::Button8Click);
  EXPECT_EQ(Names(), (std::vector<std::string>{"m1 ", "m2 ", "m3 "}));
  EXPECT_EQ(Boxes(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(Grid().Cells(1, 0), "模块");
  EXPECT_EQ(form->Label20.Text(), "模块:57 ");
  EXPECT_EQ(form->Label21.Text(), "容量:1048576 bytes");
  EXPECT_EQ(TForm1Access::InstallFolder(*form), "");

  // After a confirmed choice, a cancelled one keeps that folder's listing
  // and the folder it came from.
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "ini").c_str(), nullptr));
  std::string folder = app + "cods";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder).c_str(), nullptr));
  WriteBytes(folder + "\\a.cod", "x");
  choice = folder;
  form->Dispatch(&TForm1::Button8Click);
  choice.reset();
  form->Dispatch(&TForm1::Button8Click);
  EXPECT_EQ(Grid().Cells(1, 0), "COD文件");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Boxes(), (std::vector<int>{0}));
  EXPECT_EQ(TForm1Access::InstallFolder(*form), folder);
}

TEST_P(ModuleTab, EmptyListingEndsInTheErrorBoxWithTheGridClearedAndTheCountMarked) {
  Read(Listing(Modules(3)));
  Read("");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "模块清单“" + app + "dir.txt”是空的，没有合计行.");
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(Grid().Cells(1, 0), "模块");
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(Boxes(), (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(Grid().FixedCols(), 1);
  EXPECT_EQ(form->Label20.Text(), "模块:57 （上次读取）");
}

TEST_P(ModuleTab, ListingThatCannotBeOpenedLeavesGridAndLabelsAsTheyWere) {
  Read(Listing(Modules(2)));
  // A folder in the way: the interpreter cannot write the listing.
  ASSERT_TRUE(DeleteFileW(kwin::Widen(app + "dir.txt").c_str()));
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "dir.txt").c_str(), nullptr));
  Read(Listing(Modules(4)));
  EXPECT_EQ(Names(), (std::vector<std::string>{"m1 ", "m2 "}));
  EXPECT_EQ(Boxes(), (std::vector<int>{0, 0}));
}

TEST_P(ModuleTab, FailedReadsShowWhatTheToolSaidAndKeepGridAndLabels) {
  Read(Listing(Modules(2)));
  struct Case {
    const char* label;
    std::function<void()> arrange;
    std::string printed, failure;
  };
  const Case cases[] = {
      {"handheld disconnected",
       [&] {
         SetExitCode(3);
         SetError("USB: no device answers\r\n");
       },
       "No handheld connected", "命令执行失败，退出代码 3"},
      {"loader missing",
       [&] { ASSERT_TRUE(DeleteFileW(kwin::Widen(app + "zemblor.exe").c_str())); }, "",
       MissingLoaderLine()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.arrange();
    Read("No handheld connected\r\n");
    EXPECT_TRUE(asked.empty()) << asked[0].text;
    std::vector<std::string> pane = form->RichEdit1.Lines();
    ASSERT_FALSE(pane.empty());
    if (!c.printed.empty()) {
      // What the tool printed on standard output, then on standard error,
      // which stays out of the listing file.
      EXPECT_EQ(pane, (std::vector<std::string>{c.printed, "USB: no device answers", c.failure}));
      EXPECT_EQ(ReadBytes(app + "dir.txt"), c.printed + "\r\n");
    }
    EXPECT_EQ(pane.back(), c.failure);
    EXPECT_EQ(Names(), (std::vector<std::string>{"m1 ", "m2 "}));
    EXPECT_EQ(Boxes(), (std::vector<int>{0, 0}));
    // The count says, once, that it is the list read last.
    EXPECT_EQ(form->Label20.Text(), "模块:57 （上次读取）");
    EXPECT_EQ(form->Label21.Text(), "容量:1048576 bytes");
  }
  // A read that works again shows the new count alone.
  ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "zemblor_double.exe").c_str(),
                        kwin::Widen(app + "zemblor.exe").c_str(), FALSE));
  SetExitCode(0);
  Read(Listing(Modules(2)));
  EXPECT_EQ(form->Label20.Text(), "模块:57 ");
}

TEST_P(ModuleGrid, AShorterListingShowsItsFirstRows) {
  Read(Listing(Modules(200)));
  SendMessageW(Grid().Handle, WM_VSCROLL, SB_BOTTOM, 0);
  kwin::GridCell first{1, 1};
  RECT r{};
  ASSERT_FALSE(SendMessageW(Grid().Handle, kwin::GRM_GETCELLRECT, reinterpret_cast<WPARAM>(&first),
                            reinterpret_cast<LPARAM>(&r)));
  Read(Listing(Modules(100)));
  EXPECT_TRUE(SendMessageW(Grid().Handle, kwin::GRM_GETCELLRECT, reinterpret_cast<WPARAM>(&first),
                           reinterpret_cast<LPARAM>(&r)));
}

// After a read, the current cell, which a screen reader takes for the
// focus, is on the module the user was on, in the same column, while the
// listing still holds it; else on the row they were on, or the last one.
TEST_P(ModuleGrid, AReadKeepsTheUserOnTheirModule) {
  auto modules = [](std::vector<int> numbers) {
    std::vector<std::string> lines;
    for (int n : numbers) lines.push_back("m" + std::to_string(n) + " 1.0 app");
    return lines;
  };
  struct Case {
    const char* label;
    kwin::GridCell on;  // before the read
    std::vector<int> listed;
    kwin::GridCell after;
    std::wstring focused;
  };
  const Case cases[] = {
      {"a module above gone", {1, 3}, {2, 3, 4, 5}, {1, 2}, L"m3"},
      {"on its box, modules above added", {0, 3}, {7, 8, 1, 2, 3, 4}, {0, 5}, L"m3，未勾选"},
      {"the module gone", {1, 3}, {1, 2, 4, 5}, {1, 3}, L"m4"},
      {"the module and the rows after it gone", {1, 5}, {1, 2}, {1, 2}, L"m2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Read(Listing(Modules(5)));
    SendMessageW(Grid().Handle, kwin::GRM_SETCURRENT, 0, reinterpret_cast<LPARAM>(&c.on));
    Read(Listing(modules(c.listed)));
    EXPECT_EQ(Grid().Col(), c.after.col);
    EXPECT_EQ(Grid().Row(), c.after.row);
    kwin::testing::ComPtr<IRawElementProviderFragment> focused;
    kwin::testing::As<IRawElementProviderFragmentRoot>(
        kwin::testing::GridElementOf(Grid().Handle).Get(),
        __uuidof(IRawElementProviderFragmentRoot))
        ->GetFocus(focused.GetAddressOf());
    EXPECT_EQ(kwin::testing::Name(focused.Get()), c.focused);
  }
}

TEST_P(ModuleTab, ClickOnANameShowsThatModulesDetailsAndTogglesNothing) {
  Read(Listing({"net_qor_api 4.2 system", "mail 1.0", "x 1", "y 1", "z 1"}));
  SetOutput("Module:     net_qor_api\r\nVersion:    4.2\r\n");
  Click(1, 1);
  EXPECT_EQ(form->RichEdit1.Lines(),
            (std::vector<std::string>{"Module:     net_qor_api", "Version:    4.2"}));
  Click(0, 2);  // a box: toggled, nothing run
  TypeOver(1, 3, L"  my game ");
  Click(1, 3);
  TypeOver(1, 4, L" ");
  Click(1, 4);
  // The listing, then a run for each click on a name, typing's included; a
  // blank name asks about no module.
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[1].commandLine, Tool() + " -u info -d net_qor_api.cod");
  EXPECT_EQ(runs[1].show, SW_HIDE);
  EXPECT_EQ(runs[3].commandLine, Tool() + " -u info -d \"my game.cod\"");
  for (const Run& run : runs) EXPECT_EQ(run.commandLine.find(" .cod"), std::string::npos);
  EXPECT_EQ(Boxes(), (std::vector<int>{0, 1, 0, 0, 0}));
}

TEST_P(ModuleTab, NameThatWouldSmuggleInArgumentsIsRefusedAndNothingRuns) {
  Read(Listing({"x\"\t-u\twipe\t\"y 1.0", "mail 1.0"}));
  Click(1, 1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].text.find("第 1 行的模块名"), std::string::npos) << asked[0].text;
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(Runs().size(), 1u);  // the listing's run only
}

TEST_P(ModuleGrid, ShiftClickPairsSetEveryBoxBetweenToTheAnchorsState) {
  struct Step {
    int col, row;
    bool shift;
  };
  struct Case {
    const char* label;
    std::vector<int> checkedBefore;
    std::vector<Step> clicks;
    std::vector<int> checked;
  };
  const Case cases[] = {
      {"box of row 2, then the name of row 6", {}, {{0, 2, true}, {1, 6, true}}, {2, 3, 4, 5, 6}},
      {"box of row 2, then row 1", {}, {{0, 2, true}, {1, 1, true}}, {1, 2}},
      {"clicks without Shift between",
       {},
       {{0, 2, true}, {0, 8, false}, {1, 4, true}},
       {2, 3, 4, 8}},
      {"an unchecked anchor clears", {2, 3, 4, 5}, {{1, 6, true}, {0, 3, true}}, {2}},
      {"a checked box unchecked by the anchor click",
       {1, 2, 3, 4, 5, 6},
       {{0, 6, true}, {1, 2, true}},
       {1}},
      {"the same row twice sets nothing", {}, {{1, 4, true}, {1, 4, true}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Read(Listing(Modules(9)));
    for (int row : c.checkedBefore) form->advstringgrid1.SetCheckBoxState(0, row, true);
    for (const Step& step : c.clicks) Click(step.col, step.row, step.shift);
    EXPECT_EQ(CheckedRows(), c.checked);
    EXPECT_FALSE(TForm1Access::RangePending(*form));
  }
  // After the pair on one row, the next Shift-click starts a new range.
  Click(0, 7, true);
  EXPECT_TRUE(TForm1Access::RangePending(*form));
  EXPECT_EQ(TForm1Access::RangeAnchorRow(*form), 7);
  EXPECT_TRUE(TForm1Access::RangeState(*form));
}

TEST_P(ModuleGrid, ARangeSpansANewListing) {
  Read(Listing(Modules(9)));
  Click(0, 2, true);
  Read(Listing(Modules(6)));
  Click(1, 5, true);
  EXPECT_EQ(CheckedRows(), (std::vector<int>{2, 3, 4, 5}));
  // Rows the new listing does not have are left alone.
  Click(0, 3, true);  // unchecks row 3: the anchor's state is now unchecked
  Read(Listing(Modules(2)));
  Click(1, 1, true);
  EXPECT_EQ(Boxes(), (std::vector<int>{0, 0}));
  EXPECT_TRUE(asked.empty());
}

TEST_P(ModuleGrid, SelectionIsTheCheckedRowsNamesTopToBottom) {
  Read(Listing(Modules(4)));
  Click(0, 3);
  Click(0, 1);
  TypeOver(1, 3, L" typed name  ");
  EXPECT_EQ(form->SelectedNames(), (std::vector<std::string>{"m1", "typed name"}));
  Click(0, 1);
  Click(0, 3);
  EXPECT_TRUE(form->SelectedNames().empty());
}

// A key as the keyboard gives it to the focused grid: the key, then the
// character TranslateMessage makes of it, with the modifiers held meanwhile.
struct Press {
  UINT key;
  bool shift = false;
  bool control = false;
};

void PressKey(HWND grid, const Press& press) {
  BYTE keys[256] = {};
  keys[VK_SHIFT] = press.shift ? 0x80 : 0;
  keys[VK_CONTROL] = press.control ? 0x80 : 0;
  SetKeyboardState(keys);
  SendMessageW(grid, WM_KEYDOWN, press.key, 1);
  if (press.key == VK_SPACE) SendMessageW(grid, WM_CHAR, L' ', 1);
  if (press.key == VK_RETURN) SendMessageW(grid, WM_CHAR, L'\r', 1);
  keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
}

TEST_P(ModuleGrid, KeysDoWhatTheMouseDoes) {
  const Press up{VK_UP}, down{VK_DOWN}, left{VK_LEFT}, right{VK_RIGHT}, space{VK_SPACE},
      shiftSpace{VK_SPACE, true}, enter{VK_RETURN}, last{VK_END, false, true}, pageDown{VK_NEXT};
  struct Case {
    const char* label;
    std::vector<Press> keys;  // from the name of row 1
    std::vector<int> checked;
    std::vector<std::string> details;  // the modules whose details ran, in order
  };
  const Case cases[] = {
      {"Space on a name checks its row", {down, space}, {2}, {}},
      {"Space twice", {down, space, space}, {}, {}},
      {"Space on the box", {left, down, down, space}, {3}, {}},
      {"Ctrl+End, then Space", {last, space}, {9}, {}},
      {"Page Down goes a body height down", {pageDown, space}, {9}, {}},
      {"Shift+Space on the box of row 2, then on the name of row 6",
       {left, down, shiftSpace, right, down, down, down, down, shiftSpace},
       {2, 3, 4, 5, 6},
       {}},
      {"the same with the second end on row 1",
       {left, down, shiftSpace, up, shiftSpace},
       {1, 2},
       {}},
      {"Shift+Space twice on one name sets nothing", {down, down, shiftSpace, shiftSpace}, {}, {}},
      {"Shift+Space on a name, then on a box",
       {down, shiftSpace, left, down, down, shiftSpace},
       {},
       {}},
      {"Enter on a name shows its details", {down, down, enter, up, enter}, {}, {"m3", "m2"}},
      {"Enter on a box runs nothing", {left, enter}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Read(Listing(Modules(9)));
    size_t before = Runs().size();
    SetFocus(Grid().Handle);
    for (const Press& p : {Press{VK_HOME, false, true}, Press{VK_HOME}, right})
      PressKey(Grid().Handle, p);
    for (const Press& p : c.keys) PressKey(Grid().Handle, p);
    EXPECT_EQ(CheckedRows(), c.checked);
    EXPECT_FALSE(TForm1Access::RangePending(*form));
    std::vector<std::string> details;
    std::vector<Run> runs = Runs();
    for (size_t i = before; i < runs.size(); ++i) details.push_back(runs[i].commandLine);
    std::vector<std::string> expected;
    for (const std::string& name : c.details)
      expected.push_back(Tool() + " -u info -d " + name + ".cod");
    EXPECT_EQ(details, expected);
    // Space is no typing: no editor opened over the name.
    EXPECT_FALSE(IsWindowVisible(FindWindowExW(Grid().Handle, nullptr, L"EDIT", nullptr)));
  }
  EXPECT_TRUE(asked.empty());
}

TEST_P(ModuleGrid, ScreenReadersReadTheListingAndToggleItsBoxesAsAClickDoes) {
  using kwin::testing::ComPtr;
  Read(Listing(Modules(5)));
  ComPtr<IRawElementProviderSimple> root = kwin::testing::GridElementOf(Grid().Handle);
  ASSERT_TRUE(root);
  auto table = kwin::testing::Pattern<kwin::uia::IGridProvider>(root.Get(), UIA_GridPatternId);
  ASSERT_TRUE(table);
  int rows = 0, cols = 0;
  table->get_RowCount(&rows);
  table->get_ColumnCount(&cols);
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(cols, 2);
  SAFEARRAY* headers = nullptr;
  kwin::testing::Pattern<kwin::uia::ITableProvider>(root.Get(), UIA_TablePatternId)
      ->GetColumnHeaders(&headers);
  // Read as they show: the blank header of the boxes says nothing.
  EXPECT_EQ(kwin::testing::Names(headers), (std::vector<std::wstring>{L"", L"模块"}));
  auto item = [&](int row, int col) {
    ComPtr<IRawElementProviderSimple> element;
    table->GetItem(row, col, element.GetAddressOf());
    return element;
  };
  auto state = [&](int row) {
    auto toggle =
        kwin::testing::Pattern<kwin::uia::IToggleProvider>(item(row, 0).Get(), UIA_TogglePatternId);
    kwin::uia::ToggleState value = kwin::uia::kToggleIndeterminate;
    if (toggle) toggle->get_ToggleState(&value);
    return value;
  };
  // A name without the listing's closing blank, a box with its module.
  EXPECT_EQ(kwin::testing::Name(item(1, 1).Get()), L"m2");
  EXPECT_EQ(kwin::testing::Name(item(1, 0).Get()), L"m2，未勾选");
  Click(0, 3);
  EXPECT_EQ(kwin::testing::Name(item(2, 0).Get()), L"m3，已勾选");
  EXPECT_EQ(state(2), kwin::uia::kToggleOn);
  EXPECT_EQ(state(1), kwin::uia::kToggleOff);

  ComPtr<IRawElementProviderSimple> fifth = item(4, 0);
  auto toggle =
      kwin::testing::Pattern<kwin::uia::IToggleProvider>(fifth.Get(), UIA_TogglePatternId);
  ASSERT_TRUE(toggle);
  EXPECT_EQ(toggle->Toggle(), S_OK);
  EXPECT_EQ(CheckedRows(), (std::vector<int>{3, 5}));
  EXPECT_EQ(form->advstringgrid1.Row(), 5);
  EXPECT_FALSE(TForm1Access::RangePending(*form));
  EXPECT_EQ(Runs().size(), 1u);  // the listing's: a box runs nothing

  // A new read: the elements of the old listing are gone, the grid's stays.
  Read(Listing(Modules(3)));
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(fifth->GetPropertyValue(UIA_NamePropertyId, &value), kwin::uia::kElementNotAvailable);
  table->get_RowCount(&rows);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(state(2), kwin::uia::kToggleOff);
}

// korvane against the simulated handheld: its listing must fill the grid by
// korvane's own reading of the layout.
class SimulatedHandheld : public ModuleTab {
 protected:
  void SetUp() override {
    ModuleTab::SetUp();
    ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "zemblor.exe").c_str(),
                          kwin::Widen(app + "zemblor.exe").c_str(), FALSE));
    std::string root = app.substr(0, app.find_last_of('\\', app.size() - 2) + 1);
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", kwin::Widen(root + "handheld").c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", nullptr);
    ModuleTab::TearDown();
  }
};

INSTANTIATE_TEST_SUITE_P(AppFolders, SimulatedHandheld,
                         ::testing::Values("korvane", "Program Files & Co"));

TEST_P(SimulatedHandheld, ItsListingFillsTheGridAndItsDetailsFollowAClick) {
  form->CheckBox7.SetChecked(false);
  SendMessageW(form->Button7.Handle, BM_CLICK, 0, 0);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 30u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_GE(name.size(), 2u);
    EXPECT_EQ(name.find(' '), name.size() - 1);  // one word and its closing blank
  }
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return IsSystemModuleName(n); }),
            20);
  EXPECT_EQ(form->Label20.Text(), "模块:30 ");
  std::string capacity = form->Label21.Text();
  EXPECT_EQ(capacity.rfind("容量:", 0), 0u) << capacity;
  EXPECT_TRUE(capacity.ends_with(" bytes")) << capacity;
  EXPECT_GT(std::stoll(capacity.substr(std::string("容量:").size())), 0);

  form->CheckBox7.SetChecked(true);
  SendMessageW(form->Button7.Handle, BM_CLICK, 0, 0);
  names = Names();
  ASSERT_EQ(names.size(), 10u);
  EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                           [](const std::string& n) { return IsSystemModuleName(n); }));

  Click(1, 1);
  std::vector<std::string> details = form->RichEdit1.Lines();
  ASSERT_FALSE(details.empty());
  EXPECT_EQ(details[0], "Module:     " + Strip(names[0]));
}

// How much of the grid's vertical scroll-bar arrows the screen shows in
// black: the part of their pixels that are.
double BlackInArrows(HWND grid) {
  SCROLLBARINFO bar{};
  bar.cbSize = sizeof bar;
  if (!GetScrollBarInfo(grid, OBJID_VSCROLL, &bar)) return 1;
  // The arrows are as high as the bar is wide.
  const int width = bar.rcScrollBar.right - bar.rcScrollBar.left;
  const int arrow = width;
  HDC screen = GetDC(nullptr);
  int black = 0, all = 0;
  for (int top : {bar.rcScrollBar.top, bar.rcScrollBar.bottom - arrow})
    for (int y = top; y < top + arrow; ++y)
      for (int x = bar.rcScrollBar.left; x < bar.rcScrollBar.left + width; ++x, ++all)
        black += GetPixel(screen, x, y) == RGB(0, 0, 0);
  ReleaseDC(nullptr, screen);
  return all == 0 ? 1 : static_cast<double>(black) / all;
}

// The grid's scroll bar draws its arrows after a read as before it: not
// as black squares, which a draw of themed parts on two threads at once
// leaves under Wine.
TEST_P(SimulatedHandheld, TheScrollBarsArrowsDrawAfterEachRead) {
  form->UsbHubNames = [] { return std::vector<std::string>{}; };
  form->Show(SW_SHOW);
  SetForegroundWindow(form->Handle);
  auto settle = [] {
    for (int i = 0; i < 40; ++i) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(25);
    }
  };
  settle();
  HWND grid = form->advstringgrid1.Handle;
  EXPECT_LT(BlackInArrows(grid), 0.5) << "before any read";
  form->CheckBox7.SetChecked(false);
  for (int read = 1; read <= 6; ++read) {
    SCOPED_TRACE("read " + std::to_string(read));
    SendMessageW(form->Button7.Handle, BM_CLICK, 0, 0);
    settle();
    ASSERT_EQ(Names().size(), 30u);
    EXPECT_LT(BlackInArrows(grid), 0.5);
  }
}

}  // namespace
}  // namespace korvane::testing
