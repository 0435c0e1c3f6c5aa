/*
 * Implements each TAdvStringGrid member as a message to the grid window's handle, sent through
 * Send with SendMessageW. Cells travel as pointers to kwin::GridCell values on the caller's stack,
 * which the synchronous send reads before it returns. Reading a cell's text takes two sends: the
 * first gives its length, the second fills a buffer of that size. Notifications from the grid come
 * back through Notify, which turns them into the OnClickCell and OnMouseUp events.
 */
#include "StringGrid.h"

#include "kwin/grid.h"
#include "kwin/text.h"

namespace korvane {

namespace {

LRESULT Send(HWND grid, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(grid, message, wParam, lParam);
}

// The address goes into WPARAM, so the cell must outlive the send; every caller passes a local
// that lives until its own send returns.
WPARAM At(const kwin::GridCell& cell) { return reinterpret_cast<WPARAM>(&cell); }

kwin::GridCell Current(HWND grid) {
  kwin::GridCell cell{};
  // The grid writes the current column and row into the zeroed cell, which is then returned by
  // value.
  Send(grid, kwin::GRM_GETCURRENT, 0, reinterpret_cast<LPARAM>(&cell));
  return cell;
}

}  // namespace

void TAdvStringGrid::ClearAll() const { Send(Handle, kwin::GRM_CLEARALL); }

int TAdvStringGrid::ColCount() const {
  return static_cast<int>(Send(Handle, kwin::GRM_GETCOLCOUNT));
}

void TAdvStringGrid::SetColCount(int count) const {
  Send(Handle, kwin::GRM_SETCOLCOUNT, static_cast<WPARAM>(count));
}

int TAdvStringGrid::RowCount() const {
  return static_cast<int>(Send(Handle, kwin::GRM_GETROWCOUNT));
}

void TAdvStringGrid::SetRowCount(int count) const {
  Send(Handle, kwin::GRM_SETROWCOUNT, static_cast<WPARAM>(count));
}

int TAdvStringGrid::FixedCols() const {
  return static_cast<int>(Send(Handle, kwin::GRM_GETFIXEDCOLS));
}

void TAdvStringGrid::SetFixedCols(int count) const {
  Send(Handle, kwin::GRM_SETFIXEDCOLS, static_cast<WPARAM>(count));
}

void TAdvStringGrid::SetFixedRows(int count) const {
  Send(Handle, kwin::GRM_SETFIXEDROWS, static_cast<WPARAM>(count));
}

void TAdvStringGrid::SetColWidth(int col, int width) const {
  Send(Handle, kwin::GRM_SETCOLWIDTH, static_cast<WPARAM>(col), width);
}

void TAdvStringGrid::SetDefaultRowHeight(int height) const {
  Send(Handle, kwin::GRM_SETROWHEIGHT, static_cast<WPARAM>(height));
}

void TAdvStringGrid::SetDpi(UINT dpi) const { Send(Handle, kwin::GRM_SETDPI, dpi); }

void TAdvStringGrid::SetEditing(bool on) const { Send(Handle, kwin::GRM_SETEDITING, on); }

void TAdvStringGrid::SetRangeSelect(bool on) const { Send(Handle, kwin::GRM_SETRANGESELECT, on); }

std::string TAdvStringGrid::Cells(int col, int row) const {
  kwin::GridText request{{col, row}, nullptr, 0};
  // With a null buffer and size 0, the send's result is taken as the text's length in characters.
  auto length = Send(Handle, kwin::GRM_GETCELLTEXT, 0, reinterpret_cast<LPARAM>(&request));
  // One more character for the terminator the grid writes: a length of 5 gives a buffer of 6, and
  // the resize below cuts it back to 5.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  request.buffer = text.data();
  request.size = static_cast<int>(text.size());
  Send(Handle, kwin::GRM_GETCELLTEXT, 0, reinterpret_cast<LPARAM>(&request));
  text.resize(static_cast<size_t>(length));
  return kwin::Narrow(text);
}

void TAdvStringGrid::SetCell(int col, int row, const std::string& text) const {
  kwin::GridCell cell{col, row};
  Send(Handle, kwin::GRM_SETCELLTEXT, At(cell),
       reinterpret_cast<LPARAM>(kwin::Widen(text).c_str()));
}

void TAdvStringGrid::AddCheckBox(int col, int row, bool state) const {
  kwin::GridCell cell{col, row};
  Send(Handle, kwin::GRM_ADDCHECKBOX, At(cell), state);
}

std::optional<bool> TAdvStringGrid::GetCheckBoxState(int col, int row) const {
  kwin::GridCell cell{col, row};
  LRESULT state = Send(Handle, kwin::GRM_GETCHECKBOX, At(cell));
  // The sentinel marks a cell without a check box; any other nonzero result counts as checked.
  if (state == kwin::kGridNoCheckBox) return std::nullopt;
  return state != 0;
}

void TAdvStringGrid::SetCheckBoxState(int col, int row, bool state) const {
  kwin::GridCell cell{col, row};
  Send(Handle, kwin::GRM_SETCHECKBOX, At(cell), state);
}

int TAdvStringGrid::Row() const { return Current(Handle).row; }

int TAdvStringGrid::Col() const { return Current(Handle).col; }

void TAdvStringGrid::SetCurrent(int col, int row) const {
  kwin::GridCell cell{col, row};
  Send(Handle, kwin::GRM_SETCURRENT, 0, reinterpret_cast<LPARAM>(&cell));
}

void TAdvStringGrid::Notify(const NMHDR& header) const {
  if (header.code == kwin::GRN_CLICKCELL) {
    const auto& click = reinterpret_cast<const kwin::GridCellNotify&>(header);
    // The event takes row first, then column: the reverse of the notification's cell and of this
    // class's own methods.
    if (OnClickCell) OnClickCell(click.cell.row, click.cell.col);
  } else if (header.code == kwin::GRN_MOUSEUP) {
    const auto& up = reinterpret_cast<const kwin::GridMouseNotify&>(header);
    // Any button other than left or right is reported as the middle one.
    TMouseButton button = up.button == kwin::GridButton::kLeft    ? TMouseButton::mbLeft
                          : up.button == kwin::GridButton::kRight ? TMouseButton::mbRight
                                                                  : TMouseButton::mbMiddle;
    if (OnMouseUp) OnMouseUp(button, up.keys, up.point.x, up.point.y);
  }
}

}  // namespace korvane
