// korvane: manages a Harlix handheld through its loader tool.

#include <windows.h>
#include <objbase.h>

#include <string>

#include "Unit1.h"
#include "korvane/instance.h"
#include "korvane/text.h"
#include "kwin/handle.h"
#include "kwin/text.h"

namespace {

// The folder as one spelling: long names for short ones, upper case.
std::wstring FoldedFolder(const std::wstring& folder) {
  std::wstring folded(32768, L'\0');
  DWORD length = GetLongPathNameW(folder.c_str(), folded.data(), static_cast<DWORD>(folded.size()));
  folded.resize(length > 0 && length < folded.size() ? length : 0);
  if (folded.empty()) folded = folder;
  CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return folded;
}

// The folder of a running process's program, folded; empty when it cannot
// be asked.
std::wstring ProcessFolder(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return {};
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  BOOL known = QueryFullProcessImageNameW(process, 0, path.data(), &length);
  CloseHandle(process);
  if (!known) return {};
  path.resize(length);
  return FoldedFolder(path.substr(0, path.find_last_of(L'\\') + 1));
}

struct RunningWindow {
  std::wstring folder;
  HWND window = nullptr;
};

BOOL CALLBACK FindRunningWindow(HWND window, LPARAM context) {
  auto* running = reinterpret_cast<RunningWindow*>(context);
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (std::wstring_view(className) != L"TForm1" || processId == GetCurrentProcessId() ||
      ProcessFolder(processId) != running->folder)
    return TRUE;
  running->window = window;
  return FALSE;
}

// Brings the main window of the korvane that runs from the folder to the
// front, waiting a little for it when it is still being made.
void ShowRunningWindow(const std::wstring& folder) {
  RunningWindow running{folder};
  for (int attempt = 0; attempt < 50 && !running.window; ++attempt) {
    if (attempt > 0) Sleep(100);
    EnumWindows(FindRunningWindow, reinterpret_cast<LPARAM>(&running));
  }
  if (!running.window) return;
  if (IsIconic(running.window)) ShowWindow(running.window, SW_RESTORE);
  SetForegroundWindow(running.window);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  korvane::TForm1 Form1;
  // Two korvanes of one folder would run and delete each other's scripts and
  // outputs there: a second one hands over to the first and ends.
  std::wstring folder = FoldedFolder(kwin::Widen(Form1.AppFolder()));
  std::wstring lockName = kwin::Widen(korvane::InstanceLockName(kwin::Narrow(folder)));
  kwin::Handle instanceLock(CreateMutexW(nullptr, FALSE, lockName.c_str()));
  if (!instanceLock || GetLastError() == ERROR_ALREADY_EXISTS) {
    ShowRunningWindow(folder);
    return 0;
  }
  // The GUI thread is a single-threaded apartment: the USB watch uses COM.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  try {
    Form1.Create();
  } catch (const std::exception& error) {
    MessageBoxW(nullptr, kwin::Widen(korvane::ErrorBoxText(error.what())).c_str(),
                kwin::Widen(Form1.Title()).c_str(), MB_OK | MB_ICONERROR);
    return 1;
  }
  Form1.Show(showCommand);
  MSG message;
  while (Form1.Handle && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (Form1.IsDialogKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  CoUninitialize();
  return 0;
}
