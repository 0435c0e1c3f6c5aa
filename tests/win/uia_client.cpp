// A screen reader's first steps on a window of another process: asks the
// window for its UI Automation element and has UI Automation open it.
// Prints "answered" once the window answered WM_GETOBJECT for UI
// Automation, then "opened" once UI Automation made a node of the window's
// element. Usage: uia_client WINDOW (the handle, in decimal)
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>

#include "kwin/uia.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(argv[1], nullptr, 10)));
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(window, WM_GETOBJECT, 0, kwin::uia::kRootObjectId, SMTO_ABORTIFHUNG,
                          10000, &answer) &&
      answer != 0)
    std::printf("answered\n");
  std::fflush(stdout);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  HMODULE library = LoadLibraryW(L"uiautomationcore.dll");
  if (!library) return 1;
  using NodeFromHandle = HRESULT(WINAPI*)(HWND, void**);
  using NodeRelease = BOOL(WINAPI*)(void*);
  auto fromHandle = reinterpret_cast<NodeFromHandle>(
      reinterpret_cast<void*>(GetProcAddress(library, "UiaNodeFromHandle")));
  auto release = reinterpret_cast<NodeRelease>(
      reinterpret_cast<void*>(GetProcAddress(library, "UiaNodeRelease")));
  void* node = nullptr;
  if (fromHandle && release && SUCCEEDED(fromHandle(window, &node)) && node) {
    std::printf("opened\n");
    release(node);
  }
  CoUninitialize();
  return 0;
}
