// The grid's UI Automation elements, read and used through their own
// interfaces in-process (Wine's client side of UI Automation is mostly
// missing), in a hidden window that records what the grid tells it.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "../../win/src/grid_uia.h"
#include "grid_host.h"
#include "grid_reader.h"
#include "korvane/command_line.h"
#include "korvane/error.h"
#include "kwin/grid.h"
#include "kwin/process.h"
#include "kwin/text.h"
#include "uia_probe.h"

namespace kwin::testing {
namespace {

// GridUia: the grid as its UI Automation element sees it. Elements count body rows from 0 and
// leave the header row out, while the grid's messages count the header as row 0, so element row r
// is grid row r + 1; Item(2, 0), for example, is the box of grid row 3, whose name "m3" it takes.
class GridUia : public GridHost {
 protected:
  void SetUp() override {
    GridHost::SetUp();
    // A host that failed has no grid to send to; the fatal failure is already reported.
    if (HasFatalFailure()) return;
    // The module grid's shape after a read: a header row over a box column
    // and a name column, and a third column.
    Send(GRM_SETCOLCOUNT, 3);
    Send(GRM_SETROWCOUNT, 30);
    Send(GRM_SETFIXEDROWS, 1);
    Send(GRM_SETFIXEDCOLS, 0);
    // Column 0's header gets no text, so its header item's name is the empty string in the tests
    // below.
    SetText(1, 0, L"模块");
    SetText(2, 0, L"大小");
    for (int row = 1; row < 30; ++row) {
      // Only grid row 4's box starts checked, which is element (3, 0) and the one case expected as
      // on.
      AddBox(0, row, row == 4);
      SetText(1, row, L"m" + std::to_wstring(row));
    }
    // Every test reads through this element; the ASSERT lets them use it without a check of their
    // own.
    root = GridElementOf(grid);
    ASSERT_TRUE(root);
  }
  // Item asks the Grid pattern for a body cell; it stays null when there is no pattern or GetItem
  // refuses, as for row 29, one past the last body row.
  ComPtr<IRawElementProviderSimple> Item(int row, int col) const {
    ComPtr<IRawElementProviderSimple> item;
    auto table = Pattern<uia::IGridProvider>(root.Get(), UIA_GridPatternId);
    if (table) table->GetItem(row, col, item.GetAddressOf());
    return item;
  }
  // Body row and column of a cell's element, "row,col".
  static std::string Place(IUnknown* element) {
    // Asks the element itself for its row and column, so a test can check where an element found
    // by navigation, a point or the focus lies.
    auto item = As<uia::IGridItemProvider>(element, uia::kIidGridItemProvider);
    if (!item) return "(no grid item)";
    int row = -1, col = -1;
    item->get_Row(&row);
    item->get_Column(&col);
    return std::to_string(row) + "," + std::to_string(col);
  }
  // Focused: the fragment root's answer to GetFocus, null when it names no element.
  ComPtr<IRawElementProviderFragment> Focused() const {
    ComPtr<IRawElementProviderFragment> focused;
    As<IRawElementProviderFragmentRoot>(root.Get(), __uuidof(IRawElementProviderFragmentRoot))
        ->GetFocus(focused.GetAddressOf());
    return focused;
  }

  void Notified(const NMHDR& header) override {
    // A handler that runs a program, as korvane's does for a click on a
    // name: its thread answers only what is sent to it meanwhile.
    if (header.code == GRN_CLICKCELL && clickTakesMs) {
      DWORD end = GetTickCount() + clickTakesMs;
      // The signed difference keeps the wait right when GetTickCount wraps; left is the time still
      // to wait.
      for (LONG left; (left = static_cast<LONG>(end - GetTickCount())) > 0;) {
        MSG message;
        // PeekMessageW answers messages sent from other threads whatever its filter, so requests
        // of UI Automation are answered here while posted input waits in the queue.
        while (PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
          DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left),
                                  QS_SENDMESSAGE | QS_PAINT);
      }
    }
    if (header.code == GRN_CLICKCELL) {
      GridCell c = reinterpret_cast<const GridCellNotify&>(header).cell;
      // The box's state is read when the parent hears of the click, so the events show whether the
      // box changed before the notification.
      events.push_back("click " + std::to_string(c.col) + "," + std::to_string(c.row) + " box " +
                       std::to_string(Box(c.col, c.row)));
    } else if (header.code == GRN_MOUSEUP) {
      const auto& up = reinterpret_cast<const GridMouseNotify&>(header);
      // Only Shift matters here; every button's release reads "up".
      events.push_back(std::string("up ") + (up.keys & MK_SHIFT ? "shift" : "plain"));
    }
  }

