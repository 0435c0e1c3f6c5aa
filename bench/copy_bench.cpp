// What a copy of the status pane's whole text costs: N lines of 60
// characters appended to the pane of a shown main window (in pieces of
// 1,000, as a captured run hands them over), selected by Ctrl+A, and copied
// with Ctrl+C, timed from the key until the text is on the clipboard (its
// sequence number changes), while the window's message loop runs; meanwhile
// another thread sends the pane WM_NULL every 10 ms: the longest round trip
// and the 99th percentile. A copy that takes longer than the limit (s) is
// left unfinished and said so.
// Usage: copy_bench [runs [lines [limit]]]   (default 3 runs of 100000 lines,
// limit 300 s; the median of the runs, and the longest round trip of all)
#include <windows.h>
#include <richedit.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Unit1.h"
#include "bench_support.h"

namespace {

using bench::Idle;
using bench::Median;
using bench::Now;

// Sends the key to the window with Ctrl held, as the keyboard gives it.
void ControlKey(HWND window, WPARAM key) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(window, WM_KEYDOWN, key, 1);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The window's USB watch uses COM, as korvane's own start sets it up.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 3;
  size_t count = argc > 2 ? std::wcstoul(argv[2], nullptr, 10) : 100000;
  double limit = argc > 3 ? std::wcstod(argv[3], nullptr) : 300;
  bench::PinToOneProcessor();
  std::printf("medians of %d rounds\n", runs);
  try {
    korvane::TForm1 form;
    form.Create();
    form.Show(SW_SHOWNOACTIVATE);
    HWND pane = form.RichEdit1.Handle;
    std::vector<double> times, trips;
    bool finished = true;
    for (int run = 0; run < runs && finished; ++run) {
      size_t threads = bench::ThreadCount();
      form.RichEdit1.Clear();
      std::vector<std::string> piece;
      for (size_t i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "line %08zu %-46s", i, "of the copy benchmark");
        piece.push_back(line);
        if (piece.size() == 1000 || i + 1 == count) {
          form.RichEdit1.AppendLines(piece);
          piece.clear();
        }
      }
      bench::Settle(threads);
      ControlKey(pane, 'A');
      std::atomic<bool> done{false};
      std::atomic<bool> ended{false};
      std::vector<double> round;
      std::thread asker([&] {
        while (!done) {
          double begin = Now();
          DWORD_PTR result = 0;
          SendMessageTimeoutW(pane, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &result);
          round.push_back((Now() - begin) * 1000);
          Sleep(10);
        }
        ended = true;
      });
      DWORD sequence = GetClipboardSequenceNumber();
      double begin = Now();
      ControlKey(pane, 'C');
      while (GetClipboardSequenceNumber() == sequence && Now() - begin < limit) {
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT) == WAIT_OBJECT_0) Idle();
      }
      finished = GetClipboardSequenceNumber() != sequence;
      times.push_back((Now() - begin) * 1000);
      done = true;
      while (!ended) {
        Idle();
        Sleep(1);
      }
      asker.join();
      trips.insert(trips.end(), round.begin(), round.end());
    }
    std::sort(trips.begin(), trips.end());
    double most = trips.empty() ? 0 : trips.back();
    double p99 = trips.empty() ? 0 : trips[trips.size() * 99 / 100];
    std::printf("%8s %12s %14s %14s %8s\n", "lines", "copy ms", "WM_NULL most", "WM_NULL 99%",
                "trips");
    std::printf("%8zu %12.1f %14.1f %14.1f %8zu%s\n", count, Median(times), most, p99, trips.size(),
                finished ? "" : "  (not finished within the limit)");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
