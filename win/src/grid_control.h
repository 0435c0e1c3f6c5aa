#pragma once
// The grid control's window object (kwin/grid.h), shared by its files: the
// messages and the layout (grid.cpp), the mouse, the keys and the editor
// (grid_input.cpp) and the painting (grid_paint.cpp).

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grid_uia.h"
#include "korvane/grid_axis.h"
#include "kwin/grid.h"

namespace kwin::detail {

constexpr COLORREF kGridLineColour = RGB(192, 192, 192);  // silver
constexpr int kCheckBoxSize = 15;
constexpr int kTextMargin = 2;
constexpr int kWheelLines = 3;
// Posted to itself to tell UI Automation's clients what changed: once, not
// at every line set anew or every step of the current cell, and never from
// inside a change or an answer to a client.
constexpr UINT kAutomationEventMessage = WM_USER + 0x100;
enum AutomationEvent : unsigned { kStructureEvent = 1, kFocusEvent = 2 };

enum : signed char { kNoBox = -1, kUnchecked = 0, kChecked = 1 };

struct Cell {
  std::wstring text;
  signed char box = kNoBox;
};

LRESULT CALLBACK EditorProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR grid);

class Grid final : public detail::GridSource {
 public:
  explicit Grid(HWND window) : window_(window) {}

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // Ends the edit in progress, keeping the text typed or not. The focus goes
  // back to the grid when the editor has it and refocus is set.
  void EndEdit(bool keep, bool refocus);

  // What its UI Automation elements read and ask.
  HWND Window() const override { return window_; }
  int ColCount() const override { return cols_.Count(); }
  int RowCount() const override { return rows_.Count(); }
  int FixedColCount() const override { return fixedCols_; }
  int FixedRowCount() const override { return fixedRows_; }
  std::wstring_view CellText(GridCell c) const override {
    const Cell* cell = Find(c);
    return cell ? std::wstring_view(cell->text) : std::wstring_view();
  }
  LRESULT CellBox(GridCell c) const override {
    const Cell* cell = Find(c);
    return cell && cell->box != kNoBox ? cell->box : kGridNoCheckBox;
  }
  bool CellsEditable() const override { return editable_; }
  bool HasFocus() const override { return GetFocus() == window_; }
  std::optional<GridCell> CurrentCell() const override {
    if (!IsBody(current_)) return std::nullopt;
    return current_;
  }
  bool CellInView(GridCell c, RECT* r) override {
    EnsureLayout();
    return InView(c, r);
  }
  std::optional<GridCell> CellAtPoint(POINT client) override {
    EnsureLayout();
    return CellAt(client);
  }
  void ClickCell(GridCell c) override {
    ClickWithoutMouse(c, kToggle | kClickEvent | kReleaseEvent, 0);
  }
  void SetCellText(GridCell c, std::wstring text) override;
  void FocusCell(GridCell c) override {
    MoveCurrent(c);
    SetFocus(window_);
  }

 private:
  struct Lines {
    int first, last;  // [first, last)
  };

  bool IsBody(GridCell c) const {
    return c.col >= fixedCols_ && c.row >= fixedRows_ && c.col < cols_.Count() &&
           c.row < rows_.Count();
  }
  const Cell* Find(GridCell c) const;
  Cell* Find(GridCell c) { return const_cast<Cell*>(std::as_const(*this).Find(c)); }
  // The cell's storage, made when missing; null outside the lines kept.
  Cell* Make(GridCell c);
  bool HasBox(GridCell c) const { return CellBox(c) != kGridNoCheckBox; }

