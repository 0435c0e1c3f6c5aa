// A screen reader's steps on a window of another process, through UI
// Automation's client side.
//
//   uia_client WINDOW
//     asks the window for its UI Automation element and has UI Automation
//     open it: prints "answered" once the window answered WM_GETOBJECT for
//     UI Automation, then "opened" once UI Automation made a node of it.
//   uia_client WINDOW read SECONDS
//     reads the window's element for that long as a screen reader does,
//     again and again: a node for the window, its name, control type and
//     focus, its first cells and their names, with the focus changes
//     listened to, and between the reads a WM_NULL to the window. Prints
//     "reading" once it read the window's element and its first cells, then
//       read: C calls, F failed, E focus events, longest call A ms,
//       longest WM_NULL W ms
//     or "hung after S s" (exit code 3) when the window does not answer a
//     WM_NULL within 5 s.
//   uia_client WINDOW focus SECONDS
//     listens to the focus changes as a screen reader does, from the moment
//     it prints "listening" until the window is gone or the time is up:
//     prints "focus TYPE NAME" for each, the control type and the name of
//     the element that got the focus; or "not listening: REASON" (exit
//     code 1) where UI Automation's client side cannot listen.
// WINDOW is the handle, in decimal.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>

#include "kwin/text.h"
#include "kwin/uia.h"

