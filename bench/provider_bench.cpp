// What a screen reader meets while the module grid is filled anew, as
// 从手机读取 does, through the grid's UI Automation elements:
//   foreign  a thread of the reader's own calls the elements as UI
//            Automation's threads do (the row count, a name cell by row and
//            its name, the focused cell and its focus) while the window's
//            thread fills a grid of R rows anew F times, answering its
//            messages for a millisecond between the fills: the calls per
//            second and the longest call
//   reading  the tests' client (uia_client.exe) reads the grid from another
//            process, as a screen reader does, for S seconds while the grid
//            is filled anew every P ms: its calls, the longest call and the
//            longest WM_NULL round trip, or that it hung; and how the
//            window answered a WM_NULL from a thread of the bench's own
//            every 100 ms meanwhile
//   --plain  the same reading of a plain window whose element is a list of
//            eight fixed items, written without the grid or anything of
//            korvane's: what the platform's UI Automation does on its own
// Usage: provider_bench [fills [rows [seconds [periodMs]]]]   (default 300
// fills of 200 rows; 60 s of reading, filled every 1500 ms)
//        provider_bench --plain [seconds]   (default 60)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "../tests/win/grid_reader.h"
#include "bench_support.h"
#include "kwin/grid.h"

namespace {

using bench::Now;

// The plain window's element: a fragment root named "plain" with eight
// items, answering from any thread (nothing of it changes).
class PlainElement final : public IRawElementProviderSimple,
                           public IRawElementProviderFragment,
                           public IRawElementProviderFragmentRoot {
 public:
  PlainElement(HWND window, PlainElement* root, int index)
      : window_(window), root_(root), index_(index) {
    if (root_) root_->AddRef();
  }
  PlainElement(const PlainElement&) = delete;
  PlainElement& operator=(const PlainElement&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IRawElementProviderSimple)))
      *object = static_cast<IRawElementProviderSimple*>(this);
    else if (IsEqualIID(iid, __uuidof(IRawElementProviderFragment)))
      *object = static_cast<IRawElementProviderFragment*>(this);
    else if (!root_ && IsEqualIID(iid, __uuidof(IRawElementProviderFragmentRoot)))
      *object = static_cast<IRawElementProviderFragmentRoot*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&references_);
    if (!left) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override {
    *options = ProviderOptions_ServerSideProvider;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** provider) override {
    *provider = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* value) override {
    VariantInit(value);
    if (property == UIA_NamePropertyId) {
      value->vt = VT_BSTR;
      value->bstrVal = SysAllocString(root_ ? L"item" : L"plain");
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override {
    *host = nullptr;
    if (root_) return S_OK;
    using FromHwnd = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
    auto fromHwnd = reinterpret_cast<FromHwnd>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"uiautomationcore.dll"), "UiaHostProviderFromHwnd")));
    return fromHwnd(window_, host);
  }
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                     IRawElementProviderFragment** element) override {
    *element = nullptr;
    int to = !root_ && direction == NavigateDirection_FirstChild       ? 0
             : !root_ && direction == NavigateDirection_LastChild      ? 7
             : root_ && direction == NavigateDirection_NextSibling     ? index_ + 1
             : root_ && direction == NavigateDirection_PreviousSibling ? index_ - 1
                                                                       : -1;
    if (root_ && direction == NavigateDirection_Parent)
      return root_->QueryInterface(__uuidof(IRawElementProviderFragment),
                                   reinterpret_cast<void**>(element));
    if (to >= 0 && to < 8) *element = new PlainElement(window_, root_ ? root_ : this, to);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) override {
    *id = nullptr;
    if (!root_) return S_OK;
    *id = SafeArrayCreateVector(VT_I4, 0, 2);
    LONG at = 0, append = 3;
    SafeArrayPutElement(*id, &at, &append);
    at = 1;
    LONG index = index_;
    return SafeArrayPutElement(*id, &at, &index);
  }
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rect) override {
    *rect = {};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) override {
    *roots = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFocus() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) override {
    return (root_ ? root_ : this)
        ->QueryInterface(__uuidof(IRawElementProviderFragmentRoot), reinterpret_cast<void**>(root));
  }
  HRESULT STDMETHODCALLTYPE
  ElementProviderFromPoint(double, double, IRawElementProviderFragment** element) override {
    *element = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** element) override {
    *element = nullptr;
    return S_OK;
  }

 private:
  ~PlainElement() {
    if (root_) root_->Release();
  }

  LONG references_ = 1;
  HWND window_;
  PlainElement* root_;
  int index_;
};

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  static PlainElement* element = nullptr;
  using Return = LRESULT(WINAPI*)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
  static auto giveBack = reinterpret_cast<Return>(reinterpret_cast<void*>(
      GetProcAddress(LoadLibraryW(L"uiautomationcore.dll"), "UiaReturnRawElementProvider")));
  if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == kwin::uia::kRootObjectId) {
    if (!element) element = new PlainElement(window, nullptr, 0);
    return giveBack(window, wParam, lParam, element);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Has the client read the plain window as RefillWhileReading has it read the
// grid, with nothing filled anew.
kwin::testing::ReadingRun ReadPlain(double seconds) {
  WNDCLASSW plain{};
  plain.lpfnWndProc = PlainProc;
  plain.hInstance = GetModuleHandleW(nullptr);
  plain.lpszClassName = L"PlainElementWindow";
  RegisterClassW(&plain);
  HWND window = CreateWindowExW(0, plain.lpszClassName, L"plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                0, 0, 300, 200, nullptr, nullptr, plain.hInstance, nullptr);
  return kwin::testing::ReadWhileDoing(
      window, kwin::testing::BesideThisProgram(UIA_CLIENT_FROM_BENCH), seconds, 1500, [] {});
}

void PrintReading(const kwin::testing::ReadingRun& run, double seconds, DWORD period) {
  std::printf(
      "reading: %.0f s, filled anew every %lu ms (%d fills); WM_NULL from a thread: %ld "
      "sent, %ld unanswered, longest %.0f ms; the client: %s",
      seconds, period, run.refills, run.pings, run.unanswered, run.longestPingMs,
      run.ended ? "" : "hung (ended by the bench); ");
  std::string said = run.output.empty() ? "said nothing\n" : run.output;
  std::printf("%s", said.c_str());
}

HWND MakeGrid() {
  kwin::RegisterGridClass();
  HWND parent =
      CreateWindowExW(0, L"STATIC", L"provider_bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                      500, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  HWND grid = CreateWindowExW(0, kwin::kGridClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 380, 460,
                              parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(grid, kwin::GRM_SETCOLCOUNT, 2, 0);
  SendMessageW(grid, kwin::GRM_SETFIXEDCOLS, 0, 0);
  SetFocus(grid);
  return grid;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (argc > 1 && std::wstring(argv[1]) == L"--plain") {
    double seconds = argc > 2 ? std::max(1.0, _wtof(argv[2])) : 60;
    PrintReading(ReadPlain(seconds), seconds, 1500);
    return 0;
  }
  int fills = argc > 1 ? std::max(1, _wtoi(argv[1])) : 300;
  int rows = argc > 2 ? std::max(1, _wtoi(argv[2])) : 200;
  double seconds = argc > 3 ? std::max(0.0, _wtof(argv[3])) : 60;
  DWORD period = argc > 4 ? static_cast<DWORD>(std::max(1, _wtoi(argv[4]))) : 1500;
  HWND grid = MakeGrid();
  kwin::testing::FillAnew(grid, 0, rows);
  kwin::testing::ComPtr<IRawElementProviderSimple> root = kwin::testing::GridElementOf(grid);
  if (!root) {
    std::fprintf(stderr, "UI Automation is missing\n");
    return 1;
  }

  double begin = Now();
  long calls = 0;
  double longest = 0;
  bool ended = false;
  {
    kwin::testing::ForeignReader reader(root.Get(), GetFocus() == grid);
    for (int fill = 1; fill <= fills; ++fill) {
      kwin::testing::FillAnew(grid, fill, rows);
      kwin::testing::PumpUntil(nullptr, 1);
    }
    ended = reader.Stop(10000);
    calls = reader.calls;
    longest = reader.longestMs;
    for (const std::string& wrong : reader.wrong) std::printf("wrong answer: %s\n", wrong.c_str());
  }
  double elapsed = Now() - begin;
  std::printf(
      "foreign: %d fills of %d rows in %.1f s: %ld calls, %.0f calls/s, longest call "
      "%.1f ms%s\n",
      fills, rows, elapsed, calls, calls / elapsed, longest, ended ? "" : "; the thread hung");

  if (seconds > 0) {
    PrintReading(
        kwin::testing::RefillWhileReading(
            grid, kwin::testing::BesideThisProgram(UIA_CLIENT_FROM_BENCH), seconds, period),
        seconds, period);
  }
  DestroyWindow(GetParent(grid));
  return 0;
}
