// The grid's spreadsheet load, through the spreadsheet application's
// automation object, late bound.

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "StringGrid.h"
#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "korvane/sheet_range.h"
#include "kwin/dispatch.h"
#include "kwin/grid.h"
#include "kwin/wait.h"

namespace korvane {

namespace {

// Calls a method when it goes out of scope, on every path; a failure then
// is passed over, as the failure that ended the load matters more, and the
// application's quit closes what is left.
class Finally {
 public:
  Finally(const kwin::Dispatch& object, const char* method, std::vector<kwin::Variant> arguments)
      : object_(object), method_(method), arguments_(std::move(arguments)) {}
  ~Finally() {
    try {
      object_.Call(method_, arguments_);
    } catch (const std::exception&) {
    }
  }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  const kwin::Dispatch& object_;
  const char* method_;
  std::vector<kwin::Variant> arguments_;
};

// A value of the array as the grid shows it; null for one left out.
const wchar_t* CellText(const VARIANT& value, std::deque<kwin::Variant>& converted) {
  switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return nullptr;
    case VT_BSTR:
      return value.bstrVal ? value.bstrVal : L"";
    default: {
      kwin::Variant& text = converted.emplace_back();
      if (FAILED(VariantChangeType(text.get(), const_cast<VARIANT*>(&value), 0, VT_BSTR)))
        return nullptr;
      return text.get()->bstrVal ? text.get()->bstrVal : L"";
    }
  }
}

}  // namespace

void TAdvStringGrid::LoadFromXLS(const std::string& file) const {
  kwin::BusyCursor busy;
  kwin::Dispatch excel;
  try {
    excel = kwin::Dispatch::Create(SpreadsheetProgId);
  } catch (const Error&) {
    throw NoSpreadsheetApplication(Say(TextId::ErrorNoSpreadsheetProgram, file));
  }
  std::exception_ptr failure;
  try {
    LoadWorkbook(excel, file);
  } catch (...) {
    failure = std::current_exception();
  }
  // The application is told to quit whatever the load did. One that does
  // not may stay behind, hidden: the user is told, after what ended the
  // load.
  std::string notQuit;
  try {
    excel.Call("Quit", {});
  } catch (const std::exception& error) {
    notQuit = Say(TextId::ErrorSpreadsheetNotQuit, error.what());
  }
  if (notQuit.empty()) {
    if (failure) std::rethrow_exception(failure);
    return;
  }
  if (!failure) throw Error(notQuit);
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    throw Error(Say(TextId::JoinTwoErrors, error.what(), notQuit));
  }
}

void TAdvStringGrid::LoadWorkbook(const kwin::Dispatch& excel, const std::string& file) const {
  kwin::Dispatch workbook;
  try {
    workbook = excel.Get("WorkBooks").Object().Call("Open", {kwin::Variant(file)}).Object();
  } catch (const kwin::ObjectError& error) {
    // What the spreadsheet application says of the file is what the user
    // needs to read.
    throw Error(error.Description());
  }
  Finally close(workbook, "Close", {kwin::Variant::FromBool(false)});
  kwin::Dispatch sheet = workbook.Get("ActiveSheet").Object();
  std::string address = sheet.Get("UsedRange").Object().Get("Address").Text();
  std::optional<SheetRange> range = ParseSheetRange(address);
  if (!range) throw Error(Say(TextId::ErrorSheetAddress, address));
  kwin::Variant values = sheet.Get("Range", {kwin::Variant(address)}).Object().Get("Value");

  // The grid wants its texts row by row. A text points into the array,
  // which lives as long as `values`, or into `converted`.
  std::vector<const wchar_t*> texts;
  std::deque<kwin::Variant> converted;
  kwin::ArraySize size = kwin::ForEachValue(*values.get(), [&](int, int, const VARIANT& value) {
    texts.push_back(CellText(value, converted));
  });
  const int rows = size.rows, cols = size.cols;

  int offset = LoadFixedCellsOut ? 1 : 0;
  ClearAll();
  SetColCount(range->Cols() + offset);
  SetRowCount(range->Rows() + offset);
  kwin::GridBlock block{
      {offset, offset}, std::min(cols, range->Cols()), std::min(rows, range->Rows()), texts.data()};
  if (block.cols < cols) {
    // The array is wider than the range: keep only the range's columns.
    std::vector<const wchar_t*> narrowed;
    for (int row = 0; row < block.rows; ++row)
      narrowed.insert(narrowed.end(), texts.begin() + static_cast<ptrdiff_t>(row) * cols,
                      texts.begin() + static_cast<ptrdiff_t>(row) * cols + block.cols);
    texts = std::move(narrowed);
    block.texts = texts.data();
  }
  SendMessageW(Handle, kwin::GRM_SETCELLS, 0, reinterpret_cast<LPARAM>(&block));
  InvalidateRect(Handle, nullptr, FALSE);
  UpdateWindow(Handle);
}

}  // namespace korvane
