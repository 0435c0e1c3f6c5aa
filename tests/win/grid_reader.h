#pragma once
// A client's thread reading a grid's UI Automation elements, calling them as
// UI Automation's own threads do, while the window's thread goes on with its
// messages and fills the grid anew (FillAnew). Each answer is checked
// against what a whole fill holds, so that one read half-way through a
// refill shows.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <string>
#include <vector>

#include "korvane/command_line.h"
#include "kwin/grid.h"
#include "kwin/text.h"
#include "kwin/uia.h"
#include "test_folder.h"
#include "uia_probe.h"

namespace kwin::testing {

// Fills the grid anew as a listing read does: cleared, a header row over
// `rows` body rows, each with a box in column 0 (checked on every other
// fill) and "f<fill> r<row>" in column 1.
inline void FillAnew(HWND grid, int fill, int rows) {
  SendMessageW(grid, GRM_CLEARALL, 0, 0);
  SendMessageW(grid, GRM_SETROWCOUNT, static_cast<WPARAM>(rows) + 1, 0);
  for (int row = 1; row <= rows; ++row) {
    GridCell name{1, row};
    std::wstring text = L"f" + std::to_wstring(fill) + L" r" + std::to_wstring(row);
    SendMessageW(grid, GRM_SETCELLTEXT, reinterpret_cast<WPARAM>(&name),
                 reinterpret_cast<LPARAM>(text.c_str()));
    GridCell box{0, row};
    SendMessageW(grid, GRM_ADDCHECKBOX, reinterpret_cast<WPARAM>(&box), fill % 2);
  }
}

// Answers what was sent to the calling thread's windows until the time is
// up or the handle is signalled; true when it was.
inline bool PumpUntil(HANDLE handle, DWORD milliseconds) {
  DWORD end = GetTickCount() + milliseconds;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    DWORD now = GetTickCount();
    if (static_cast<LONG>(end - now) <= 0) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    DWORD woke = MsgWaitForMultipleObjects(handle ? 1 : 0, handle ? &handle : nullptr, FALSE,
                                           end - now, QS_ALLINPUT);
    if (handle && woke == WAIT_OBJECT_0) return true;
  }
}

// What uia_client.exe said of its reading, how often the grid was filled
// meanwhile and how the window answered a WM_NULL sent to it every 100 ms
// from another thread (as the client's and korvane's own checks do).
struct ReadingRun {
  bool ended = false;  // within 10 s after its time, else it was ended
  DWORD exitCode = 0;
  std::string output;
  int refills = 0;
  long pings = 0;
  long unanswered = 0;  // not answered within 5 s
  double longestPingMs = 0;
};

// Sends the window a WM_NULL every 100 ms from a thread of its own while it
// lives, and keeps count of the answers.
class Pinger {
 public:
  Pinger(HWND window, ReadingRun& run) : window_(window), run_(run) {
    thread_ = CreateThread(nullptr, 0, &Pinger::Run, this, 0, nullptr);
  }
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;
  ~Pinger() {
    stop_ = true;
    if (thread_) {
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
  }

 private:
  static DWORD WINAPI Run(void* self) {
    auto* pinger = static_cast<Pinger*>(self);
    while (!pinger->stop_) {
      DWORD begin = GetTickCount();
      DWORD_PTR answer = 0;
      if (!SendMessageTimeoutW(pinger->window_, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer))
        ++pinger->run_.unanswered;
      pinger->run_.longestPingMs =
          std::max(pinger->run_.longestPingMs, static_cast<double>(GetTickCount() - begin));
      ++pinger->run_.pings;
      Sleep(100);
    }
    return 0;
  }

  HWND window_;
  ReadingRun& run_;
  std::atomic<bool> stop_{false};
  HANDLE thread_ = nullptr;
};

// uia_client.exe run on a window, its output going into a file of its own
// that can be read while it runs.
class ClientRun {
 public:
  // client: the program; what: its arguments after the window's handle.
  ClientRun(const std::string& client, HWND window, const std::string& what) {
    std::wstring command = Widen(korvane::QuoteArg(client, korvane::Route::Direct) + " " +
                                 std::to_string(reinterpret_cast<INT_PTR>(window)) + " " + what);
    wchar_t folder[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"uia", 0, file);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    output_ = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (output_ == INVALID_HANDLE_VALUE) return;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output_;
    startup.hStdError = output_;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
      return;
    CloseHandle(process.hThread);
    process_ = process.hProcess;
  }
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;
  ~ClientRun() {
    if (process_) {
      End();
      CloseHandle(process_);
    }
    if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
  }

