/*
 * Turns a cell address such as B3, or a range such as $A$1:C4, into one rectangle of column and
 * row numbers counted from 1. ParseSheetRange splits the address at its first colon and hands each
 * half to ParseCell. A single cell gives a range whose two corners are that cell.
 */
#include "korvane/sheet_range.h"

#include <utility>

namespace korvane {

namespace {

constexpr int kMaxCol = 16384;  // XFD
constexpr int kMaxRow = 1048576;

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One cell, $C$4 or C4; col and row from 1.
bool ParseCell(std::string_view text, int& col, int& row) {
  size_t at = 0;
  if (at < text.size() && text[at] == '$') ++at;
  col = 0;
  size_t letters = at;
  for (; at < text.size() && (IsUpper(text[at]) || IsLower(text[at])); ++at) {
    char c = IsLower(text[at]) ? static_cast<char>(text[at] - 'a' + 'A') : text[at];
    // Letters read as base-26 digits with A as 1, so AB gives 1*26+2 = 28. The limit is checked
    // after every letter, so col stops growing once it passes 16384.
    col = col * 26 + (c - 'A' + 1);
    if (col > kMaxCol) return false;
  }
  if (at == letters) return false;
  if (at < text.size() && text[at] == '$') ++at;
  row = 0;
  size_t digits = at;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    row = row * 10 + (text[at] - '0');
    if (row > kMaxRow) return false;
  }
  return at > digits && at == text.size() && row >= 1;
}

}  // namespace

std::optional<SheetRange> ParseSheetRange(std::string_view address) {
  size_t colon = address.find(':');
  std::string_view first = address.substr(0, colon);
  std::string_view last = colon == std::string_view::npos ? first : address.substr(colon + 1);
  SheetRange range{};
  if (!ParseCell(first, range.firstCol, range.firstRow) ||
      !ParseCell(last, range.lastCol, range.lastRow))
    return std::nullopt;
  // Each axis is ordered on its own, so A4:C1 becomes A1:C4.
  if (range.firstCol > range.lastCol) std::swap(range.firstCol, range.lastCol);
  if (range.firstRow > range.lastRow) std::swap(range.firstRow, range.lastRow);
  return range;
}

}  // namespace korvane
