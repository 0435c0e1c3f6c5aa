#pragma once
// A client's thread reading a grid's UI Automation elements, calling them as
// UI Automation's own threads do, while the window's thread goes on with its
// messages and fills the grid anew (FillAnew). Each answer is checked
// against what a whole fill holds, so that one read half-way through a
// refill shows.

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <vector>

#include "kwin/grid.h"
#include "kwin/uia.h"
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
