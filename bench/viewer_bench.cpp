// What the call viewer's "查看" costs for a large call table: from the click
// until the grid is filled and painted, the workbook read through the
// spreadsheet stand-in (which must be registered: scripts/register-sims).
// Timed apart:
//   all    TForm2::Button1Click and the viewer's pending paints
//   grid   the grid's share: the same cells handed to the grid as one
//          block, the grid sized and painted, without the spreadsheet
// Usage: viewer_bench [runs [rows]]   (default 5 runs of 10000 rows of 6
// columns; the median shows)
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files.h"
#include "Unit1.h"
#include "Unit2.h"
#include "bench_support.h"
#include "kwin/grid.h"
#include "kwin/text.h"

namespace {

using bench::Median;
using bench::Now;

constexpr int kCols = 6;

std::wstring CellText(int row, int col) {
  return L"net.qor.api.class" + std::to_wstring(col) + L".member" + std::to_wstring(row);
}

std::string Workbook(int rows) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
      " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
      "<Worksheet ss:Name=\"calls\"><Table>\n";
  for (int row = 1; row <= rows; ++row) {
    xml += "<Row>";
    for (int col = 1; col <= kCols; ++col)
      xml +=
          "<Cell><Data ss:Type=\"String\">" + kwin::Narrow(CellText(row, col)) + "</Data></Cell>";
    xml += "</Row>\n";
  }
  return xml + "</Table></Worksheet></Workbook>\n";
}

void PaintAll(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Empty(const korvane::TAdvStringGrid& grid) {
  grid.ClearAll();
  grid.SetColCount(6);
  grid.SetRowCount(5);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
  int rows = argc > 2 ? std::max(1, _wtoi(argv[2])) : 10000;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string app =
      kwin::Narrow(temp) + "viewer-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryW(kwin::Widen(app).c_str(), nullptr);
  std::string table = app + "calls.xml";
  {
    std::string bytes = Workbook(rows);
    HANDLE file = CreateFileW(kwin::Widen(table).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  std::vector<std::wstring> texts;
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= kCols; ++col) texts.push_back(CellText(row, col));
  std::vector<const wchar_t*> block;
  for (const std::wstring& text : texts) block.push_back(text.c_str());

  int status = 0;
  try {
    korvane::TForm1 form(app);
    form.Create();
    form.Show(SW_SHOWNOACTIVATE);
    form.OpenDialog3.FileName = app + "calls.cod";
    auto* viewer = new korvane::TForm2(form.ViewerOwner());
    korvane::Form2 = viewer;
    // As an API run that wrote the table leaves it.
    korvane::FileVersion written = korvane::ReadFileVersion(table);
    viewer->Table =
        korvane::TForm2::CallTable{table, written.stamp, korvane::Sha256(written.bytes)};
    viewer->Show();
    const korvane::TAdvStringGrid& grid = viewer->AdvStringGrid1;

    std::vector<double> all, inGrid;
    for (int run = 0; run < runs; ++run) {
      Empty(grid);
      PaintAll(viewer->Handle);
      double begin = Now();
      viewer->Button1Click();
      PaintAll(viewer->Handle);
      all.push_back((Now() - begin) * 1000);
      if (grid.RowCount() != rows + 1 ||
          grid.Cells(kCols, rows) != kwin::Narrow(CellText(rows, kCols))) {
        std::fprintf(stderr, "the grid has %d rows, not %d\n", grid.RowCount(), rows + 1);
        return 1;
      }

      Empty(grid);
      PaintAll(viewer->Handle);
      begin = Now();
      grid.ClearAll();
      grid.SetColCount(kCols + 1);
      grid.SetRowCount(rows + 1);
      kwin::GridBlock cells{{1, 1}, kCols, rows, block.data()};
      SendMessageW(grid.Handle, kwin::GRM_SETCELLS, 0, reinterpret_cast<LPARAM>(&cells));
      PaintAll(viewer->Handle);
      inGrid.push_back((Now() - begin) * 1000);
    }
    std::printf("%8s %8s %10s %10s\n", "rows", "columns", "all ms", "grid ms");
    std::printf("%8d %8d %10.1f %10.1f\n", rows, kCols, Median(all), Median(inGrid));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    status = 1;
  }
  DeleteFileW(kwin::Widen(table).c_str());
  RemoveDirectoryW(kwin::Widen(app).c_str());
  CoUninitialize();
  return status;
}