  int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }
  std::int64_t FixedWidth() const { return cols_.Offset(fixedCols_); }
  std::int64_t FixedHeight() const { return rows_.Offset(fixedRows_); }
  RECT Client() const;
  int BodyWidth() const {
    return static_cast<int>(std::max<std::int64_t>(0, Client().right - FixedWidth()));
  }
  int BodyHeight() const {
    return static_cast<int>(std::max<std::int64_t>(0, Client().bottom - FixedHeight()));
  }
  // Where the cell lies in the client area, without its grid lines.
  RECT CellRect(GridCell c) const;
  bool InView(GridCell c, RECT* rect) const;
  std::optional<GridCell> CellAt(POINT point) const;
  static Lines VisibleLines(const korvane::GridAxis& axis, int fixed, std::int64_t scroll,
                            int extent);

  // Layout changes (counts, sizes, client size) bring the scroll bars up to
  // date when they are next needed, not at every change: filling a grid row
  // by row costs nothing on screen until it is painted.
  void Relayout();
  void EnsureLayout();
  void UpdateScrollBar(int bar);
  void Invalidate();
  void ScrollTo(std::int64_t x, std::int64_t y);
  void ScrollIntoView(GridCell c);
  void OnScroll(int bar, int code);

  GridCell ClampToBody(GridCell c) const;
  void ClampCurrent();
  // The selection's top left and bottom right cells.
  GridRange Selection() const;
  bool Selected(GridCell c) const;
  void OnMouseMove(LPARAM lParam);
  bool SetCells(const GridBlock& block);
  void MoveCurrent(GridCell to);
  // Moves the selection's corner across from the current cell.
  void ExtendSelection(GridCell to);
  void Toggle(GridCell c);
  // Toggles the cell's box or, when it has none, the first box of its row;
  // false when the row has none.
  bool ToggleRowBox(GridCell c);
  // A click on the body cell made without the mouse, in the parts asked
  // for: the box toggled as the button goes down, the cell-click event, the
  // release with the keys given. The cell becomes current first.
  enum ClickPart : unsigned { kToggle = 1, kClickEvent = 2, kReleaseEvent = 4 };
  void ClickWithoutMouse(GridCell c, unsigned parts, UINT keys);
  void CopySelection() const;

  // The grid's UI Automation element, made on the first request; null when
  // UI Automation is missing.
  detail::GridElement* Automation();
  // The lines were set anew: the elements of the cells go.
  void ContentReplaced();
  // Raises the events after the message in hand (kAutomationEventMessage).
  void PostAutomationEvent(AutomationEvent event);
  // Raises the events posted and not raised yet.
  void RaiseAutomationEvents();

  // One family of messages each: the answer, or nothing when the message is
  // not of the family.
  std::optional<LRESULT> OnPaintMessage(UINT message, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> OnMouseMessage(UINT message, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> OnKeyboardMessage(UINT message, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> OnScrollMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Counts, fixed lines and sizes.
  std::optional<LRESULT> OnLayoutMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Texts, boxes, the current cell and the selection.
  std::optional<LRESULT> OnCellMessage(UINT message, WPARAM wParam, LPARAM lParam);
  std::optional<LRESULT> OnAutomationMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnDestroy();

  // Counts or fixed lines change: the edit ends unkept, the cells' elements
  // go and the current cell stays in the body.
  template <typename Change>
  void ChangeLines(Change change) {
    EndEdit(false, true);
    ContentReplaced();
    change();
    ClampCurrent();
    Relayout();
  }

  void OnButtonDown(LPARAM lParam, bool doubleClick);
  void OnButtonUp(GridButton button, WPARAM keys, LPARAM lParam);
  void OnKeyDown(WPARAM key, LPARAM flags);
  void OnChar(WPARAM character);
  void Notify(NMHDR& header) const;

  // typed: the character that starts the edit and replaces the text, or 0
  // to edit the text as it is.
  void StartEdit(wchar_t typed);

  void Paint();
  void PaintCell(HDC dc, GridCell c, HBRUSH lineBrush) const;

  HWND window_;
  HWND editor_ = nullptr;
  korvane::GridAxis cols_{5, 64};
  korvane::GridAxis rows_{5, 24};
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  std::vector<std::vector<Cell>> cells_;  // by row, then column
  GridCell current_{1, 1};
  GridCell selectionEnd_{1, 1};  // the selection's corner across from current_
  bool rangeSelect_ = false;
  bool selecting_ = false;    // the left button drags out a range
  std::int64_t scrollX_ = 0;  // pixels of the body scrolled out to the left
  std::int64_t scrollY_ = 0;  // and to the top
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  bool editable_ = false;
  bool editing_ = false;
  GridCell edited_{0, 0};
  bool layoutDirty_ = true;
  bool invalid_ = false;  // the whole client area waits for WM_PAINT
  detail::GridElement* automation_ = nullptr;
  unsigned eventsPosted_ = 0;  // the AutomationEvents kAutomationEventMessage will raise
  bool spaceTaken_ = false;    // the character of the Space key just handled is no typing
};

}  // namespace kwin::detail
