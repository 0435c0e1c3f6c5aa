#include "kwin/wait.h"

#include "korvane/error.h"
#include "kwin/text.h"

namespace kwin {

namespace {

// The input that starts something when a window takes it.
constexpr UINT kStartingInput[] = {
    WM_KEYDOWN,         WM_SYSKEYDOWN,      WM_CHAR,
    WM_SYSCHAR,         WM_DEADCHAR,        WM_SYSDEADCHAR,
    WM_UNICHAR,         WM_LBUTTONDOWN,     WM_LBUTTONDBLCLK,
    WM_RBUTTONDOWN,     WM_RBUTTONDBLCLK,   WM_MBUTTONDOWN,
    WM_MBUTTONDBLCLK,   WM_XBUTTONDOWN,     WM_XBUTTONDBLCLK,
    WM_MOUSEWHEEL,      WM_MOUSEHWHEEL,     WM_NCLBUTTONDOWN,
    WM_NCLBUTTONDBLCLK, WM_NCRBUTTONDOWN,   WM_NCRBUTTONDBLCLK,
    WM_NCMBUTTONDOWN,   WM_NCMBUTTONDBLCLK, WM_NCXBUTTONDOWN,
    WM_NCXBUTTONDBLCLK,
};

}  // namespace

BusyCursor::BusyCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}

BusyCursor::~BusyCursor() { SetCursor(previous_); }

void PaintPending() {
  // PeekMessage also delivers the messages sent to the thread's windows.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
  DiscardInput();
}

void DiscardInput() {
  MSG msg;
  bool discarded = false;
  for (UINT message : kStartingInput)
    while (PeekMessageW(&msg, nullptr, message, message, PM_REMOVE)) discarded = true;
  // Taking mouse input lets the window under it set its own cursor.
  if (discarded) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

std::size_t WaitKeepingPainted(std::span<const HANDLE> handles, DWORD timeout) {
  BusyCursor busy;
  auto count = static_cast<DWORD>(handles.size());
  ULONGLONG end = timeout == INFINITE ? 0 : GetTickCount64() + timeout;
  for (;;) {
    PaintPending();
    DWORD left = INFINITE;
    if (timeout != INFINITE) {
      ULONGLONG now = GetTickCount64();
      left = now >= end ? 0 : static_cast<DWORD>(end - now);
    }
    // Only input that came since the queue was last looked at wakes the
    // wait: releases left queued do not keep it busy.
    DWORD r = MsgWaitForMultipleObjectsEx(count, handles.data(), left,
                                          QS_PAINT | QS_SENDMESSAGE | QS_INPUT, 0);
    if (r == WAIT_FAILED) throw korvane::Error(SystemErrorText(GetLastError()));
    if (r == WAIT_TIMEOUT) return handles.size();
    if (r < WAIT_OBJECT_0 + count) {
      // Input that came while the handle was signalled is as late as any.
      DiscardInput();
      return r - WAIT_OBJECT_0;
    }
  }
}

}  // namespace kwin
