// What a long selection costs: N module rows, all checked by one Shift-click
// range (a Shift-click on the first row, then on the last), timed from the
// second click's messages until the grid has repainted; then the save
// script for those N names built and saved, without running it: in all, and
// apart the selection's arguments with the tool lines (compose), the lines
// put into the status pane (pane) and the two script files written (files).
// Usage: selection_bench [runs [modules]]   (default 5 runs of 10000; the
// median shows)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files.h"
#include "Unit1.h"
#include "bench_support.h"
#include "korvane/error.h"
#include "korvane/script_lines.h"
#include "kwin/grid.h"
#include "kwin/text.h"

namespace {

using bench::Median;
using bench::Now;

// A Shift-click in the middle of a shown cell, as the mouse sends it.
bool ShiftClick(const korvane::TAdvStringGrid& grid, int col, int row) {
  kwin::GridCell cell{col, row};
  RECT r{};
  if (!SendMessageW(grid.Handle, kwin::GRM_GETCELLRECT, reinterpret_cast<WPARAM>(&cell),
                    reinterpret_cast<LPARAM>(&r)))
    return false;
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  SendMessageW(grid.Handle, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at);
  SendMessageW(grid.Handle, WM_LBUTTONUP, MK_SHIFT, at);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The window's USB watch uses COM, as korvane's own start sets it up.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
  int modules = argc > 2 ? std::max(2, _wtoi(argv[2])) : 10000;

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string app =
      kwin::Narrow(temp) + "selection-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryW(kwin::Widen(app).c_str(), nullptr);
  try {
    korvane::TForm1 form(app);
    form.Create();
    form.Show(SW_SHOWNOACTIVATE);
    korvane::TAdvStringGrid& grid = form.advstringgrid1;
    std::vector<double> range, script, compose, pane, save;
    size_t lines = 0;
    for (int run = 0; run < runs; ++run) {
      grid.ClearAll();
      grid.SetRowCount(modules + 1);
      for (int row = 1; row <= modules; ++row) {
        grid.SetCell(1, row, "app_module_" + std::to_string(row));
        grid.AddCheckBox(0, row, false);
      }
      grid.SetFixedCols(0);
      SendMessageW(grid.Handle, WM_VSCROLL, SB_TOP, 0);
      UpdateWindow(grid.Handle);
      // The anchor: Shift-click on the first row's box, which checks it.
      if (!ShiftClick(grid, 0, 1)) throw korvane::Error("the first row is not shown");
      SendMessageW(grid.Handle, WM_VSCROLL, SB_BOTTOM, 0);
      UpdateWindow(grid.Handle);

      double begin = Now();
      if (!ShiftClick(grid, 0, modules)) throw korvane::Error("the last row is not shown");
      RedrawWindow(grid.Handle, nullptr, nullptr, RDW_UPDATENOW);
      range.push_back((Now() - begin) * 1000);
      if (static_cast<int>(form.SelectedRows().size()) != modules)
        throw korvane::Error("the range checked " + std::to_string(form.SelectedRows().size()) +
                             " rows");

      begin = Now();
      std::vector<std::string> args = form.SelectedScriptArgs("", "模块名");
      std::vector<std::string> tool =
          korvane::ToolLines(form.Zemblor(korvane::Route::Batch) + " -u save", args);
      double composed = Now();
      form.RichEdit1.Clear();
      form.RichEdit1.AppendLines({"C:", "cd  C:\\cods"});
      form.RichEdit1.AppendLines(tool);
      double shown = Now();
      form.ProgramRunner().SaveScript("tempb");
      double saved = Now();
      script.push_back((saved - begin) * 1000);
      compose.push_back((composed - begin) * 1000);
      pane.push_back((shown - composed) * 1000);
      save.push_back((saved - shown) * 1000);
      lines = tool.size();
      korvane::DeleteFileQuietly(app + "tempb.rtf");
      korvane::DeleteFileQuietly(app + "tempb.bat");
    }
    std::printf("%8s %16s %16s %12s %12s %12s %12s\n", "modules", "range+paint ms",
                "save script ms", "compose ms", "pane ms", "files ms", "tool lines");
    std::printf("%8d %16.1f %16.1f %12.1f %12.1f %12.1f %12zu\n", modules, Median(range),
                Median(script), Median(compose), Median(pane), Median(save), lines);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  RemoveDirectoryW(kwin::Widen(app).c_str());
  return 0;
}
