/*
 * Runs the grid control's window and keeps its layout and cell store. GridProc passes each message
 * through Barrier to GridMessage, which makes the detail::Grid on WM_NCCREATE and deletes it on
 * WM_NCDESTROY; Handle offers the message to each family of handlers in turn, then to WM_DESTROY
 * handling, then to DefWindowProcW. Cells sit in a ragged vector of rows that Make grows on demand
 * and Find only reads. Layout changes just set layoutDirty_ and invalidate, and EnsureLayout must
 * run before anything reads the scroll range, body size or scroll position. Scroll offsets are
 * 64-bit pixels into the body, while the scroll bars work in ScrollUnit steps.
 */
#include "kwin/grid.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid_control.h"
#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "kwin/barrier.h"
#include "kwin/text.h"

namespace kwin {

namespace {

// A pixel position as a window coordinate. Offsets along a long grid go
// beyond what a coordinate holds; positions that far out are off the screen
// either way and are held where they stay off it.
LONG Coordinate(std::int64_t pixels) {
  // kFar is 2^30, well inside LONG and far past any screen. A cell starting at 5,000,000,000
  // pixels gets left and right both 1,073,741,824, which is an empty rectangle off the screen.
  constexpr std::int64_t kFar = std::int64_t{1} << 30;
  return static_cast<LONG>(std::clamp(pixels, -kFar, kFar));
}

// Pixels per step of a scroll bar: its positions are ints, while the body of
// a long grid may have more pixels than an int can count.
std::int64_t ScrollUnit(const korvane::GridAxis& axis, int fixed) {
  // content counts the body's pixels beyond the fixed lines. When content is 5,000,000,000 the
  // unit is 5,000,000,000 / 2,147,483,647 + 1 = 3, so every position fits an int. Below INT_MAX
  // the unit is 1 and positions are plain pixels; the +1 keeps the unit non-zero for an empty
  // body.
  std::int64_t content = axis.Offset(axis.Count()) - axis.Offset(fixed);
  return content / INT_MAX + 1;
}

}  // namespace

namespace detail {

const Cell* Grid::Find(GridCell c) const {
  // Negative indices and cells past what is stored give null, so cells never written read as empty
  // (CellText gives an empty view).
  if (c.row < 0 || c.col < 0 || static_cast<size_t>(c.row) >= cells_.size()) return nullptr;
  const std::vector<Cell>& row = cells_[static_cast<size_t>(c.row)];
  return static_cast<size_t>(c.col) < row.size() ? &row[static_cast<size_t>(c.col)] : nullptr;
}

Cell* Grid::Make(GridCell c) {
  // Rows and columns grow only up to the index asked for, so each row keeps cells only up to its
  // last written column. Resizing a row makes earlier pointers into it stale.
  if (c.row < 0 || c.col < 0 || c.row >= kGridMaxLines || c.col >= kGridMaxLines) return nullptr;
  auto row = static_cast<size_t>(c.row);
  auto col = static_cast<size_t>(c.col);
  if (row >= cells_.size()) cells_.resize(row + 1);
  if (col >= cells_[row].size()) cells_[row].resize(col + 1);
  return &cells_[row][col];
}

RECT Grid::Client() const {
  RECT client;
  GetClientRect(window_, &client);
  return client;
}

RECT Grid::CellRect(GridCell c) const {
  // Fixed lines never scroll, and body lines shift left or up by the scroll offset. With 64-pixel
  // columns, one fixed column and scrollX_ 100, column 3 lies at 192 - 100 = 92 through 156.
  std::int64_t x = cols_.Offset(c.col) - (c.col >= fixedCols_ ? scrollX_ : 0);
  std::int64_t y = rows_.Offset(c.row) - (c.row >= fixedRows_ ? scrollY_ : 0);
  return {Coordinate(x), Coordinate(y), Coordinate(x + cols_.Size(c.col)),
          Coordinate(y + rows_.Size(c.row))};
}

bool Grid::InView(GridCell c, RECT* rect) const {
  RECT client = Client();
  // A body cell is clipped to the area right of and below the fixed lines, so one scrolled under
  // the headers is not in view. Fixed cells are tested against the whole client area. rect gets
  // the full cell rectangle even when the answer is false.
  RECT area{c.col < fixedCols_ ? 0 : Coordinate(FixedWidth()),
            c.row < fixedRows_ ? 0 : Coordinate(FixedHeight()), client.right, client.bottom};
  *rect = CellRect(c);
  RECT shown;
  return IntersectRect(&shown, rect, &area) != FALSE;
}

std::optional<GridCell> Grid::CellAt(POINT point) const {
  // A point inside the fixed band maps directly. Beyond it the scroll offset is added to reach the
  // body's content position: with a fixed extent of 64 and a scroll of 100, x = 70 looks up 170. A
  // negative coordinate gives Count(), which means no cell.
  auto index = [](const korvane::GridAxis& axis, int fixed, std::int64_t scroll, int at) {
    std::int64_t fixedExtent = axis.Offset(fixed);
    return at < 0 ? axis.Count() : axis.IndexAt(at < fixedExtent ? at : at + scroll);
  };
  GridCell c{index(cols_, fixedCols_, scrollX_, point.x),
             index(rows_, fixedRows_, scrollY_, point.y)};
  // An index at or past the count lies outside the grid, so no cell is given.
  if (c.col >= cols_.Count() || c.row >= rows_.Count()) return std::nullopt;
  return c;
}

Grid::Lines Grid::VisibleLines(const korvane::GridAxis& axis, int fixed, std::int64_t scroll,
                               int extent) {
  std::int64_t fixedExtent = axis.Offset(fixed);
  // When the view ends inside the fixed lines, no body line shows and the range is empty.
  if (extent <= fixedExtent) return {fixed, fixed};
  int first = std::max(fixed, axis.IndexAt(fixedExtent + scroll));
  // The range is half-open: last is one past the line holding the view's final pixel, capped at
  // the count. Taking the max with first keeps the range from running backwards.
  int last = std::min(axis.Count(), axis.IndexAt(extent - 1 + scroll) + 1);
  return {first, std::max(first, last)};
}

void Grid::Relayout() {
  // Only marks the layout stale and invalidates. The scroll bars are brought up to date by
  // EnsureLayout.
  layoutDirty_ = true;
  Invalidate();
}

void Grid::EnsureLayout() {
  // Showing or hiding one bar changes the room for the other.
  for (int pass = 0; layoutDirty_ && pass < 4; ++pass) {
    layoutDirty_ = false;
    UpdateScrollBar(SB_HORZ);
    UpdateScrollBar(SB_VERT);
  }
}

void Grid::UpdateScrollBar(int bar) {
  bool horizontal = bar == SB_HORZ;
  const korvane::GridAxis& axis = horizontal ? cols_ : rows_;
  int fixed = horizontal ? fixedCols_ : fixedRows_;
  std::int64_t& scroll = horizontal ? scrollX_ : scrollY_;
  int view = horizontal ? BodyWidth() : BodyHeight();
  std::int64_t content = axis.Offset(axis.Count()) - axis.Offset(fixed);
  // The largest scroll puts the body's last pixel at the view's far edge; when the content fits,
  // the scroll becomes 0.
  scroll = std::clamp<std::int64_t>(scroll, 0, std::max<std::int64_t>(0, content - view));
  std::int64_t unit = ScrollUnit(axis, fixed);
  // Range, page and position are all in scroll units. With content 1000, view 300 and unit 1, the
  // range is 0 to 999 and the page is 300, so the largest position is 700, matching the clamp
  // above.
  SCROLLINFO info{sizeof info,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  static_cast<int>(std::max<std::int64_t>(0, content - 1) / unit),
                  static_cast<UINT>(view / unit),
                  static_cast<int>(scroll / unit),
                  0};
  SetScrollInfo(window_, bar, &info, TRUE);
}

void Grid::Invalidate() {
  // Changes between paints make one InvalidateRect call. Later changes show only after invalid_ is
  // reset again.
  if (invalid_) return;
  invalid_ = true;
  InvalidateRect(window_, nullptr, FALSE);
}

void Grid::ScrollTo(std::int64_t x, std::int64_t y) {
  // The layout comes first so that the body sizes reflect the bars now shown. maxX is the same
  // limit UpdateScrollBar uses, because FixedWidth is cols_.Offset(fixedCols_).
  EnsureLayout();
  std::int64_t maxX =
      std::max<std::int64_t>(0, cols_.Offset(cols_.Count()) - FixedWidth() - BodyWidth());
  std::int64_t maxY =
      std::max<std::int64_t>(0, rows_.Offset(rows_.Count()) - FixedHeight() - BodyHeight());
  x = std::clamp<std::int64_t>(x, 0, maxX);
  y = std::clamp<std::int64_t>(y, 0, maxY);
  // An unchanged position returns early, so an open edit survives scroll requests made at a limit.
  if (x == scrollX_ && y == scrollY_) return;
  // The edit ends with its text kept before the cells move.
  EndEdit(true, true);
  scrollX_ = x;
  scrollY_ = y;
  // Positions are divided by the same unit that UpdateScrollBar used for the range.
  SetScrollPos(window_, SB_HORZ, static_cast<int>(x / ScrollUnit(cols_, fixedCols_)), TRUE);
  SetScrollPos(window_, SB_VERT, static_cast<int>(y / ScrollUnit(rows_, fixedRows_)), TRUE);
  Invalidate();
}

void Grid::ScrollIntoView(GridCell c) {
  EnsureLayout();
  auto shown = [](const korvane::GridAxis& axis, int fixed, int index, std::int64_t scroll,
                  int view) {
    // start and end are the line's extent inside the body. A line above or left of the view
    // scrolls to its start; a line past the view's end aligns its end with that edge. With a cell
    // spanning 500 to 564, scroll 0 and view 300, the new scroll is min(500, 264) = 264. A line
    // wider than the view keeps its start in view. A fixed line gives a negative start, which
    // ScrollTo clamps to 0.
    std::int64_t start = axis.Offset(index) - axis.Offset(fixed);
    std::int64_t end = axis.Offset(index + 1) - axis.Offset(fixed);
    if (start < scroll) return start;
    if (end > scroll + view) return std::min(start, end - view);
    return scroll;
  };
  ScrollTo(shown(cols_, fixedCols_, c.col, scrollX_, BodyWidth()),
           shown(rows_, fixedRows_, c.row, scrollY_, BodyHeight()));
}

void Grid::OnScroll(int bar, int code) {
  bool horizontal = bar == SB_HORZ;
  const korvane::GridAxis& axis = horizontal ? cols_ : rows_;
  int fixed = horizontal ? fixedCols_ : fixedRows_;
  std::int64_t position = horizontal ? scrollX_ : scrollY_;
  // A line step is the first body line's size plus one pixel. A page is the body's extent, but
  // never less than a line, so a tiny view still moves.
  std::int64_t line = std::int64_t{axis.Size(fixed)} + 1;
  std::int64_t page = std::max<std::int64_t>(line, horizontal ? BodyWidth() : BodyHeight());
  switch (code) {
    case SB_LINEUP:
      position -= line;
      break;
    case SB_LINEDOWN:
      position += line;
      break;
    case SB_PAGEUP:
      position -= page;
      break;
    case SB_PAGEDOWN:
      position += page;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The 32-bit position: the message itself carries only 16 bits.
      SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(window_, bar, &info);
      // The track position is in scroll units, so it is multiplied back to pixels: with a unit of
      // 3, position 1000 gives 3000.
      position = info.nTrackPos * ScrollUnit(axis, fixed);
      break;
    }
    case SB_TOP:
      position = 0;
      break;
    case SB_BOTTOM:
      // ScrollTo clamps this to the last reachable position.
      position = std::numeric_limits<std::int64_t>::max();
      break;
    // Other codes, such as SB_ENDSCROLL, move nothing.
    default:
      return;
  }
  if (horizontal) {
    ScrollTo(position, scrollY_);
  } else {
    ScrollTo(scrollX_, position);
  }
}

GridCell Grid::ClampToBody(GridCell c) const {
  // The max keeps clamp's upper bound from falling below its lower bound when no body line exists.
  // In that case the result is the first fixed index past the headers, which IsBody rejects, so
  // CurrentCell reports none.
  return {std::clamp(c.col, fixedCols_, std::max(fixedCols_, cols_.Count() - 1)),
          std::clamp(c.row, fixedRows_, std::max(fixedRows_, rows_.Count() - 1))};
}

void Grid::ClampCurrent() {
  current_ = ClampToBody(current_);
  // The selection collapses onto the current cell.
  selectionEnd_ = current_;
}

GridRange Grid::Selection() const {
  // The corners are ordered, so the range reads top-left to bottom-right even when it was dragged
  // up or left.
  return {{std::min(current_.col, selectionEnd_.col), std::min(current_.row, selectionEnd_.row)},
          {std::max(current_.col, selectionEnd_.col), std::max(current_.row, selectionEnd_.row)}};
}

bool Grid::Selected(GridCell c) const {
  GridRange range = Selection();
  return IsBody(c) && c.col >= range.first.col && c.col <= range.last.col &&
         c.row >= range.first.row && c.row <= range.last.row;
}

bool Grid::SetCells(const GridBlock& block) {
  // An empty block succeeds and changes nothing. Size and position are checked before anything
  // changes, so a rejected block leaves the grid as it was.
  if (block.cols <= 0 || block.rows <= 0) return true;
  if (block.cols > kGridMaxLines || block.rows > kGridMaxLines) return false;
  GridCell last{block.origin.col + block.cols - 1, block.origin.row + block.rows - 1};
  if (block.origin.col < 0 || block.origin.row < 0 || last.col >= kGridMaxLines ||
      last.row >= kGridMaxLines)
    return false;
  EndEdit(false, true);
  if (cells_.size() <= static_cast<size_t>(last.row))
    cells_.resize(static_cast<size_t>(last.row) + 1);
  // texts is read row by row, block.cols entries per row. A null entry leaves its cell unchanged.
  const wchar_t* const* text = block.texts;
  for (int row = block.origin.row; row <= last.row; ++row) {
    std::vector<Cell>& line = cells_[static_cast<size_t>(row)];
    bool any = false;
    // A row's storage grows only when this row of the block has at least one text. text itself
    // advances in the loop below.
    for (int i = 0; i < block.cols && !any; ++i) any = text[i] != nullptr;
    if (any && line.size() <= static_cast<size_t>(last.col))
      line.resize(static_cast<size_t>(last.col) + 1);
    for (int col = block.origin.col; col <= last.col; ++col, ++text)
      if (*text) line[static_cast<size_t>(col)].text = *text;
  }
  Invalidate();
  return true;
}

void Grid::SetCellText(GridCell c, std::wstring text) {
  // An editor open on this same cell closes unkept, so the text set here stands.
  if (editing_ && edited_.col == c.col && edited_.row == c.row) EndEdit(false, true);
  // A cell outside the lines kept is ignored, though the grid is still invalidated.
  if (Cell* cell = Make(c)) cell->text = std::move(text);
  Invalidate();
}

detail::GridElement* Grid::Automation() {
  if (!automation_) {
    // The element is made once and held until OnDestroy releases it. While LoadApi gives null,
    // each call tries again.
    if (const uia::Api* api = uia::LoadApi()) automation_ = new detail::GridElement(*this, *api);
  }
  return automation_;
}

void Grid::ContentReplaced() {
  if (!automation_) return;
  // Nothing happens before an element exists, so grids no client has asked about pay nothing.
  automation_->ContentReplaced();
  PostAutomationEvent(kStructureEvent);
}

void Grid::PostAutomationEvent(AutomationEvent event) {
  if (!automation_) return;
  // Only the first event since the last raise posts the message; later events just add their bit.
  // When posting fails, the event is dropped and a later call posts again.
  if (!eventsPosted_ && !PostMessageW(window_, kAutomationEventMessage, 0, 0)) return;
  eventsPosted_ |= event;
}

void Grid::RaiseAutomationEvents() {
  // The set is cleared before raising, so events posted while raising go to a fresh message. Focus
  // is raised only if the window still has it when the message arrives.
  unsigned events = std::exchange(eventsPosted_, 0U);
  if (!automation_) return;
  if (events & kStructureEvent) automation_->RaiseStructureChanged();
  if ((events & kFocusEvent) && GetFocus() == window_) automation_->RaiseFocusChanged();
}

void Grid::Notify(NMHDR& header) const {
  header.hwndFrom = window_;
  // The control ID goes both into idFrom and into WPARAM; the caller sets the notification's code.
  header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window_));
  SendMessageW(GetParent(window_), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

LRESULT Grid::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  using Family = std::optional<LRESULT> (Grid::*)(UINT, WPARAM, LPARAM);
  // The first family that answers wins. WM_DESTROY is handled only after all families have passed
  // on it.
  for (Family family : {&Grid::OnPaintMessage, &Grid::OnMouseMessage, &Grid::OnKeyboardMessage,
                        &Grid::OnScrollMessage, &Grid::OnLayoutMessage, &Grid::OnCellMessage,
                        &Grid::OnAutomationMessage})
    if (std::optional<LRESULT> result = (this->*family)(message, wParam, lParam)) return *result;
  if (message == WM_DESTROY) {
    OnDestroy();
    return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

std::optional<LRESULT> Grid::OnPaintMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      // Nonzero reports the background as erased, and Paint draws every pixel.
      return 1;
    case WM_SIZE:
      Relayout();
      return 0;
    case WM_SETFONT:
      // The font is only held, not owned. WM_SETFONT's redraw flag is ignored, and the grid always
      // invalidates.
      font_ = reinterpret_cast<HFONT>(wParam);
      if (editor_) SendMessageW(editor_, WM_SETFONT, wParam, FALSE);
      Invalidate();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_SETFOCUS:
      // The current cell shows the focus.
      Invalidate();
      PostAutomationEvent(kFocusEvent);
      return 0;
    case WM_KILLFOCUS:
      Invalidate();
      return 0;
    default:
      return std::nullopt;
  }
}