  bool Started() const { return process_ != nullptr; }
  HANDLE Process() const { return process_; }
  // What it printed so far.
  std::string Output() const {
    std::string text;
    if (output_ == INVALID_HANDLE_VALUE) return text;
    OVERLAPPED at{};
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(output_, buffer, sizeof buffer, &got, &at) && got > 0) {
      text.append(buffer, got);
      at.Offset += got;
    }
    return text;
  }
  // Answers this thread's messages until the client printed the text or
  // the time is up; true when it did.
  bool PumpUntilPrinted(const std::string& text, DWORD milliseconds) const {
    DWORD end = GetTickCount() + milliseconds;
    while (Output().find(text) == std::string::npos) {
      if (static_cast<LONG>(GetTickCount() - end) >= 0 || PumpUntil(process_, 20))
        return Output().find(text) != std::string::npos;
    }
    return true;
  }
  // Ends the client if it still runs; its exit code.
  DWORD End() {
    if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 5000);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

 private:
  HANDLE process_ = nullptr;
  HANDLE output_ = INVALID_HANDLE_VALUE;
};

// Has the client (uia_client.exe) read the window for `seconds` as a screen
// reader does, while this thread takes a step every periodMs and answers
// its messages in between. A client still running 10 s after its time is
// ended.
template <typename Step>
ReadingRun ReadWhileDoing(HWND window, const std::string& client, double seconds, DWORD periodMs,
                          Step step) {
  ReadingRun run;
  ClientRun reader(client, window, "read " + std::to_string(seconds));
  if (!reader.Started()) {
    run.output = "not started";
    return run;
  }
  {
    Pinger pinger(window, run);
    DWORD start = GetTickCount();
    auto elapsed = [start] { return GetTickCount() - start; };
    auto reading = static_cast<DWORD>(seconds * 1000);
    while (!run.ended && elapsed() < reading + 10000) {
      if (elapsed() < reading) {
        step();
        ++run.refills;
      }
      run.ended = PumpUntil(reader.Process(), periodMs);
    }
  }
  run.exitCode = reader.End();
  run.output = reader.Output();
  return run;
}

// Has the client read the grid while this thread fills it anew every
// refillMs and moves its current cell (so that the focus moves among the
// cells), as korvane does while a listing is read again and again.
inline ReadingRun RefillWhileReading(HWND grid, const std::string& client, double seconds,
                                     DWORD refillMs) {
  int fill = 0;
  return ReadWhileDoing(grid, client, seconds, refillMs, [grid, &fill] {
    FillAnew(grid, fill, 30);
    SendMessageW(grid, WM_KEYDOWN, fill % 20 < 10 ? VK_DOWN : VK_UP, 1);
    ++fill;
  });
}

class ForeignReader {
 public:
  // focused: the grid has the keyboard focus, so the current cell's element
  // must say so.
  ForeignReader(IRawElementProviderSimple* root, bool focused) : root_(root), focused_(focused) {
    thread_ = CreateThread(nullptr, 0, &ForeignReader::Run, this, 0, nullptr);
  }
  ForeignReader(const ForeignReader&) = delete;
  ForeignReader& operator=(const ForeignReader&) = delete;
  ~ForeignReader() {
    if (!thread_) return;
    // A reader that hangs is a failure reported already; it does not keep
    // the tests from going on.
    if (!Stop(10000)) TerminateThread(thread_, 1);
    CloseHandle(thread_);
  }

