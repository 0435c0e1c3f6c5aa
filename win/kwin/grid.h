#pragma once
// A grid of text cells, some holding a check box: a window class of its own,
// driven by the private messages below, telling its parent what the user did
// through WM_NOTIFY.
//
// Cells are addressed by column and row, from 0. The first rows and columns
// may be fixed: drawn as headers, never current, never toggled or edited.
// One body cell is the current cell. A left click on a body cell makes it
// current and toggles its check box. From the keyboard: the arrows, Page Up
// and Down, Home and End (with Ctrl: the first and last row) move the
// current cell and scroll it into view; Space toggles the current row's box
// (the current cell's, else the row's first); Shift+Space toggles the
// current cell's box and reports a left release with Shift (GRN_MOUSEUP), as
// a Shift-click does; Enter reports the current cell clicked (GRN_CLICKCELL)
// and toggles nothing; Ctrl+C copies the selected cells as tab-separated
// text. The grid takes arrows, characters and Enter from a dialog, not Tab.
// With editing on, typing, F2 or a double-click opens an editor on the
// current cell (unless it holds a check box); Enter or leaving the cell
// keeps the text typed, Escape drops it.
//
// With range selection on, dragging with the left button from a body cell,
// or Shift with the keys that move, selects the body cells between the
// current cell and the one under the mouse or reached by the keys; the
// selection is drawn as the current cell is. Any other move of the current
// cell makes the selection that one cell again.
//
// Screen readers: the grid answers WM_GETOBJECT with a UI Automation
// element, a table (Grid and Table patterns) whose children are its cells
// row by row: the fixed ones header items, the body ones data items named
// by their text as it shows (without blanks at either end), with the Toggle
// pattern where they hold a check box (a toggle is a click on the cell: the
// parent hears it as from the mouse) and the Value pattern where they can
// be edited. A cell with a check box is named by its own text, or else by
// the first text of its row, and the box's state ("已勾选", "未勾选"). The
// current cell is the focused element; a focus change is raised once for
// each move of the current cell and each arrival of the focus, a structure
// change as the lines are set anew, which ends the elements of the cells
// handed out before. The elements may be called on any thread: they take
// their answers on the grid's own thread, between its messages.
//
// Sizes are given at 96 dots per inch and drawn at the grid's dots per inch
// (GRM_SETDPI). The grid draws with the font of WM_SETFONT, which it does not
// own. It paints only the cells in view, so its cost does not grow with the
// number of rows.

#include <windows.h>

namespace kwin {

inline constexpr wchar_t kGridClass[] = L"KorvaneGrid";

// Registers the window class once per process. Throws korvane::Error.
void RegisterGridClass();

// Rows and columns beyond this many are not kept.
inline constexpr int kGridMaxLines = 1000000;

struct GridCell {
  int col;
  int row;
};

// What GRM_GETCELLTEXT fills in.
struct GridText {
  GridCell cell;
  wchar_t* buffer;  // at most size - 1 characters and a terminating zero
  int size;
};

// Messages. Counts and sizes travel in wParam; cells as a GridCell* in wParam.
// Cells outside the counts may be set: they are kept, and shown once the
// counts grow to take them in; shrinking a count drops what lies beyond it.
// Changes to the counts, fixed lines and sizes end an edit without keeping it.
inline constexpr UINT GRM_SETCOLCOUNT = WM_USER + 1;
inline constexpr UINT GRM_GETCOLCOUNT = WM_USER + 2;
inline constexpr UINT GRM_SETROWCOUNT = WM_USER + 3;
inline constexpr UINT GRM_GETROWCOUNT = WM_USER + 4;
// Fixed lines: at most the count; the rest are body lines.
inline constexpr UINT GRM_SETFIXEDCOLS = WM_USER + 5;
inline constexpr UINT GRM_GETFIXEDCOLS = WM_USER + 6;
inline constexpr UINT GRM_SETFIXEDROWS = WM_USER + 7;
inline constexpr UINT GRM_GETFIXEDROWS = WM_USER + 8;
// wParam column, lParam width.
inline constexpr UINT GRM_SETCOLWIDTH = WM_USER + 9;
// wParam height, of every row.
inline constexpr UINT GRM_SETROWHEIGHT = WM_USER + 10;
inline constexpr UINT GRM_SETDPI = WM_USER + 11;
// wParam TRUE: cells can be edited in place.
inline constexpr UINT GRM_SETEDITING = WM_USER + 12;
// Empties every cell and removes every check box; the counts stay.
inline constexpr UINT GRM_CLEARALL = WM_USER + 13;
// lParam const wchar_t*, the new text.
inline constexpr UINT GRM_SETCELLTEXT = WM_USER + 14;
// lParam GridText*; returns the length of the whole text.
inline constexpr UINT GRM_GETCELLTEXT = WM_USER + 15;
// lParam the state (TRUE checked): puts a check box into the cell.
inline constexpr UINT GRM_ADDCHECKBOX = WM_USER + 16;
// lParam the state: sets the cell's check box; FALSE when it has none.
inline constexpr UINT GRM_SETCHECKBOX = WM_USER + 17;
// Returns the state of the cell's check box, or kGridNoCheckBox.
inline constexpr UINT GRM_GETCHECKBOX = WM_USER + 18;
inline constexpr LRESULT kGridNoCheckBox = -1;
// lParam GridCell*, filled with the current cell.
inline constexpr UINT GRM_GETCURRENT = WM_USER + 19;
// lParam const GridCell*: makes the body cell nearest to it current and
// scrolls it into view, as the keys that move do.
inline constexpr UINT GRM_SETCURRENT = WM_USER + 25;
// lParam RECT*, filled with the cell's place in the client area; FALSE when
// no part of the cell is in view.
inline constexpr UINT GRM_GETCELLRECT = WM_USER + 20;

// wParam TRUE: the left button selects ranges (see above).
inline constexpr UINT GRM_SETRANGESELECT = WM_USER + 21;
// lParam GridRange*, filled with the selected cells.
inline constexpr UINT GRM_GETSELECTION = WM_USER + 22;
// lParam const GridBlock*: sets a block of cells at once and repaints once,
// for tables too large to fill cell by cell. FALSE when part of the block
// lies outside the lines kept.
inline constexpr UINT GRM_SETCELLS = WM_USER + 23;
// lParam IRawElementProviderSimple**: filled with the grid's UI Automation
// element (see above), referenced for the caller; FALSE when UI Automation
// is missing. The element a client reaches through WM_GETOBJECT.
inline constexpr UINT GRM_GETAUTOMATION = WM_USER + 24;

// Both corners included; first is above and left of last.
struct GridRange {
  GridCell first;
  GridCell last;
};

struct GridBlock {
  GridCell origin;  // the block's top-left cell
  int cols;
  int rows;
  // cols * rows texts, row by row; a null one leaves its cell as it is.
  const wchar_t* const* texts;
};

// Notifications (WM_NOTIFY to the parent).
// The left button went down on a cell, fixed or not; the grid has made it
// current and toggled its check box before. GridCellNotify.
inline constexpr UINT GRN_CLICKCELL = 0U - 3000U;
// A mouse button went up over the grid (or anywhere while the grid held the
// mouse). GridMouseNotify.
inline constexpr UINT GRN_MOUSEUP = 0U - 3001U;

struct GridCellNotify {
  NMHDR header;
  GridCell cell;
};

enum class GridButton { kLeft, kRight, kMiddle };

struct GridMouseNotify {
  NMHDR header;
  GridButton button;
  UINT keys;  // MK_SHIFT, MK_CONTROL and the buttons still held
  POINT point;
};

}  // namespace kwin