std::optional<LRESULT> Grid::OnMouseMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      OnButtonDown(lParam, message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp(GridButton::kLeft, wParam, lParam);
      return 0;
    case WM_RBUTTONUP:
      OnButtonUp(GridButton::kRight, wParam, lParam);
      return 0;
    case WM_MBUTTONUP:
      OnButtonUp(GridButton::kMiddle, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(lParam);
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture ends a drag selection.
      selecting_ = false;
      return 0;
    default:
      return std::nullopt;
  }
}

std::optional<LRESULT> Grid::OnKeyboardMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE: {
      // Arrows, characters and Enter, which opens the current cell; Tab and
      // Escape stay with the dialog.
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      // The MSG pointer can be null, so it is checked before Enter is tested.
      if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN:
      OnKeyDown(wParam, lParam);
      return 0;
    case WM_CHAR:
      OnChar(wParam);
      return 0;
    default:
      return std::nullopt;
  }
}

std::optional<LRESULT> Grid::OnScrollMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_VSCROLL:
    case WM_HSCROLL:
      OnScroll(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL: {
      // One notch of +120 gives 3 lines up. Each line is the first body row's height plus one
      // pixel, as in OnScroll.
      int lines = GET_WHEEL_DELTA_WPARAM(wParam) * kWheelLines / WHEEL_DELTA;
      ScrollTo(scrollX_, scrollY_ - lines * (std::int64_t{rows_.Size(fixedRows_)} + 1));
      return 0;
    }
    default:
      return std::nullopt;
  }
}