  bool Started() const { return thread_ != nullptr; }
  // Stops the reading and waits for its end while answering the grid; false
  // when the thread did not end in time.
  bool Stop(DWORD milliseconds) {
    stop_ = true;
    return PumpUntil(thread_, milliseconds);
  }

  // What it read, once stopped.
  std::atomic<long> calls{0};
  long focusSeen = 0;  // times the current cell's element had the focus
  double longestMs = 0;
  std::vector<std::string> wrong;  // answers no whole fill gives, the first few

 private:
  static DWORD WINAPI Run(void* self) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static_cast<ForeignReader*>(self)->Read();
    CoUninitialize();
    return 0;
  }

  template <typename Call>
  HRESULT Timed(Call call) {
    LARGE_INTEGER begin, end, frequency;
    QueryPerformanceCounter(&begin);
    HRESULT result = call();
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    double ms = 1000.0 * static_cast<double>(end.QuadPart - begin.QuadPart) /
                static_cast<double>(frequency.QuadPart);
    if (ms > longestMs) longestMs = ms;
    ++calls;
    return result;
  }
  void Wrong(const std::string& what) {
    if (wrong.size() < 10) wrong.push_back(what);
  }

  void Read() {
    auto table = Pattern<uia::IGridProvider>(root_, UIA_GridPatternId);
    auto fragments =
        As<IRawElementProviderFragmentRoot>(root_, __uuidof(IRawElementProviderFragmentRoot));
    if (!table || !fragments) return Wrong("no Grid pattern or fragment root");
    for (int i = 0; !stop_; ++i) {
      int rows = 0;
      if (FAILED(Timed([&] { return table->get_RowCount(&rows); }))) Wrong("row count failed");
      if (rows <= 0) continue;
      int row = i % rows;
      ComPtr<IRawElementProviderSimple> item;
      HRESULT got = Timed([&] { return table->GetItem(row, 1, item.GetAddressOf()); });
      // The grid may have become shorter since the count.
      if (got != E_INVALIDARG && (FAILED(got) || !item)) Wrong("GetItem failed");
      if (item) ReadName(item.Get(), row + 1);
      ComPtr<IRawElementProviderFragment> focused;
      Timed([&] { return fragments->GetFocus(focused.GetAddressOf()); });
      if (focused) ReadFocus(focused.Get());
    }
  }

  // A name of a whole fill, in the row asked for; or the element of an
  // earlier fill, gone.
  void ReadName(IRawElementProviderSimple* item, int row) {
    VARIANT value;
    VariantInit(&value);
    HRESULT got = Timed([&] { return item->GetPropertyValue(UIA_NamePropertyId, &value); });
    if (got == uia::kElementNotAvailable) return;
    int fill = -1, named = -1;
    if (FAILED(got) || value.vt != VT_BSTR ||
        swscanf(value.bstrVal, L"f%d r%d", &fill, &named) != 2 || named != row ||
        std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) !=
            L"f" + std::to_wstring(fill) + L" r" + std::to_wstring(row))
      Wrong("row " + std::to_string(row) + ": a name no fill gives");
    VariantClear(&value);
  }

  void ReadFocus(IRawElementProviderFragment* focused) {
    auto simple = As<IRawElementProviderSimple>(focused, __uuidof(IRawElementProviderSimple));
    VARIANT value;
    VariantInit(&value);
    HRESULT got =
        Timed([&] { return simple->GetPropertyValue(UIA_HasKeyboardFocusPropertyId, &value); });
    if (got == uia::kElementNotAvailable) return;
    if (FAILED(got) || value.vt != VT_BOOL) return Wrong("no focus property");
    if ((value.boolVal != VARIANT_FALSE) != focused_)
      Wrong(std::string("the current cell's focus: ") + (focused_ ? "false" : "true"));
    if (value.boolVal != VARIANT_FALSE) ++focusSeen;
  }

  IRawElementProviderSimple* root_;
  bool focused_;
  std::atomic<bool> stop_{false};
  HANDLE thread_ = nullptr;
};

}  // namespace kwin::testing
