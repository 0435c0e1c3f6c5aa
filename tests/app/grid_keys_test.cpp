// The module grid and the call viewer's grid as the user moves through them:
// scrolling by wheel and scroll bar, and the viewer's keys for selecting and
// copying cells.

#include <gtest/gtest.h>

#include <string>

#include "../win/uia_probe.h"
#include "AppFixture.h"
#include "Unit2.h"
#include "kwin/grid.h"

namespace korvane::testing {
namespace {

// Asks the grid for the pixel rectangle of one cell, with column before row, and returns whether
// the grid answered nonzero; TopRow treats a false answer as a row it cannot count.
bool CellRect(HWND grid, int col, int row, RECT* r) {
  kwin::GridCell cell{col, row};
  return SendMessageW(grid, kwin::GRM_GETCELLRECT, reinterpret_cast<WPARAM>(&cell),
                      reinterpret_cast<LPARAM>(r)) != FALSE;
}

// Pixels of the body scrolled out at the top.
int Scrolled(HWND grid) {
  SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(grid, SB_VERT, &info);
  return info.nPos;
}

// The largest scroll position the vertical bar allows, nMax - nPage + 1: a range of 0..2999 with a
// page of 400 gives 2600.
int MostScrolled(HWND grid) {
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  GetScrollInfo(grid, SB_VERT, &info);
  return info.nMax - static_cast<int>(info.nPage) + 1;
}

// The first row shown whole below the header row.
int TopRow(HWND grid) {
  // The bottom of the header cell in column 1 is the line a row's top must reach to count as shown
  // whole.
  RECT header{};
  CellRect(grid, 1, 0, &header);
  RECT r{};
  // The row count is asked again on each pass; -1 comes back when no row from 1 up qualifies.
  for (int row = 1; row < SendMessageW(grid, kwin::GRM_GETROWCOUNT, 0, 0); ++row)
    if (CellRect(grid, 1, row, &r) && r.top >= header.bottom) return row;
  return -1;
}

class GridKeys : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    viewer = new TForm2(form->ViewerOwner());  // frees itself as its window goes
  }
  void TearDown() override {
    if (IsWindow(viewer->Handle)) DestroyWindow(viewer->Handle);
    AppFixture::TearDown();
  }
  // Row 0 is the header, so the grid gets one row more than is filled; column 1 holds "r<n>",
  // column 2 "v<n>", and column 0 is left as it is.
  static void Fill(const TAdvStringGrid& grid, int rows) {
    grid.SetRowCount(rows + 1);
    for (int row = 1; row <= rows; ++row) {
      grid.SetCell(1, row, "r" + std::to_string(row));
      grid.SetCell(2, row, "v" + std::to_string(row));
    }
  }

  TForm2* viewer = nullptr;
};

// The suite runs once, with the application folder "korvane".
INSTANTIATE_TEST_SUITE_P(AppFolder, GridKeys, ::testing::Values("korvane"));

