#pragma once
// The cells a spreadsheet range covers, read from its address in A1 form.

#include <optional>
#include <string_view>

namespace korvane {

// Columns and rows count from 1 (column A, row 1); first <= last.
struct SheetRange {
  int firstCol, firstRow, lastCol, lastRow;

  int Cols() const { return lastCol - firstCol + 1; }
  int Rows() const { return lastRow - firstRow + 1; }
};

// "$A$1:$F$20", "B3:AA12" or the single cell "$C$4"; the "$" signs are
// optional. A corner pair may be given in any order. Nothing for any other
// text, or for a column past XFD or a row past 1048576, as no sheet has them.
std::optional<SheetRange> ParseSheetRange(std::string_view address);

}  // namespace korvane
