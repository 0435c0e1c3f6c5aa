// What stopping a hung run costs.
//   stop_bench [runs [cycles]]
//     a main window over a temporary application folder whose loader tool
//     is the app tests' recording double, made to hang: as the tool itself
//     ("hung tool"), or by starting a copy of itself that never ends and
//     ending ("hung grandchild"). Esc is pressed (posted to the status pane) once
//     the hung program runs; prints the median and worst time from Esc to
//     the handler's return (the window idle again) over `runs` runs of each
//     (10). Then the same with output flowing: the tool prints 1,000,000
//     lines (then hangs), and Esc is posted to the status pane, where the
//     focus is, 300 ms after the tool has started, while the pane takes its
//     output. Then `cycles` (100) runs started and stopped one after the
//     other, and the handles and committed private memory of the process
//     before and after them.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Unit1.h"
#include "bench_support.h"
#include "kwin/text.h"

namespace {

using bench::Now;

const wchar_t kMutex[] = L"korvane-stop-bench-hung";

bool HungRuns() {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, kMutex);
  if (mutex) CloseHandle(mutex);
  return mutex != nullptr;
}

// The size of the double's record of its runs, which grows as a run starts.
LONGLONG RecordSize(const std::wstring& folder) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW((folder + L"zemblor.record").c_str(), GetFileExInfoStandard, &data))
    return 0;
  return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Posts Esc to the window that has the focus of the thread, or to the pane.
void PostEsc(DWORD thread, HWND pane) {
  GUITHREADINFO focus{};
  focus.cbSize = sizeof focus;
  HWND target = GetGUIThreadInfo(thread, &focus) && focus.hwndFocus ? focus.hwndFocus : pane;
  PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
}

// The time (s) from Esc to the handler's return for one hung run; with
// `flowing`, Esc comes once the tool has started and prints, not once it
// hangs.
double StopOnce(korvane::TForm1& form, const std::wstring& folder = {}) {
  double pressed = 0;
  HWND pane = form.RichEdit1.Handle;
  SetFocus(pane);
  DWORD thread = GetCurrentThreadId();
  LONGLONG record = folder.empty() ? 0 : RecordSize(folder);
  std::thread esc([&] {
    if (folder.empty()) {
      for (int i = 0; i < 400 && !HungRuns(); ++i) Sleep(5);
    } else {
      for (int i = 0; i < 400 && RecordSize(folder) == record; ++i) Sleep(5);
      Sleep(300);
    }
    pressed = Now();
    PostEsc(thread, pane);
  });
  form.Dispatch(&korvane::TForm1::Button12Click);
  double idle = Now();
  esc.join();
  bench::Idle();
  for (int i = 0; i < 400 && HungRuns(); ++i) Sleep(5);
  return idle - pressed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int runs = argc > 1 ? _wtoi(argv[1]) : 10;
  int cycles = argc > 2 ? _wtoi(argv[2]) : 100;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder =
      std::wstring(temp) + L"korvane-stop-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  wchar_t self[MAX_PATH];
  std::wstring own(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  std::wstring hungTool = own.substr(0, own.rfind(L'\\') + 1) + L"" HUNG_TOOL_FROM_BENCH;
  if (!CopyFileW(hungTool.c_str(), (folder + L"zemblor.exe").c_str(), FALSE)) {
    std::fprintf(stderr, "stop_bench: cannot copy the loader double\n");
    return 2;
  }
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HOLD", kMutex);
  {
    korvane::TForm1 form(kwin::Narrow(folder));
    form.Create();
    form.Ask = [](const std::string&, const std::string&, UINT) { return IDOK; };
    form.Show(SW_SHOWNOACTIVATE);
    bench::Idle();

    for (const wchar_t* how : {L"tool", L"child"}) {
      SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HANG", how);
      std::vector<double> times;
      for (int i = 0; i < runs; ++i) times.push_back(StopOnce(form));
      double worst = *std::max_element(times.begin(), times.end());
      std::printf("Esc to idle, hung %-10s median %6.1f ms  worst %6.1f ms  (%d runs)\n",
                  how == std::wstring(L"tool") ? "tool" : "grandchild", bench::Median(times) * 1000,
                  worst * 1000, runs);
    }
    {
      std::wstring output = folder + L"output.txt";
      HANDLE file =
          CreateFileW(output.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      std::string lines;
      for (int i = 1; i <= 1000000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "line %08d of the stop benchmark's flowing output\r\n", i);
        lines += line;
      }
      DWORD written = 0;
      WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
      CloseHandle(file);
      SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HANG", L"tool");
      SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_OUTPUT", output.c_str());
      std::vector<double> times;
      for (int i = 0; i < runs; ++i) times.push_back(StopOnce(form, folder));
      double worst = *std::max_element(times.begin(), times.end());
      std::printf("Esc to idle, output flowing  median %6.1f ms  worst %6.1f ms  (%d runs)\n",
                  bench::Median(times) * 1000, worst * 1000, runs);
      SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_OUTPUT", nullptr);
      form.RichEdit1.Clear();
      bench::Idle();
      DeleteFileW(output.c_str());
    }

    SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HANG", L"tool");
    StopOnce(form);  // what the first run loads is no growth
    DWORD handlesBefore = bench::TableHandles();
    double memoryBefore = bench::CommittedKiB(GetCurrentProcess());
    double begin = Now();
    for (int i = 0; i < cycles; ++i) StopOnce(form);
    double took = Now() - begin;
    DWORD handlesAfter = bench::TableHandles();
    double memoryAfter = bench::CommittedKiB(GetCurrentProcess());
    std::printf(
        "%d start/stop cycles in %.1f s: handles %lu -> %lu (%+ld), committed private "
        "memory %.0f -> %.0f KiB (%+.0f KiB)\n",
        cycles, took, handlesBefore, handlesAfter,
        static_cast<long>(handlesAfter) - static_cast<long>(handlesBefore), memoryBefore,
        memoryAfter, memoryAfter - memoryBefore);
  }
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HANG", nullptr);
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HOLD", nullptr);
  DeleteFileW((folder + L"zemblor.exe").c_str());
  DeleteFileW((folder + L"zemblor.record").c_str());
  RemoveDirectoryW(folder.c_str());
  CoUninitialize();
  return 0;
}
