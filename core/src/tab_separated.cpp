/*
 * Writes rows of cells as tab-separated text, with every row ending in CR LF, the last one
 * included. A cell holding a tab, a line break or a double quote is wrapped in quotes with each
 * inner quote doubled, so a"b becomes "a""b".
 */
#include "korvane/tab_separated.h"

namespace korvane {

namespace {

void AppendCell(std::wstring& text, const std::wstring& cell) {
  if (cell.find_first_of(L"\t\r\n\"") == std::wstring::npos) {
    text += cell;
    return;
  }
  text += L'"';
  for (wchar_t c : cell) {
    if (c == L'"') text += L'"';
    text += c;
  }
  text += L'"';
}

}  // namespace

std::wstring TabSeparated(const std::vector<std::vector<std::wstring>>& rows) {
  std::wstring text;
  for (const std::vector<std::wstring>& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) text += L'\t';
      AppendCell(text, row[i]);
    }
    text += L"\r\n";
  }
  return text;
}

}  // namespace korvane
