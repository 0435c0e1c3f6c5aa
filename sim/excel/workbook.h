#pragma once
// The first worksheet of a SpreadsheetML 2003 workbook (the XML format
// spreadsheet applications open as "XML Spreadsheet 2003"), read with the
// platform's own XML reader.

#include <map>
#include <string>
#include <utility>

namespace excel_sim {

struct SheetValue {
  enum class Kind { kString, kNumber, kBoolean, kError };
  Kind kind;
  std::wstring text;  // as the file writes it
};

struct Sheet {
  // (row, column), both from 1; only cells holding data.
  std::map<std::pair<int, int>, SheetValue> cells;
};

// Reads the first Worksheet's Table: Row and Cell elements (ss:Index places
// one further on, ss:MergeAcross spans columns) and the Data of each cell
// with its ss:Type. Throws std::runtime_error with a UTF-8 text saying why
// the file cannot be read.
Sheet ReadFirstWorksheet(const std::wstring& path);

}  // namespace excel_sim
