#pragma once
// A block of cells as the tab-separated text that spreadsheets paste.

#include <string>
#include <vector>

namespace korvane {

// One line per row, ended by CR LF; the cells of a row separated by tabs. A
// cell holding a tab, a line break or a double quote is put in double
// quotes with its double quotes doubled, so that it pastes as one cell.
std::wstring TabSeparated(const std::vector<std::vector<std::wstring>>& rows);

}  // namespace korvane