std::optional<LRESULT> Grid::OnLayoutMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  auto count = [](WPARAM n) {
    // Counts are clamped to the range 0 to kGridMaxLines; a WPARAM that reads as negative becomes
    // 0.
    return static_cast<int>(std::clamp<INT_PTR>(static_cast<INT_PTR>(n), 0, kGridMaxLines));
  };
  switch (message) {
    case GRM_SETCOLCOUNT:
      ChangeLines([&] {
        cols_.SetCount(count(wParam));
        // Fewer columns trims every stored row, and the fixed columns never exceed the count.
        for (std::vector<Cell>& row : cells_)
          if (row.size() > static_cast<size_t>(cols_.Count()))
            row.resize(static_cast<size_t>(cols_.Count()));
        fixedCols_ = std::min(fixedCols_, cols_.Count());
      });
      return 0;
    case GRM_GETCOLCOUNT:
      return cols_.Count();
    case GRM_SETROWCOUNT:
      ChangeLines([&] {
        // Fewer rows: back to the top, so that the first body row shows.
        if (count(wParam) < rows_.Count()) scrollY_ = 0;
        rows_.SetCount(count(wParam));
        if (cells_.size() > static_cast<size_t>(rows_.Count()))
          cells_.resize(static_cast<size_t>(rows_.Count()));
        fixedRows_ = std::min(fixedRows_, rows_.Count());
      });
      return 0;
    case GRM_GETROWCOUNT:
      return rows_.Count();
    case GRM_SETFIXEDCOLS:
      ChangeLines([&] { fixedCols_ = std::min(count(wParam), cols_.Count()); });
      return 0;
    case GRM_GETFIXEDCOLS:
      return fixedCols_;
    case GRM_SETFIXEDROWS:
      ChangeLines([&] { fixedRows_ = std::min(count(wParam), rows_.Count()); });
      return 0;
    case GRM_GETFIXEDROWS:
      return fixedRows_;
    case GRM_SETCOLWIDTH:
      EndEdit(false, true);
      // wParam picks the column and lParam gives its width.
      cols_.SetSize(static_cast<int>(wParam), static_cast<int>(lParam));
      Relayout();
      return 0;
    case GRM_SETROWHEIGHT:
      EndEdit(false, true);
      // Sets the default row height used by every row.
      rows_.SetDefaultSize(count(wParam));
      Relayout();
      return 0;
    case GRM_SETDPI:
      EndEdit(false, true);
      // A DPI of zero means 96.
      dpi_ = wParam ? static_cast<UINT>(wParam) : 96;
      cols_.SetDpi(dpi_);
      rows_.SetDpi(dpi_);
      Relayout();
      return 0;
    case GRM_GETCELLRECT:
      EnsureLayout();
      // wParam and lParam must point to the caller's GridCell and RECT; the result tells whether
      // any part of the cell shows.
      return InView(*reinterpret_cast<const GridCell*>(wParam), reinterpret_cast<RECT*>(lParam));
    default:
      return std::nullopt;
  }
}