namespace {

// The parts of UI Automation's client side that MinGW's headers leave out.
using Node = void*;
using Event = void*;
struct Condition {
  int type;  // ConditionType_True: 0
};
struct CacheRequest {
  Condition* view;
  int scope;  // TreeScope_Element: 1
  PROPERTYID* properties;
  int propertyCount;
  PATTERNID* patterns;
  int patternCount;
  int mode;  // AutomationElementMode_Full: 1
};
struct EventArgs {
  int type;
  EVENTID id;
};
using EventCallback = void(WINAPI*)(EventArgs*, SAFEARRAY*, BSTR);

struct Client {
  HRESULT(WINAPI* NodeFromHandle)(HWND, Node*);
  BOOL(WINAPI* NodeRelease)(Node);
  HRESULT(WINAPI* GetPropertyValue)(Node, PROPERTYID, VARIANT*);
  HRESULT(WINAPI* Navigate)(Node, NavigateDirection, Condition*, CacheRequest*, SAFEARRAY**, BSTR*);
  HRESULT(WINAPI* NodeFromVariant)(VARIANT*, Node*);
  HRESULT(WINAPI* AddEvent)
  (Node, EVENTID, EventCallback, int, PROPERTYID*, int, CacheRequest*, Event*);
  HRESULT(WINAPI* RemoveEvent)(Event);
};

template <typename Function>
void Load(HMODULE library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

double Now() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

std::atomic<long> focusEvents{0};

void WINAPI OnFocus(EventArgs*, SAFEARRAY*, BSTR) { ++focusEvents; }

class Reader {
 public:
  explicit Reader(const Client& client) : client_(client) {}

  long calls = 0, failed = 0;
  double longestMs = 0;

  template <typename Call>
  HRESULT Timed(Call call) {
    double begin = Now();
    HRESULT result = call();
    double ms = (Now() - begin) * 1000;
    if (ms > longestMs) longestMs = ms;
    ++calls;
    if (FAILED(result)) ++failed;
    return result;
  }

  void ReadProperties(Node node, std::initializer_list<PROPERTYID> properties) {
    for (PROPERTYID property : properties) {
      VARIANT value;
      VariantInit(&value);
      Timed([&] { return client_.GetPropertyValue(node, property, &value); });
      VariantClear(&value);
    }
  }

  // The node the navigation leads to, or null.
  Node Go(Node from, NavigateDirection direction) {
    if (!client_.Navigate || !client_.NodeFromVariant) return nullptr;
    Condition all{0};
    CacheRequest request{&all, 1, nullptr, 0, nullptr, 0, 1};
    SAFEARRAY* data = nullptr;
    BSTR tree = nullptr;
    Timed([&] { return client_.Navigate(from, direction, &all, &request, &data, &tree); });
    Node to = nullptr;
    if (data) {
      LONG index[2] = {0, 0};
      VARIANT value;
      VariantInit(&value);
      if (SUCCEEDED(SafeArrayGetElement(data, index, &value))) {
        // The array's reference stays with the array: the node takes its own.
        if (SUCCEEDED(client_.NodeFromVariant(&value, &to)) && to)
          static_cast<IUnknown*>(to)->AddRef();
        VariantClear(&value);
      }
      SafeArrayDestroy(data);
    }
    SysFreeString(tree);
    return to;
  }

 private:
  const Client& client_;
};

// IUIAutomation, the client side screen readers use, as far as this program
// calls it: MinGW's headers leave it out, so its methods are called by
// their place in the interfaces' tables.
constexpr CLSID kClsidAutomation = {
    0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
constexpr IID kIidAutomation = {
    0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr IID kIidFocusChangedHandler = {
    0xc270f6b5, 0x5c69, 0x4290, {0x97, 0x45, 0x7a, 0x7f, 0x97, 0x16, 0x94, 0x68}};
// IUIAutomation's
constexpr int kAddFocusChangedEventHandler = 39;
constexpr int kRemoveFocusChangedEventHandler = 40;
// IUIAutomationElement's; Wine 10 answers this one, not GetCurrentPropertyValue.
constexpr int kGetCurrentPropertyValueEx = 11;

template <typename... Args>
HRESULT CallMethod(IUnknown* object, int place, Args... args) {
  using Method = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Args...);
  return reinterpret_cast<Method>((*reinterpret_cast<void***>(object))[place])(object, args...);
}

std::string Property(IUnknown* element, PROPERTYID property) {
  VARIANT value;
  VariantInit(&value);
  std::string text = "?";
  if (element &&
      SUCCEEDED(CallMethod(element, kGetCurrentPropertyValueEx, property, FALSE, &value))) {
    if (value.vt == VT_BSTR)
      text = kwin::Narrow(std::wstring(value.bstrVal, SysStringLen(value.bstrVal)));
    else if (value.vt == VT_I4)
      text = std::to_string(value.lVal);
  }
  VariantClear(&value);
  return text;
}

// IUIAutomationFocusChangedEventHandler: prints each focus change.
class FocusPrinter final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, kIidFocusChangedHandler))
      return E_NOINTERFACE;
    AddRef();
    *object = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&references_); }
  virtual HRESULT STDMETHODCALLTYPE HandleFocusChangedEvent(IUnknown* sender) {
    std::printf("focus %s %s\n", Property(sender, UIA_ControlTypePropertyId).c_str(),
                Property(sender, UIA_NamePropertyId).c_str());
    std::fflush(stdout);
    return S_OK;
  }

 private:
  LONG references_ = 1;  // on the stack of Listen
};

