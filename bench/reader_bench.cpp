// What a screen reader's walk of a long module grid costs through the grid's
// UI Automation elements, in-process (no client side between): N module
// rows with their boxes, every tenth checked, then
//   walk   the grid's children one after the other from the first, each
//          one's control type and name read, and each box's toggle state
//   rows   each body row's name cell asked of the Grid pattern by row and
//          its name read
// Pinned to one processor (the wineserver too), medians of the rounds.
// Usage: reader_bench [runs [modules]]   (default 5 runs of 10000; the
// median shows)
#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Unit1.h"
#include "bench_support.h"
#include "korvane/error.h"
#include "kwin/grid.h"
#include "kwin/text.h"
#include "kwin/uia.h"

namespace {

using bench::Median;
using bench::Now;
using Microsoft::WRL::ComPtr;

// The name's length, read as a client reads it; -1 when it fails.
long NameLength(IRawElementProviderSimple* element) {
  VARIANT value;
  VariantInit(&value);
  if (FAILED(element->GetPropertyValue(UIA_NamePropertyId, &value)) || value.vt != VT_BSTR)
    return -1;
  long length = static_cast<long>(SysStringLen(value.bstrVal));
  VariantClear(&value);
  return length;
}

struct Walk {
  int elements = 0, named = 0, checked = 0;
};

Walk WalkChildren(IRawElementProviderSimple* root) {
  Walk walk;
  ComPtr<IRawElementProviderFragment> fragment;
  root->QueryInterface(__uuidof(IRawElementProviderFragment),
                       reinterpret_cast<void**>(fragment.GetAddressOf()));
  ComPtr<IRawElementProviderFragment> cell;
  fragment->Navigate(NavigateDirection_FirstChild, cell.GetAddressOf());
  while (cell) {
    ComPtr<IRawElementProviderSimple> simple;
    cell->QueryInterface(__uuidof(IRawElementProviderSimple),
                         reinterpret_cast<void**>(simple.GetAddressOf()));
    VARIANT type;
    VariantInit(&type);
    simple->GetPropertyValue(UIA_ControlTypePropertyId, &type);
    ++walk.elements;
    if (NameLength(simple.Get()) > 0) ++walk.named;
    ComPtr<IUnknown> pattern;
    simple->GetPatternProvider(UIA_TogglePatternId, pattern.GetAddressOf());
    if (pattern) {
      kwin::uia::ToggleState state = kwin::uia::kToggleOff;
      static_cast<kwin::uia::IToggleProvider*>(pattern.Get())->get_ToggleState(&state);
      if (state == kwin::uia::kToggleOn) ++walk.checked;
    }
    ComPtr<IRawElementProviderFragment> next;
    cell->Navigate(NavigateDirection_NextSibling, next.GetAddressOf());
    cell = next;
  }
  return walk;
}

int ReadRows(IRawElementProviderSimple* root, int rows) {
  ComPtr<IUnknown> pattern;
  root->GetPatternProvider(UIA_GridPatternId, pattern.GetAddressOf());
  auto* grid = static_cast<kwin::uia::IGridProvider*>(pattern.Get());
  int named = 0;
  for (int row = 0; row < rows; ++row) {
    ComPtr<IRawElementProviderSimple> name;
    grid->GetItem(row, 1, name.GetAddressOf());
    if (name && NameLength(name.Get()) > 0) ++named;
  }
  return named;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The window's USB watch uses COM, as korvane's own start sets it up.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
  int modules = argc > 2 ? std::max(1, _wtoi(argv[2])) : 10000;

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string app =
      kwin::Narrow(temp) + "reader-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryW(kwin::Widen(app).c_str(), nullptr);
  bench::PinToOneProcessor();
  std::printf("medians of %d rounds\n", runs);
  try {
    korvane::TForm1 form(app);
    form.Create();
    form.Show(SW_SHOWNOACTIVATE);
    korvane::TAdvStringGrid& grid = form.advstringgrid1;
    grid.ClearAll();
    grid.SetRowCount(modules + 1);
    grid.SetCell(0, 0, " ");
    grid.SetCell(1, 0, "模块");
    for (int row = 1; row <= modules; ++row) {
      grid.SetCell(1, row, "app_module_" + std::to_string(row) + " ");
      grid.AddCheckBox(0, row, row % 10 == 0);
    }
    grid.SetFixedCols(0);
    UpdateWindow(grid.Handle);
    ComPtr<IRawElementProviderSimple> root;
    if (!SendMessageW(grid.Handle, kwin::GRM_GETAUTOMATION, 0,
                      reinterpret_cast<LPARAM>(root.GetAddressOf())))
      throw korvane::Error("UI Automation is missing");

    std::vector<double> walks, reads;
    for (int run = 0; run < runs; ++run) {
      double begin = Now();
      Walk walk = WalkChildren(root.Get());
      walks.push_back((Now() - begin) * 1000);
      // The header row's two cells, then a box and a name per module; the
      // boxes have no text.
      if (walk.elements != 2 * (modules + 1) || walk.named != modules + 2 ||
          walk.checked != modules / 10)
        throw korvane::Error("the walk met " + std::to_string(walk.elements) + " elements, " +
                             std::to_string(walk.named) + " named, " +
                             std::to_string(walk.checked) + " checked");
      begin = Now();
      int named = ReadRows(root.Get(), modules);
      reads.push_back((Now() - begin) * 1000);
      if (named != modules) throw korvane::Error("rows read: " + std::to_string(named));
    }
    std::printf("%8s %12s %12s %14s\n", "modules", "walk ms", "rows ms", "elements");
    std::printf("%8d %12.1f %12.1f %14d\n", modules, Median(walks), Median(reads),
                2 * (modules + 1));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  RemoveDirectoryW(kwin::Widen(app).c_str());
  return 0;
}