TEST_P(GridKeys, WheelAndScrollBarStepsMoveTheViewAndStopAtBothEnds) {
  struct Kind {
    const char* label;
    UINT message;
    WPARAM down, up;
    int rows;  // the rows one step moves; 0: one body height
  };
  // One wheel notch of WHEEL_DELTA in the high word, negated for down; a notch is expected to move
  // three rows.
  const Kind kinds[] = {
      {"wheel", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
       MAKEWPARAM(0, WHEEL_DELTA), 3},
      {"line", WM_VSCROLL, SB_LINEDOWN, SB_LINEUP, 1},
      {"page", WM_VSCROLL, SB_PAGEDOWN, SB_PAGEUP, 0},
  };
  Fill(form->advstringgrid1, 100);
  Fill(viewer->AdvStringGrid1, 100);
  for (const TAdvStringGrid* grid : {&form->advstringgrid1, &viewer->AdvStringGrid1}) {
    HWND window = grid->Handle;
    SCOPED_TRACE(grid == &form->advstringgrid1 ? "module grid" : "viewer");
    RECT first{}, second{}, client{};
    CellRect(window, 1, 1, &first);
    CellRect(window, 1, 2, &second);
    GetClientRect(window, &client);
    // With rows 20 px apart, row 1's top at 20 and a client bottom of 400, line is 20 and body is
    // 380.
    const int line = second.top - first.top;
    const int body = client.bottom - first.top;
    const int most = MostScrolled(window);
    // Room for more than four bodies keeps the two steps down from the top and the one step up
    // from the bottom inside the range.
    ASSERT_GT(most, 4 * body);
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(kind.label);
      const int step = kind.rows ? kind.rows * line : body;
      // Starting at the top, a step up must leave the position at 0 rather than go negative.
      SendMessageW(window, WM_VSCROLL, SB_TOP, 0);
      SendMessageW(window, kind.message, kind.up, 0);
      EXPECT_EQ(Scrolled(window), 0);  // stops at the top
      EXPECT_EQ(TopRow(window), 1);
      SendMessageW(window, kind.message, kind.down, 0);
      EXPECT_EQ(Scrolled(window), step);
      // Page steps are checked only in pixels, since a body height need not be a whole number of
      // rows.
      if (kind.rows) {
        EXPECT_EQ(TopRow(window), 1 + kind.rows);
      }
      SendMessageW(window, kind.message, kind.down, 0);
      EXPECT_EQ(Scrolled(window), 2 * step);
      SendMessageW(window, kind.message, kind.up, 0);
      SendMessageW(window, kind.message, kind.up, 0);
      EXPECT_EQ(Scrolled(window), 0);  // back
      EXPECT_EQ(TopRow(window), 1);

      SendMessageW(window, WM_VSCROLL, SB_BOTTOM, 0);
      EXPECT_EQ(Scrolled(window), most);
      SendMessageW(window, kind.message, kind.down, 0);
      EXPECT_EQ(Scrolled(window), most);  // stops at the bottom
      RECT last{};
      // At the bottom, row 100 must be reported and must end within the client area.
      ASSERT_TRUE(CellRect(window, 1, 100, &last));
      EXPECT_LE(last.bottom, client.bottom);
      SendMessageW(window, kind.message, kind.up, 0);
      EXPECT_EQ(Scrolled(window), most - step);
      SendMessageW(window, kind.message, kind.down, 0);
      EXPECT_EQ(Scrolled(window), most);
    }
  }
}

// Shift and Control are marked down with the high bit 0x80 in this thread's key state while the
// grid handles the key. Both are then cleared so that the next press carries no modifier. The
// lParam of 1 is a repeat count of one.
void PressKey(HWND grid, UINT key, bool shift = false, bool control = false) {
  BYTE keys[256] = {};
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  keys[VK_CONTROL] = control ? 0x80 : 0;
  SetKeyboardState(keys);
  SendMessageW(grid, WM_KEYDOWN, key, 1);
  keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
}

TEST_P(GridKeys, ViewerArrowsMoveShiftArrowsSelectAndCtrlCCopies) {
  const TAdvStringGrid& grid = viewer->AdvStringGrid1;
  Fill(grid, 40);
  grid.SetCell(3, 3, "a\tb");
  HWND window = grid.Handle;
  // Formats the selection as "col,row-col,row" from the range's first and last cells, for example
  // "2,2-3,3".
  auto selection = [&] {
    kwin::GridRange range{};
    SendMessageW(window, kwin::GRM_GETSELECTION, 0, reinterpret_cast<LPARAM>(&range));
    return std::to_string(range.first.col) + "," + std::to_string(range.first.row) + "-" +
           std::to_string(range.last.col) + "," + std::to_string(range.last.row);
  };
  struct Step {
    UINT key;
    bool shift;
    const char* selection;  // after the key
  };
  // Shift extends the range from the cell where it started. Two Shift+Left presses from 3,3 give
  // 1,2-2,3, because the first cell is the lesser column. Shift+Up at row 1 leaves the range as it
  // is, and a plain Right collapses it to the cell right of the current one, 2,2.
  const Step steps[] = {
      {VK_DOWN, false, "1,2-1,2"},  {VK_RIGHT, false, "2,2-2,2"}, {VK_DOWN, true, "2,2-2,3"},
      {VK_RIGHT, true, "2,2-3,3"},  {VK_LEFT, true, "2,2-2,3"},   {VK_LEFT, true, "1,2-2,3"},
      {VK_UP, true, "1,2-2,2"},     {VK_UP, true, "1,1-2,2"},     {VK_UP, true, "1,1-2,2"},
      {VK_RIGHT, false, "3,2-3,2"},
  };
  // Ctrl+Home and then Home put the current cell at 1,1.
  PressKey(window, VK_HOME, false, true);
  PressKey(window, VK_HOME);  // the fixed column is never current: 1,1
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.key) + (step.shift ? " with Shift" : ""));
    PressKey(window, step.key, step.shift);
    EXPECT_EQ(selection(), step.selection);
  }
  // Ctrl+Shift+End stretches the selection from 3,2 down to row 40 without moving the current row.
  PressKey(window, VK_END, true, true);
  EXPECT_EQ(selection(), "3,2-3,40");
  // The far corner scrolled into view; the current cell stayed.
  RECT r{};
  EXPECT_TRUE(CellRect(window, 3, 40, &r));
  EXPECT_EQ(grid.Row(), 2);

  // Up and Left move from 3,2 to 2,1, and three Shift presses select 2,1-3,3. The copy ends each
  // row with CRLF and separates cells with a tab, leaves empty cells empty and quotes the cell
  // that holds a tab.
  PressKey(window, VK_UP);
  PressKey(window, VK_LEFT);
  PressKey(window, VK_DOWN, true);
  PressKey(window, VK_DOWN, true);
  PressKey(window, VK_RIGHT, true);
  PressKey(window, 'C', false, true);
  EXPECT_EQ(ClipboardText().value_or(L"(clipboard busy)"), L"v1\t\r\nv2\t\r\nv3\t\"a\tb\"\r\n");
  // A plain Down collapses the selection to the single cell 2,2, so only "v2" is copied.
  PressKey(window, VK_DOWN);
  PressKey(window, 'C', false, true);
  EXPECT_EQ(ClipboardText().value_or(L"(clipboard busy)"), L"v2\r\n");
}