int Listen(HWND window, double seconds) {
  IUnknown* automation = nullptr;
  HRESULT made = CoCreateInstance(kClsidAutomation, nullptr, CLSCTX_INPROC_SERVER, kIidAutomation,
                                  reinterpret_cast<void**>(&automation));
  if (FAILED(made)) {
    std::printf("not listening: no IUIAutomation: 0x%08lx\n", static_cast<unsigned long>(made));
    return 1;
  }
  FocusPrinter printer;
  HRESULT added = CallMethod(automation, kAddFocusChangedEventHandler,
                             static_cast<IUnknown*>(nullptr), static_cast<IUnknown*>(&printer));
  if (FAILED(added)) {
    std::printf("not listening: 0x%08lx\n", static_cast<unsigned long>(added));
    automation->Release();
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  for (double start = Now(); IsWindow(window) && Now() - start < seconds;) Sleep(50);
  CallMethod(automation, kRemoveFocusChangedEventHandler, static_cast<IUnknown*>(&printer));
  automation->Release();
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}

int Read(HWND window, double seconds, const Client& client) {
  Reader reader(client);
  Event focus = nullptr;
  Node desktop = nullptr;
  if (client.AddEvent && SUCCEEDED(client.NodeFromHandle(GetDesktopWindow(), &desktop))) {
    Condition all{0};
    CacheRequest request{&all, 1, nullptr, 0, nullptr, 0, 1};
    client.AddEvent(desktop, kwin::uia::kFocusChangedEvent, OnFocus, 7, nullptr, 0, &request,
                    &focus);
  }
  double start = Now();
  double longestPing = 0;
  bool reading = false;
  while (Now() - start < seconds) {
    double begin = Now();
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer)) {
      std::printf("hung after %.0f s\n", Now() - start);
      std::fflush(stdout);
      return 3;
    }
    longestPing = std::max(longestPing, (Now() - begin) * 1000);
    Node node = nullptr;
    reader.Timed([&] { return client.NodeFromHandle(window, &node); });
    if (!node) continue;
    reader.ReadProperties(
        node, {UIA_NamePropertyId, UIA_ControlTypePropertyId, UIA_HasKeyboardFocusPropertyId});
    Node cell = reader.Go(node, NavigateDirection_FirstChild);
    for (int i = 0; cell && i < 8; ++i) {
      reader.ReadProperties(cell, {UIA_NamePropertyId, UIA_HasKeyboardFocusPropertyId});
      Node next = reader.Go(cell, NavigateDirection_NextSibling);
      client.NodeRelease(cell);
      cell = next;
    }
    if (cell) client.NodeRelease(cell);
    client.NodeRelease(node);
    if (!reading) {
      std::printf("reading\n");
      std::fflush(stdout);
      reading = true;
    }
  }
  if (focus) client.RemoveEvent(focus);
  if (desktop) client.NodeRelease(desktop);
  std::printf(
      "read: %ld calls, %ld failed, %ld focus events, longest call %.0f ms, "
      "longest WM_NULL %.0f ms\n",
      reader.calls, reader.failed, focusEvents.load(), reader.longestMs, longestPing);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(argv[1], nullptr, 10)));
  bool reading = argc >= 4 && std::wcscmp(argv[2], L"read") == 0;
  bool listening = argc >= 4 && std::wcscmp(argv[2], L"focus") == 0;
  if (!reading && !listening) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_GETOBJECT, 0, kwin::uia::kRootObjectId, SMTO_ABORTIFHUNG,
                            10000, &answer) &&
        answer != 0)
      std::printf("answered\n");
    std::fflush(stdout);
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HMODULE library = LoadLibraryW(L"uiautomationcore.dll");
  if (!library) return 1;
  Client client{};
  Load(library, "UiaNodeFromHandle", client.NodeFromHandle);
  Load(library, "UiaNodeRelease", client.NodeRelease);
  Load(library, "UiaGetPropertyValue", client.GetPropertyValue);
  Load(library, "UiaNavigate", client.Navigate);
  Load(library, "UiaHUiaNodeFromVariant", client.NodeFromVariant);
  Load(library, "UiaAddEvent", client.AddEvent);
  Load(library, "UiaRemoveEvent", client.RemoveEvent);
  if (!client.NodeFromHandle || !client.NodeRelease) return 1;
  int code = 0;
  if (reading) {
    if (!client.GetPropertyValue) return 1;
    code = Read(window, std::wcstod(argv[3], nullptr), client);
  } else if (listening) {
    code = Listen(window, std::wcstod(argv[3], nullptr));
  } else {
    Node node = nullptr;
    if (SUCCEEDED(client.NodeFromHandle(window, &node)) && node) {
      std::printf("opened\n");
      client.NodeRelease(node);
    }
  }
  CoUninitialize();
  return code;
}