std::optional<LRESULT> Grid::OnCellMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  auto cellOf = [](WPARAM p) { return *reinterpret_cast<const GridCell*>(p); };
  switch (message) {
    case GRM_SETEDITING:
      editable_ = wParam != FALSE;
      if (!editable_) EndEdit(false, true);
      return 0;
    case GRM_CLEARALL:
      EndEdit(false, true);
      ContentReplaced();
      cells_.clear();
      Invalidate();
      return 0;
    case GRM_SETCELLTEXT: {
      Cell* cell = Make(cellOf(wParam));
      if (!cell) return FALSE;
      // A null text empties the cell. Make fails outside the lines kept, and the message then
      // returns FALSE.
      cell->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
      Invalidate();
      return TRUE;
    }
    case GRM_GETCELLTEXT: {
      auto* request = reinterpret_cast<GridText*>(lParam);
      std::wstring_view text = CellText(request->cell);
      if (request->buffer && request->size > 0) {
        // At most size - 1 characters are copied, followed by a terminator, and the full length is
        // returned. With 10 characters and size 4, three are copied plus L'\0', and the answer is
        // 10.
        size_t n = std::min(text.size(), static_cast<size_t>(request->size - 1));
        std::copy_n(text.data(), n, request->buffer);
        request->buffer[n] = L'\0';
      }
      return static_cast<LRESULT>(text.size());
    }
    case GRM_SETCELLS:
      // The cells' elements go even when SetCells rejects the block.
      ContentReplaced();
      return SetCells(*reinterpret_cast<const GridBlock*>(lParam));
    case GRM_ADDCHECKBOX: {
      Cell* cell = Make(cellOf(wParam));
      if (!cell) return FALSE;
      // Adding a box makes the cell if needed; GRM_SETCHECKBOX below changes only a box that
      // already exists.
      cell->box = lParam ? kChecked : kUnchecked;
      Invalidate();
      return TRUE;
    }
    case GRM_SETCHECKBOX: {
      Cell* cell = Find(cellOf(wParam));
      if (!cell || cell->box == kNoBox) return FALSE;
      cell->box = lParam ? kChecked : kUnchecked;
      Invalidate();
      return TRUE;
    }
    case GRM_GETCHECKBOX:
      return CellBox(cellOf(wParam));
    case GRM_GETCURRENT:
      *reinterpret_cast<GridCell*>(lParam) = current_;
      return 0;
    case GRM_SETCURRENT:
      MoveCurrent(*reinterpret_cast<const GridCell*>(lParam));
      return 0;
    case GRM_SETRANGESELECT:
      rangeSelect_ = wParam != FALSE;
      return 0;
    case GRM_GETSELECTION:
      *reinterpret_cast<GridRange*>(lParam) = Selection();
      return 0;
    default:
      return std::nullopt;
  }
}