// The UI Automation table leaves out the header row, so GetItem(6, 0) is grid row 7 in column 1.
// Its row header is column 0's cell "7" and its column header is row 0's "类".
TEST_P(GridKeys, ViewerIsATableWithRowAndColumnHeaders) {
  using kwin::testing::ComPtr;
  const TAdvStringGrid& grid = viewer->AdvStringGrid1;
  Fill(grid, 40);
  grid.SetCell(1, 0, "类");
  grid.SetCell(0, 7, "7");
  ComPtr<IRawElementProviderSimple> root = kwin::testing::GridElementOf(grid.Handle);
  auto table = kwin::testing::Pattern<kwin::uia::IGridProvider>(root.Get(), UIA_GridPatternId);
  ASSERT_TRUE(table);
  int rows = 0, cols = 0;
  table->get_RowCount(&rows);
  table->get_ColumnCount(&cols);
  EXPECT_EQ(rows, 40);
  EXPECT_EQ(cols, 5);  // beside the fixed column
  ComPtr<IRawElementProviderSimple> cell;
  table->GetItem(6, 0, cell.GetAddressOf());
  EXPECT_EQ(kwin::testing::Name(cell.Get()), L"r7");
  auto item =
      kwin::testing::Pattern<kwin::uia::ITableItemProvider>(cell.Get(), UIA_TableItemPatternId);
  ASSERT_TRUE(item);
  SAFEARRAY* headers = nullptr;
  item->GetRowHeaderItems(&headers);
  EXPECT_EQ(kwin::testing::Names(headers), std::vector<std::wstring>{L"7"});
  item->GetColumnHeaderItems(&headers);
  EXPECT_EQ(kwin::testing::Names(headers), std::vector<std::wstring>{L"类"});
  // Not editable: no Value pattern.
  EXPECT_FALSE(kwin::testing::Pattern<kwin::uia::IValueProvider>(cell.Get(), UIA_ValuePatternId));
}

// Enter is claimed through DLGC_WANTMESSAGE, while Tab and Escape are left to the dialog. Arrows
// and characters are claimed for every key.
TEST_P(GridKeys, GridsTakeArrowsCharactersAndEnterButLeaveTabToTheDialog) {
  for (HWND grid : {form->advstringgrid1.Handle, viewer->AdvStringGrid1.Handle}) {
    struct Case {
      UINT key;
      bool wanted;
    };
    for (Case c : {Case{VK_RETURN, true}, Case{VK_TAB, false}, Case{VK_ESCAPE, false}}) {
      MSG message{grid, WM_KEYDOWN, c.key, 1, 0, {}};
      LRESULT code = SendMessageW(grid, WM_GETDLGCODE, c.key, reinterpret_cast<LPARAM>(&message));
      EXPECT_EQ((code & DLGC_WANTMESSAGE) != 0, c.wanted) << c.key;
      EXPECT_FALSE(code & DLGC_WANTTAB) << c.key;
      EXPECT_TRUE(code & DLGC_WANTARROWS);
      EXPECT_TRUE(code & DLGC_WANTCHARS);
    }
  }
}

}  // namespace
}  // namespace korvane::testing
