#pragma once
// A string grid with check boxes: a thin wrapper over the grid control of
// kwin/grid.h. Columns and rows count from 0, column first; texts are UTF-8.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "Controls.h"
#include "korvane/error.h"
#include "kwin/dispatch.h"

namespace korvane {

// The spreadsheet load's failure when the spreadsheet application's
// automation object cannot be created: no spreadsheet application is
// installed, or none that answers to it.
class NoSpreadsheetApplication : public Error {
 public:
  using Error::Error;
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// The keys and buttons held: MK_SHIFT, MK_CONTROL, MK_LBUTTON, ...
using TShiftState = UINT;

class TAdvStringGrid : public TControl {
 public:
  // The left button went down on a cell, fixed or not, after the grid has
  // made it the current cell and toggled its check box.
  std::function<void(int ARow, int ACol)> OnClickCell;
  // A mouse button went up over the grid; X, Y in its client area.
  std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseUp;
  // The spreadsheet load leaves the fixed row and column out: the table
  // starts at column 1, row 1, and the grid gets one column and one row more.
  bool LoadFixedCellsOut = false;
  // The automation object the spreadsheet load asks for.
  std::string SpreadsheetProgId = "excel.application";

  // Empties every cell, fixed ones included, and removes every check box;
  // the counts stay.
  void ClearAll() const;
  int ColCount() const;
  void SetColCount(int count) const;
  int RowCount() const;
  void SetRowCount(int count) const;
  int FixedCols() const;
  void SetFixedCols(int count) const;
  void SetFixedRows(int count) const;
  // Sizes at 96 dots per inch, drawn at the grid's (SetDpi).
  void SetColWidth(int col, int width) const;
  void SetDefaultRowHeight(int height) const;
  void SetDpi(UINT dpi) const;
  // Cells can be edited in place.
  void SetEditing(bool on) const;
  // The left button selects ranges of cells.
  void SetRangeSelect(bool on) const;

  std::string Cells(int col, int row) const;
  void SetCell(int col, int row, const std::string& text) const;
  void AddCheckBox(int col, int row, bool state) const;
  // Whether the cell is checked; nothing when it holds no check box.
  std::optional<bool> GetCheckBoxState(int col, int row) const;
  // Sets and redraws the cell's check box; a cell without one is left alone.
  void SetCheckBoxState(int col, int row, bool state) const;
  // The row and the column of the current cell.
  int Row() const;
  int Col() const;
  // Makes the body cell nearest to (col, row) current and scrolls it into
  // view.
  void SetCurrent(int col, int row) const;

  // Loads the used range of the active sheet of a workbook through the
  // spreadsheet application's automation object, as one array: the grid
  // takes the range's size (see LoadFixedCellsOut) and its values as text,
  // empty, error and object values left out; what the grid held is dropped.
  // The hourglass shows meanwhile. Fails with NoSpreadsheetApplication when
  // the object cannot be created, or with the application's own error;
  // the grid then keeps what it showed. On every path the workbook is
  // closed unsaved, the application told to quit, every object released
  // and the cursor given back; an application that does not quit is named
  // in the error, after what ended the load.
  void LoadFromXLS(const std::string& file) const;

  // Raises the event a notification of the grid stands for.
  void Notify(const NMHDR& header) const;

 private:
  // The load itself, through the application's objects.
  void LoadWorkbook(const kwin::Dispatch& excel, const std::string& file) const;
};

}  // namespace korvane