std::optional<LRESULT> Grid::OnAutomationMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETOBJECT:
      // Only the root object request gets the provider; other object ids fall through to
      // DefWindowProcW.
      if (static_cast<LONG>(lParam) != uia::kRootObjectId) return std::nullopt;
      if (detail::GridElement* element = Automation())
        return element->Api().ReturnRawElementProvider(window_, wParam, lParam, element);
      return std::nullopt;
    case kAutomationEventMessage:
      RaiseAutomationEvents();
      return 0;
    case detail::kQuestionMessage:
      return detail::Question::AnswerHere(lParam);
    case GRM_GETAUTOMATION: {
      detail::GridElement* element = Automation();
      if (!element) return FALSE;
      // The reference added here belongs to the caller.
      element->AddRef();
      *reinterpret_cast<IRawElementProviderSimple**>(lParam) = element;
      return TRUE;
    }
    default:
      return std::nullopt;
  }
}

void Grid::OnDestroy() {
  editing_ = false;  // the editor goes with the grid; nothing is kept
  if (automation_) {
    // Clients let go of the elements; those still held answer that they
    // are gone.
    automation_->Api().ReturnRawElementProvider(window_, 0, 0, nullptr);
    automation_->Disconnect();
    // The pointer is cleared before Release, so nothing reaches the element afterwards.
    std::exchange(automation_, nullptr)->Release();
  }
}

}  // namespace detail

