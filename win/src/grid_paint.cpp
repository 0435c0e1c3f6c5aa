/*
 * Draws the grid into its window. Paint renders off screen when it can get a memory DC and a
 * bitmap, otherwise straight onto the window. It picks the font, clears the client area and paints
 * the visible cells in four passes, each through PaintCell. PaintCell draws a single cell: its
 * grid lines, a background by kind and selection, an optional check box, the text, and the focus
 * rectangle. When drawing off screen, only the area the paint request covers is then copied to the
 * window.
 */
#include "grid_control.h"

#include <algorithm>
#include <utility>

#include "kwin/gdi.h"

namespace kwin::detail {

void Grid::PaintCell(HDC dc, GridCell c, HBRUSH lineBrush) const {
  RECT r = CellRect(c);
  // One pixel wider and taller than the cell, filled with the line colour: the background drawn
  // next covers all but a one-pixel line on the cell's right and bottom edges.
  RECT withLines{r.left, r.top, r.right + 1, r.bottom + 1};
  FillRect(dc, &withLines, lineBrush);
  bool fixed = !IsBody(c);
  bool current = !fixed && c.col == current_.col && c.row == current_.row;
  // The current body cell is drawn as selected even when Selected() leaves it out.
  bool selected = current || Selected(c);
  int background = fixed ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
  FillRect(dc, &r, GetSysColorBrush(background));
  if (fixed) {
    RECT edge = r;
    DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
  }
  RECT text = r;
  text.left += Scale(kTextMargin);
  const Cell* cell = Find(c);
  if (cell && cell->box != kNoBox) {
    int size = Scale(kCheckBoxSize);
    // Centred upright: for a row from 10 to 30 and a 13-pixel box, the top is 10 + (30 - 10 - 13)
    // / 2 = 13.
    RECT box{text.left, r.top + (r.bottom - r.top - size) / 2, 0, 0};
    box.right = box.left + size;
    box.bottom = box.top + size;
    DrawFrameControl(dc, &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | (cell->box == kChecked ? DFCS_CHECKED : 0));
    // The text starts one more margin past the box.
    text.left = box.right + Scale(kTextMargin);
  }
  if (cell && !cell->text.empty()) {
    SetTextColor(dc, GetSysColor(fixed      ? COLOR_BTNTEXT
                                 : selected ? COLOR_HIGHLIGHTTEXT
                                            : COLOR_WINDOWTEXT));
    DrawTextW(dc, cell->text.data(), static_cast<int>(cell->text.size()), &text,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  // Only while the grid window itself has the focus, not while its editor has it.
  if (current && GetFocus() == window_) DrawFocusRect(dc, &r);
}

void Grid::Paint() {
  EnsureLayout();
  invalid_ = false;
  Painting painting(window_);
  RECT client = Client();
  // Drawn off screen first, so that nothing flickers; straight onto the
  // window when there is no memory for that.
  MemoryDc memory(painting.get());
  GdiObject<HBITMAP> bitmap;
  if (memory)
    bitmap.reset(CreateCompatibleBitmap(painting.get(), std::max(1L, client.right),
                                        std::max(1L, client.bottom)));
  bool offScreen = memory && bitmap;
  HDC dc = offScreen ? memory.get() : painting.get();
  // kwin's, not the grid's selection of cells.
  kwin::Selection canvas(offScreen ? dc : nullptr, bitmap.get());
  kwin::Selection font(dc, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
  GdiObject<HBRUSH> lineBrush(CreateSolidBrush(kGridLineColour));
  SetBkMode(dc, TRANSPARENT);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));

  Lines bodyCols = VisibleLines(cols_, fixedCols_, scrollX_, client.right);
  Lines bodyRows = VisibleLines(rows_, fixedRows_, scrollY_, client.bottom);
  // Only the fixed lines that begin inside the client area: with 2 fixed columns and
  // IndexAt(client.right - 1) giving 0, just column 0 is drawn.
  Lines fixedCols{0, std::min(fixedCols_, cols_.IndexAt(client.right - 1) + 1)};
  Lines fixedRows{0, std::min(fixedRows_, rows_.IndexAt(client.bottom - 1) + 1)};
  // The body first: the fixed lines are drawn over the cells scrolled
  // partly beneath them.
  for (const auto& [cols, rows] : {std::pair{bodyCols, bodyRows}, std::pair{fixedCols, bodyRows},
                                   std::pair{bodyCols, fixedRows}, std::pair{fixedCols, fixedRows}})
    for (int row = rows.first; row < rows.last; ++row)
      for (int col = cols.first; col < cols.last; ++col) PaintCell(dc, {col, row}, lineBrush.get());

  // Only the area this paint covers is copied; the rest of the bitmap was drawn but never shown.
  if (offScreen) {
    const RECT& area = painting.Area();
    BitBlt(painting.get(), area.left, area.top, area.right - area.left, area.bottom - area.top, dc,
           area.left, area.top, SRCCOPY);
  }
}

}  // namespace kwin::detail
