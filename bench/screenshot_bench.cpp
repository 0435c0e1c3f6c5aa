// What a screenshot costs on top of the tool: the simulator's own run of
// "zemblor -u screenshot <file>", started directly and waited for, against
// korvane's "…… 截图 ……" from the click until the picture is painted.
// Usage: screenshot_bench [runs [PATH\\zemblor.exe]]   (default 9 runs of the
// simulator in ..\korvane beside this program; the median shows)
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files.h"
#include "Unit1.h"
#include "bench_support.h"
#include "korvane/error.h"
#include "kwin/process.h"
#include "kwin/text.h"

namespace {

using bench::Median;
using bench::Now;

std::string ProgramFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string full = kwin::Narrow(std::wstring_view(path, n));
  return full.substr(0, full.find_last_of('\\') + 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The window's USB watch uses COM, as korvane's own start sets it up.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 9;
  std::string tool =
      argc > 2 ? kwin::Narrow(argv[2]) : ProgramFolder() + "..\\korvane\\zemblor.exe";

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string root =
      kwin::Narrow(temp) + "screenshot-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
  std::string app = root + "app\\";
  std::string shots = root + "shots";
  CreateDirectoryW(kwin::Widen(root).c_str(), nullptr);
  CreateDirectoryW(kwin::Widen(app).c_str(), nullptr);
  CreateDirectoryW(kwin::Widen(shots).c_str(), nullptr);
  if (!CopyFileW(kwin::Widen(tool).c_str(), kwin::Widen(app + "zemblor.exe").c_str(), FALSE)) {
    std::fprintf(stderr, "cannot copy %s\n", tool.c_str());
    return 1;
  }
  SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", kwin::Widen(root + "handheld").c_str());
  try {
    korvane::TForm1 form(app);
    form.Create();
    form.Show(SW_SHOWNOACTIVATE);
    SendMessageW(form.PageControl1.Handle, TCM_SETCURSEL, 2, 0);
    form.TabSheet1.SetVisible(false);
    form.TabSheet3.SetVisible(true);
    form.Edit8.SetText(shots);
    // The first run seeds the simulated handheld; it is not counted.
    form.Button1Click();

    std::vector<double> alone, click;
    for (int run = 0; run < runs; ++run) {
      std::string file = shots + "\\alone" + std::to_string(run) + ".bmp";
      double begin = Now();
      korvane::RunOutcome outcome =
          kwin::RunAndWaitProcess(app + "zemblor.exe -u screenshot " + file, 0);
      alone.push_back((Now() - begin) * 1000);
      if (!outcome.started || outcome.exitCode != 0 || !korvane::FileExists(file))
        throw korvane::Error("the tool's own screenshot failed");

      // Keep to the second: two screenshots in one second share a name.
      Sleep(1000);
      std::string shown = form.Label5.Text();
      begin = Now();
      form.Button1Click();
      RedrawWindow(form.Handle, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      click.push_back((Now() - begin) * 1000);
      // A failed screenshot leaves the labels as they were.
      if (form.Label5.Text() == shown) throw korvane::Error("no new picture was shown");
    }
    std::printf("%14s %14s %8s\n", "tool alone ms", "click ms", "ratio");
    std::printf("%14.1f %14.1f %8.2f\n", Median(alone), Median(click),
                Median(click) / Median(alone));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