namespace {

LRESULT GridMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Before WM_NCCREATE the user data is still zero, so those messages go to DefWindowProcW.
  auto* grid = reinterpret_cast<detail::Grid*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    grid = new detail::Grid(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(grid));
    // The editor is a child: painting leaves it alone.
    SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_CLIPCHILDREN);
  } else if (message == WM_NCDESTROY) {
    // The pointer is cleared before the grid is deleted. WM_NCDESTROY itself then goes to
    // DefWindowProcW.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    delete grid;
    grid = nullptr;
  }
  return grid ? grid->Handle(message, wParam, lParam)
              : DefWindowProcW(window, message, wParam, lParam);
}

// The grid allocates on many of its paths.
LRESULT CALLBACK GridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Barrier(
      message, [&] { return GridMessage(window, message, wParam, lParam); },
      [&] { return DefWindowProcW(window, message, wParam, lParam); });
}

}  // namespace

void RegisterGridClass() {
  // The class is registered once per process. A failed registration throws with the system's error
  // text and leaves the flag unset, so a later call tries again. CS_DBLCLKS is what brings
  // WM_LBUTTONDBLCLK.
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW grid{};
  grid.cbSize = sizeof grid;
  grid.style = CS_DBLCLKS;
  grid.lpfnWndProc = GridProc;
  grid.hInstance = GetModuleHandleW(nullptr);
  grid.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  grid.lpszClassName = kGridClass;
  if (!RegisterClassExW(&grid))
    throw korvane::Error(
        korvane::Say(korvane::TextId::ErrorRegisterGrid, SystemErrorText(GetLastError())));
  registered = true;
}

}  // namespace kwin