  ComPtr<IRawElementProviderSimple> root;
  // Zero: a click's handler returns at once.
  DWORD clickTakesMs = 0;
};

TEST_F(GridUia, ClientsReachTheGridAsATableOfNamedCells) {
  // What a client's request gets: an answer, not the default one.
  EXPECT_NE(Send(WM_GETOBJECT, 0, uia::kRootObjectId), 0);
  EXPECT_EQ(Number(root.Get(), UIA_ControlTypePropertyId), uia::kDataGridControl);

  auto table = Pattern<uia::IGridProvider>(root.Get(), UIA_GridPatternId);
  ASSERT_TRUE(table);
  int rows = 0, cols = 0;
  table->get_RowCount(&rows);
  table->get_ColumnCount(&cols);
  // 30 grid rows less the one fixed row.
  EXPECT_EQ(rows, 29);  // the body's, without the header row
  EXPECT_EQ(cols, 3);
  auto headers = Pattern<uia::ITableProvider>(root.Get(), UIA_TablePatternId);
  ASSERT_TRUE(headers);
  SAFEARRAY* array = nullptr;
  headers->GetColumnHeaders(&array);
  // The column headers are the header row's cells, column 0's without text.
  EXPECT_EQ(Names(array), (std::vector<std::wstring>{L"", L"模块", L"大小"}));
  headers->GetRowHeaders(&array);
  // No fixed columns, so there are no row headers.
  EXPECT_TRUE(Names(array).empty());

  struct Case {
    int row, col;
    std::wstring name;
    long control;
    long toggle;  // -1: no Toggle pattern
  };
  // Names as a listing leaves them, with blanks around; a row whose first
  // text is further right, a row without one, a box with a text of its own.
  SetText(1, 10, L"  chess_lite ");
  // Grid row 11 has only blanks in column 1, so the box of element (10, 0) is expected to take "12
  // KB" from column 2 instead.
  SetText(1, 11, L" \t");
  SetText(2, 11, L"12 KB");
  // Grid row 12 has no text at all: the box of element (11, 0) is named by its state alone.
  SetText(1, 12, L"");
  // A box cell with a text of its own: element (12, 0) is named "全选", not "m13".
  SetText(0, 13, L" 全选");
  // A box says whose it is and its state.
  const Case cases[] = {
      {2, 1, L"m3", uia::kDataItemControl, -1},
      {2, 0, L"m3，未勾选", uia::kDataItemControl, uia::kToggleOff},
      {3, 0, L"m4，已勾选", uia::kDataItemControl, uia::kToggleOn},
      {28, 1, L"m29", uia::kDataItemControl, -1},
      {9, 1, L"chess_lite", uia::kDataItemControl, -1},
      {9, 0, L"chess_lite，未勾选", uia::kDataItemControl, uia::kToggleOff},
      {10, 0, L"12 KB，未勾选", uia::kDataItemControl, uia::kToggleOff},
      {11, 0, L"未勾选", uia::kDataItemControl, uia::kToggleOff},
      {12, 0, L"全选，未勾选", uia::kDataItemControl, uia::kToggleOff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    ComPtr<IRawElementProviderSimple> item = Item(c.row, c.col);
    ASSERT_TRUE(item);
    EXPECT_EQ(Name(item.Get()), c.name);
    EXPECT_EQ(Number(item.Get(), UIA_ControlTypePropertyId), c.control);
    EXPECT_EQ(Place(item.Get()), std::to_string(c.row) + "," + std::to_string(c.col));
    auto toggle = Pattern<uia::IToggleProvider>(item.Get(), UIA_TogglePatternId);
    uia::ToggleState state = uia::kToggleIndeterminate;
    if (toggle) toggle->get_ToggleState(&state);
    // -1 stands for an element without a Toggle pattern.
    EXPECT_EQ(toggle ? static_cast<long>(state) : -1, c.toggle);
    // Cells that cannot be edited have no Value pattern.
    EXPECT_FALSE(Pattern<uia::IValueProvider>(item.Get(), UIA_ValuePatternId));
    auto tableItem = Pattern<uia::ITableItemProvider>(item.Get(), UIA_TableItemPatternId);
    ASSERT_TRUE(tableItem);
    tableItem->GetColumnHeaderItems(&array);
    // Each cell's one column header item is its column's cell in the header row.
    EXPECT_EQ(Names(array), std::vector<std::wstring>{c.col == 1   ? L"模块"
                                                      : c.col == 2 ? L"大小"
                                                                   : L""});
  }
  ComPtr<IRawElementProviderSimple> outside;
  // Body rows run 0 to 28; the refused call leaves the out pointer null.
  EXPECT_EQ(table->GetItem(29, 0, outside.GetAddressOf()), E_INVALIDARG);
  EXPECT_FALSE(outside);
}

TEST_F(GridUia, CellsFollowEachOtherRowByRowUnderTheGrid) {
  // First the header row, as header items.
  ComPtr<IRawElementProviderFragment> cell = Go(root.Get(), NavigateDirection_FirstChild);
  ASSERT_TRUE(cell);
  auto simple = As<IRawElementProviderSimple>(cell.Get(), __uuidof(IRawElementProviderSimple));
  EXPECT_EQ(Number(simple.Get(), UIA_ControlTypePropertyId), uia::kHeaderItemControl);
  std::vector<std::wstring> names;
  for (int i = 0; i < 6 && cell; ++i) {
    names.push_back(Name(cell.Get()));
    cell = Go(cell.Get(), NavigateDirection_NextSibling);
  }
  // Row by row and left to right: the header's three cells, then body row 0's box, name and empty
  // third cell.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"", L"模块", L"大小", L"m1，未勾选", L"m1", L""}));
  ComPtr<IRawElementProviderFragment> last = Go(root.Get(), NavigateDirection_LastChild);
  // The last child is the last body row's third column.
  EXPECT_EQ(Place(last.Get()), "28,2");
  EXPECT_FALSE(Go(last.Get(), NavigateDirection_NextSibling));
  EXPECT_EQ(Name(Go(last.Get(), NavigateDirection_PreviousSibling).Get()), L"m29");
  ComPtr<IRawElementProviderFragment> parent = Go(last.Get(), NavigateDirection_Parent);
  // COM identity is compared through IUnknown, since two interface pointers of one object may
  // differ.
  EXPECT_EQ(As<IUnknown>(parent.Get(), IID_IUnknown).Get(),
            As<IUnknown>(root.Get(), IID_IUnknown).Get());
  // Where a point on the screen falls.
  GridCell m5{1, 5};
  RECT r{};
  // The cell's rectangle comes in client coordinates; ElementProviderFromPoint takes screen ones,
  // hence ClientToScreen below. Grid cell (1, 5) holds "m5".
  ASSERT_TRUE(Send(GRM_GETCELLRECT, reinterpret_cast<WPARAM>(&m5), reinterpret_cast<LPARAM>(&r)));
  POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(grid, &centre);
  ComPtr<IRawElementProviderFragment> hit;
  As<IRawElementProviderFragmentRoot>(root.Get(), __uuidof(IRawElementProviderFragmentRoot))
      ->ElementProviderFromPoint(centre.x, centre.y, hit.GetAddressOf());
  EXPECT_EQ(Name(hit.Get()), L"m5");
}

TEST_F(GridUia, ToggleIsAClickAndValueEditsTheCell) {
  // The box of grid row 3, unchecked at the start.
  ComPtr<IRawElementProviderSimple> box = Item(2, 0);
  auto toggle = Pattern<uia::IToggleProvider>(box.Get(), UIA_TogglePatternId);
  ASSERT_TRUE(toggle);
  ASSERT_EQ(toggle->Toggle(), S_OK);
  EXPECT_EQ(Box(0, 3), 1);
  uia::ToggleState state = uia::kToggleOff;
  toggle->get_ToggleState(&state);
  EXPECT_EQ(state, uia::kToggleOn);
  EXPECT_EQ(Name(box.Get()), L"m3，已勾选");
  // The window hears it as from the mouse, after the box changed.
  EXPECT_EQ(events, (std::vector<std::string>{"click 0,3 box 1", "up plain"}));
  // Element (2, 0) is grid cell (0, 3).
  EXPECT_EQ(Place(Focused().Get()), "2,0");  // and the cell became current

  // With editing on the name cells offer a Value pattern.
  Send(GRM_SETEDITING, TRUE);
  // Grid row 6's name cell.
  ComPtr<IRawElementProviderSimple> name = Item(5, 1);
  auto value = Pattern<uia::IValueProvider>(name.Get(), UIA_ValuePatternId);
  ASSERT_TRUE(value);
  BOOL readOnly = TRUE;
  value->get_IsReadOnly(&readOnly);
  EXPECT_FALSE(readOnly);
  EXPECT_EQ(value->SetValue(L"新名字"), S_OK);
  EXPECT_EQ(Name(name.Get()), L"新名字");
  BSTR text = nullptr;
  value->get_Value(&text);
  EXPECT_EQ(std::wstring(text, SysStringLen(text)), L"新名字");
  SysFreeString(text);
  // Boxes take no text, even with editing on.
  EXPECT_FALSE(Pattern<uia::IValueProvider>(box.Get(), UIA_ValuePatternId));
}

TEST_F(GridUia, TheFocusedElementIsTheCurrentCell) {
  // The grid starts with grid cell (1, 1) current, which is element (0, 1).
  EXPECT_EQ(Place(Focused().Get()), "0,1");
  SendMessageW(grid, WM_KEYDOWN, VK_DOWN, 1);
  SendMessageW(grid, WM_KEYDOWN, VK_DOWN, 1);
  SendMessageW(grid, WM_KEYDOWN, VK_LEFT, 1);
  // From grid cell (1, 1): down twice to (1, 3), left to (0, 3), element (2, 0).
  EXPECT_EQ(Place(Focused().Get()), "2,0");
  // Focusing an element makes its cell current.
  auto target =
      As<IRawElementProviderFragment>(Item(7, 1).Get(), __uuidof(IRawElementProviderFragment));
  // Element (7, 1) is grid cell (1, 8), checked through GRM_GETCURRENT below.
  ASSERT_EQ(target->SetFocus(), S_OK);
  EXPECT_EQ(Place(Focused().Get()), "7,1");
  GridCell current{};
  Send(GRM_GETCURRENT, 0, reinterpret_cast<LPARAM>(&current));
  EXPECT_EQ(current.row, 8);
  EXPECT_EQ(current.col, 1);
  // The element reports keyboard focus only as the grid window has it, and the hidden window here
  // may lack it, so the test compares with GetFocus rather than a fixed value.
  EXPECT_EQ(Number(Item(7, 1).Get(), UIA_HasKeyboardFocusPropertyId), GetFocus() == grid);
}

TEST_F(GridUia, ElementsOfAnEarlierContentOrOfADestroyedGridAreGone) {
  ComPtr<IRawElementProviderSimple> before = Item(2, 1);
  EXPECT_EQ(Name(before.Get()), L"m3");
  // Clearing ends every element handed out before it, even for cells that get text again.
  Send(GRM_CLEARALL);  // as a read begins
  SetText(1, 3, L"other");
  VARIANT value;
  VariantInit(&value);
  // The old element does not take on the new text "other"; a new one for the same place does.
  EXPECT_EQ(before->GetPropertyValue(UIA_NamePropertyId, &value), uia::kElementNotAvailable);
  EXPECT_EQ(Name(Item(2, 1).Get()), L"other");
  // A shorter listing: no element beyond its rows.
  ComPtr<IRawElementProviderSimple> cut = Item(20, 1);
  Send(GRM_SETROWCOUNT, 10);
  EXPECT_EQ(cut->GetPropertyValue(UIA_NamePropertyId, &value), uia::kElementNotAvailable);

  ComPtr<IRawElementProviderSimple> kept = Item(1, 1);
  // Destroying the parent destroys the grid; the null keeps TearDown from destroying it again.
  DestroyWindow(parent_);
  parent_ = nullptr;
  EXPECT_EQ(kept->GetPropertyValue(UIA_NamePropertyId, &value), uia::kElementNotAvailable);
  EXPECT_EQ(root->GetPropertyValue(UIA_ControlTypePropertyId, &value), uia::kElementNotAvailable);
  int rows = -1;
  auto table = As<uia::IGridProvider>(root.Get(), uia::kIidGridProvider);
  // The grid's own element and its table answer kElementNotAvailable as well.
  EXPECT_EQ(table->get_RowCount(&rows), uia::kElementNotAvailable);
  // What is still held lets go without the grid.
  kept.Reset();
  root.Reset();
}

TEST_F(GridUia, NullOutPointersAreRefusedAndOneTableAnswersQueryInterface) {
  ComPtr<IRawElementProviderSimple> cell = Item(2, 0);
  ASSERT_TRUE(cell);
  auto fragment =
      As<IRawElementProviderFragment>(root.Get(), __uuidof(IRawElementProviderFragment));
  auto fragmentRoot =
      As<IRawElementProviderFragmentRoot>(root.Get(), __uuidof(IRawElementProviderFragmentRoot));
  auto table = As<uia::IGridProvider>(root.Get(), uia::kIidGridProvider);
  auto headers = As<uia::ITableProvider>(root.Get(), uia::kIidTableProvider);
  auto cellFragment =
      As<IRawElementProviderFragment>(cell.Get(), __uuidof(IRawElementProviderFragment));
  auto item = As<uia::IGridItemProvider>(cell.Get(), uia::kIidGridItemProvider);
  auto tableItem = As<uia::ITableItemProvider>(cell.Get(), uia::kIidTableItemProvider);
  auto toggle = As<uia::IToggleProvider>(cell.Get(), uia::kIidToggleProvider);
  auto value = As<uia::IValueProvider>(cell.Get(), uia::kIidValueProvider);
  // QueryInterface yields IValueProvider on a box cell although GetPatternProvider offers no Value
  // pattern there.
  ASSERT_TRUE(fragment && fragmentRoot && table && headers && cellFragment && item && tableItem &&
              toggle && value);
  // Each call gets a null out pointer and must answer E_POINTER.
  const std::pair<const char*, std::function<HRESULT()>> calls[] = {
      {"grid QueryInterface", [&] { return root->QueryInterface(IID_IUnknown, nullptr); }},
      {"grid ProviderOptions", [&] { return root->get_ProviderOptions(nullptr); }},
      {"grid GetPatternProvider",
       [&] { return root->GetPatternProvider(UIA_GridPatternId, nullptr); }},
      {"grid GetPropertyValue",
       [&] { return root->GetPropertyValue(UIA_NamePropertyId, nullptr); }},
      {"grid HostRawElementProvider", [&] { return root->get_HostRawElementProvider(nullptr); }},
      {"grid Navigate", [&] { return fragment->Navigate(NavigateDirection_FirstChild, nullptr); }},
      {"grid GetRuntimeId", [&] { return fragment->GetRuntimeId(nullptr); }},
      {"grid BoundingRectangle", [&] { return fragment->get_BoundingRectangle(nullptr); }},
      {"grid EmbeddedFragmentRoots", [&] { return fragment->GetEmbeddedFragmentRoots(nullptr); }},
      {"grid FragmentRoot", [&] { return fragment->get_FragmentRoot(nullptr); }},
      {"grid ElementProviderFromPoint",
       [&] { return fragmentRoot->ElementProviderFromPoint(0, 0, nullptr); }},
      {"grid GetFocus", [&] { return fragmentRoot->GetFocus(nullptr); }},
      {"grid GetItem", [&] { return table->GetItem(0, 0, nullptr); }},
      {"grid RowCount", [&] { return table->get_RowCount(nullptr); }},
      {"grid ColumnCount", [&] { return table->get_ColumnCount(nullptr); }},
      {"grid RowHeaders", [&] { return headers->GetRowHeaders(nullptr); }},
      {"grid ColumnHeaders", [&] { return headers->GetColumnHeaders(nullptr); }},
      {"grid RowOrColumnMajor", [&] { return headers->get_RowOrColumnMajor(nullptr); }},
      {"cell QueryInterface", [&] { return cell->QueryInterface(IID_IUnknown, nullptr); }},
      {"cell ProviderOptions", [&] { return cell->get_ProviderOptions(nullptr); }},
      {"cell GetPatternProvider",
       [&] { return cell->GetPatternProvider(UIA_TogglePatternId, nullptr); }},
      {"cell GetPropertyValue",
       [&] { return cell->GetPropertyValue(UIA_NamePropertyId, nullptr); }},
      {"cell HostRawElementProvider", [&] { return cell->get_HostRawElementProvider(nullptr); }},
      {"cell Navigate", [&] { return cellFragment->Navigate(NavigateDirection_Parent, nullptr); }},
      {"cell GetRuntimeId", [&] { return cellFragment->GetRuntimeId(nullptr); }},
      {"cell BoundingRectangle", [&] { return cellFragment->get_BoundingRectangle(nullptr); }},
      {"cell EmbeddedFragmentRoots",
       [&] { return cellFragment->GetEmbeddedFragmentRoots(nullptr); }},
      {"cell FragmentRoot", [&] { return cellFragment->get_FragmentRoot(nullptr); }},
      {"cell Row", [&] { return item->get_Row(nullptr); }},
      {"cell Column", [&] { return item->get_Column(nullptr); }},
      {"cell RowSpan", [&] { return item->get_RowSpan(nullptr); }},
      {"cell ColumnSpan", [&] { return item->get_ColumnSpan(nullptr); }},
      {"cell ContainingGrid", [&] { return item->get_ContainingGrid(nullptr); }},
      {"cell RowHeaderItems", [&] { return tableItem->GetRowHeaderItems(nullptr); }},
      {"cell ColumnHeaderItems", [&] { return tableItem->GetColumnHeaderItems(nullptr); }},
      {"cell ToggleState", [&] { return toggle->get_ToggleState(nullptr); }},
      {"cell Value", [&] { return value->get_Value(nullptr); }},
      {"cell IsReadOnly", [&] { return value->get_IsReadOnly(nullptr); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), E_POINTER);
  }
  // Every interface of an element leads back to one identity; others are
  // refused with a null pointer.
  for (IUnknown* element :
       {static_cast<IUnknown*>(root.Get()), static_cast<IUnknown*>(cell.Get())}) {
    // The identity of the element, against which each other interface's IUnknown is compared.
    ComPtr<IUnknown> identity = As<IUnknown>(element, IID_IUnknown);
    for (IUnknown* face :
         {static_cast<IUnknown*>(element == root.Get() ? fragment.Get() : cellFragment.Get()),
          static_cast<IUnknown*>(element == root.Get() ? static_cast<IUnknown*>(table.Get())
                                                       : item.Get())})
      EXPECT_EQ(As<IUnknown>(face, IID_IUnknown).Get(), identity.Get());
    // Set to something other than null first, so the check below shows that a refused
    // QueryInterface clears it.
    void* other = &other;
    EXPECT_EQ(element->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
  }
}

// A grid whose cell texts throw, standing for any failure inside an answer.
class ThrowingGrid final : public detail::GridSource {
 public:
  // ThrowingGrid: a fixed shape of two columns, three rows and one header row, whose CellText
  // always throws, std::bad_alloc or korvane::Error as chosen; the other answers are plain
  // constants.
  ThrowingGrid(HWND window, bool outOfMemory) : window_(window), outOfMemory_(outOfMemory) {}
  HWND Window() const override { return window_; }
  int ColCount() const override { return 2; }
  int RowCount() const override { return 3; }
  int FixedColCount() const override { return 0; }
  int FixedRowCount() const override { return 1; }
  std::wstring_view CellText(GridCell) const override {
    if (outOfMemory_) throw std::bad_alloc();
    throw korvane::Error("cell text");
  }
  LRESULT CellBox(GridCell) const override { return kGridNoCheckBox; }
  // Editable, so a cell offers a Value pattern whose get_Value reaches CellText.
  bool CellsEditable() const override { return true; }
  bool HasFocus() const override { return false; }
  std::optional<GridCell> CurrentCell() const override { return GridCell{0, 1}; }
  bool CellInView(GridCell, RECT*) override { return false; }
  std::optional<GridCell> CellAtPoint(POINT) override { return std::nullopt; }
  void ClickCell(GridCell) override {}
  void SetCellText(GridCell, std::wstring) override {}
  void FocusCell(GridCell) override {}

 private:
  HWND window_;
  bool outOfMemory_;
};

TEST_F(GridUia, WhatAnAnswerThrowsBecomesItsResult) {
  const uia::Api* api = uia::LoadApi();
  ASSERT_TRUE(api);
  for (bool outOfMemory : {true, false}) {
    SCOPED_TRACE(outOfMemory ? "out of memory" : "an error");
    ThrowingGrid source(grid, outOfMemory);
    // The element is built over the source directly, without a window's request; Attach takes the
    // pointer without AddRef.
    auto* element = new detail::GridElement(source, *api);
    ComPtr<uia::IGridProvider> table;
    table.Attach(static_cast<uia::IGridProvider*>(element));
    ComPtr<IRawElementProviderSimple> cell;
    // GetItem reads no text, so it succeeds though every text throws.
    ASSERT_EQ(table->GetItem(0, 1, cell.GetAddressOf()), S_OK);
    VARIANT name;
    VariantInit(&name);
    // std::bad_alloc becomes E_OUTOFMEMORY and the other exception E_FAIL; no exception leaves the
    // call.
    EXPECT_EQ(cell->GetPropertyValue(UIA_NamePropertyId, &name),
              outOfMemory ? E_OUTOFMEMORY : E_FAIL);
    // A failed answer leaves the VARIANT empty.
    EXPECT_EQ(name.vt, VT_EMPTY);
    auto value = Pattern<uia::IValueProvider>(cell.Get(), UIA_ValuePatternId);
    ASSERT_TRUE(value);
    BSTR text = nullptr;
    EXPECT_EQ(value->get_Value(&text), outOfMemory ? E_OUTOFMEMORY : E_FAIL);
    EXPECT_EQ(text, nullptr);
    // Called while source, which the element refers to, still lives.
    element->Disconnect();
  }
}

TEST_F(GridUia, AClientsThreadReadsNoRefillHalfWayAndSeesTheFocus) {
  ShowWindow(parent_, SW_SHOW);
  SetFocus(grid);
  // The reader checks every focus it reads against this.
  bool focused = GetFocus() == grid;
  ForeignReader reader(root.Get(), focused);
  ASSERT_TRUE(reader.Started());
  // Refills as quick as a thread can make them, the window's messages
  // answered between them, until both sides did a few hundred.
  DWORD deadline = GetTickCount() + 30000;
  // Goes on until both the refills and the reader's calls reach 300, or fails after 30 s.
  for (int fill = 0; fill < 300 || reader.calls < 300; ++fill) {
    ASSERT_LT(static_cast<LONG>(GetTickCount() - deadline), 0)
        << "the client's thread made " << reader.calls << " calls in " << fill << " refills";
    // Between 10 and 39 body rows, so a row the reader counted may be gone by its GetItem.
    FillAnew(grid, fill, 10 + fill % 30);
    // About 1 ms of answering messages between fills, so no fill is interrupted by them.
    PumpUntil(nullptr, 1);
  }
  ASSERT_TRUE(reader.Stop(10000)) << "the client's thread hangs";
  EXPECT_EQ(reader.wrong, std::vector<std::string>{});
  // Checked after the run so that a grid that could not be focused shows as a failure, not as a
  // pass with focusSeen zero.
  EXPECT_TRUE(focused);
  EXPECT_GT(reader.focusSeen, 0);
}

TEST_F(GridUia, TheWindowAnswersWhileAClientReadsAndTheGridIsFilledAnew) {
  // A single-threaded apartment on the window's thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // as korvane's window thread
  ShowWindow(parent_, SW_SHOW);
  SetFocus(grid);
  // Wine's client side (8 and 10) now and then gets stuck in its COM when
  // it lets go of an element, and a request for the window's element made
  // meanwhile may wait inside Wine's marshalling until the client ends; a
  // plain window of no grid does the same (provider_bench --plain). Such a
  // run says nothing of the grid: the client reads again, a few times.
  constexpr int kTries = 3;
  ReadingRun run;
  for (int tried = 1; tried <= kTries; ++tried) {
    // A 4 s read with a refill every 150 ms gives about 26 refills, well over the 10 expected.
    run = RefillWhileReading(grid, BesideThisProgram("uia_client.exe"), 4, 150);
    EXPECT_GT(run.refills, 10);
    // Only a client that was ended is read again.
    if (run.ended) break;
    std::printf(
        "the client got stuck in its UI Automation; the window answered %ld of %ld "
        "WM_NULLs within 5 s\n",
        run.pings - run.unanswered, run.pings);
  }
  EXPECT_TRUE(run.ended) << "the client got stuck in each of " << kTries << " reads";
  if (run.ended) {
    // rfind from position 0 tests for a prefix: the output must begin with "reading".
    EXPECT_EQ(run.output.rfind("reading\r\n", 0), 0U) << run.output;
    EXPECT_EQ(run.exitCode, 0U) << run.output;
    EXPECT_NE(run.output.find("read: "), std::string::npos) << run.output;
    EXPECT_GT(run.pings, 10);
    // Any WM_NULL left unanswered for 5 s means the window's thread was blocked.
    EXPECT_EQ(run.unanswered, 0) << "the window stopped answering; longest answer "
                                 << run.longestPingMs << " ms";
  }
  CoUninitialize();
}

// The names of the cells (data items) that got the focus, as uia_client's
// focus mode printed them, in order.
std::vector<std::string> CellsFocused(const std::string& output) {
  // Only focus lines of data items count; other controls, such as the button, are left out.
  const std::string prefix = "focus " + std::to_string(uia::kDataItemControl) + " ";
  std::vector<std::string> cells;
  size_t at = 0;
  for (size_t end; (end = output.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = output.substr(at, end - at);
    // The client prints CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // rfind from position 0 is a prefix test; the rest of the line is the cell's name.
    if (line.rfind(prefix, 0) == 0) cells.push_back(line.substr(prefix.size()));
  }
  return cells;
}

TEST_F(GridUia, AScreenReaderHearsOfEachMoveOfTheFocusOnce) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // as korvane's window thread
  ShowWindow(parent_, SW_SHOW);
  // A button beside the grid, so the focus has somewhere else to go.
  HWND button = CreateWindowExW(0, L"BUTTON", L"button", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 310, 0,
                                60, 20, parent_, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(parent_);
  SetFocus(button);
  // A click on a cell runs a program, long enough for a screen reader to
  // ask the grid what has the focus as the focus comes.
  clickTakesMs = 700;
  // With clickTakesMs at 700, each click below keeps the window's thread in its handler while the
  // focus event goes out.
  ClientRun client(BesideThisProgram("uia_client.exe"), grid, "focus 120");
  ASSERT_TRUE(client.Started());
  // Nothing is acted on until the client says it listens, or focus events would be missed.
  if (!client.PumpUntilPrinted("listening\r\n", 20000)) {
    client.End();
    std::string output = client.Output();
    // Wine 8's client side has no focus events at all.
    if (output.rfind("not listening", 0) == 0) GTEST_SKIP() << output;
    // Any other answer than "not listening" is a failure.
    FAIL() << "the client did not listen: " << output;
  }
  // Clicks a cell's centre in client coordinates, as the grid's own click does.
  auto click = [this](int col, int row) {
    GridCell c{col, row};
    RECT r{};
    Send(GRM_GETCELLRECT, reinterpret_cast<WPARAM>(&c), reinterpret_cast<LPARAM>(&r));
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    Send(WM_LBUTTONUP, 0, at);
  };
  struct Step {
    const char* label;
    std::function<void()> act;
    std::vector<std::string> heard;  // the cells that got the focus
  };
  // Each step lists only the new focus events: a click on the current cell and a move away are
  // expected to say nothing, and coming back says the current cell again.
  const Step steps[] = {
      {"a click into the grid, the first time", [&] { click(1, 3); }, {"m3"}},
      {"a click on another cell", [&] { click(1, 5); }, {"m5"}},
      {"a click on the current cell", [&] { click(1, 5); }, {}},
      {"a key that moves", [&] { Send(WM_KEYDOWN, VK_DOWN, 1); }, {"m6"}},
      {"the focus away", [&] { SetFocus(button); }, {}},
      {"a click into the grid again", [&] { click(1, 8); }, {"m8"}},
      {"the focus away and back",
       [&] {
         SetFocus(button);
         SetFocus(grid);
       },
       {"m8"}},
  };
  // How many focus lines earlier steps already accounted for, so each step compares only what
  // followed.
  size_t heard = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.act();
    // Events come when they come: wait for those expected, and a while for
    // any more.
    DWORD end = GetTickCount() + 10000;
    // Waits up to 10 s for the events expected, then half a second more, so that an extra event
    // fails the comparison.
    while (CellsFocused(client.Output()).size() < heard + step.heard.size() &&
           static_cast<LONG>(end - GetTickCount()) > 0)
      PumpUntil(nullptr, 50);
    PumpUntil(nullptr, 500);
    std::vector<std::string> cells = CellsFocused(client.Output());
    EXPECT_EQ(
        std::vector<std::string>(cells.begin() + static_cast<std::ptrdiff_t>(heard), cells.end()),
        step.heard)
        << client.Output();
    heard = cells.size();
  }
  // The client is expected to end by itself once the window is gone.
  DestroyWindow(parent_);
  parent_ = nullptr;
  EXPECT_TRUE(PumpUntil(client.Process(), 20000)) << "the client did not end";
  EXPECT_EQ(client.End(), 0U) << client.Output();
  CoUninitialize();
}

TEST_F(GridUia, AnotherProcessReachesAndOpensTheElement) {
  std::string client = BesideThisProgram("uia_client.exe");
  // The grid answers the client's requests while the test waits for it.
  CapturedRun run = RunCapturedProcess(korvane::QuoteArg(client, korvane::Route::Direct) + " " +
                                           std::to_string(reinterpret_cast<INT_PTR>(grid)),
                                       4096);
  // The exact output: the client got an answer for the grid's handle and opened its element, in
  // that order.
  EXPECT_EQ(run.output, "answered\r\nopened\r\n");
}

}  // namespace
}  // namespace kwin::testing
