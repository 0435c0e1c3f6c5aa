#include "kwin/wait.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "korvane/catalogue.h"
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

// The run of the thread that the user may stop.
struct Scope {
  HWND window = nullptr;
  std::function<void()> tick;
  ULONGLONG lastTick = 0;
  bool requested = false;
};
thread_local Scope* scope = nullptr;

// The windows whose own input that starts nothing passes while the
// thread waits, each with its rule.
struct Passage {
  HWND window;
  bool (*passes)(const MSG& input);
};
thread_local std::vector<Passage> passages;

// Whether the input is for a window that lets it through.
bool Passes(const MSG& msg) {
  for (const Passage& passage : passages)
    if ((msg.hwnd == passage.window || IsChild(passage.window, msg.hwnd)) && passage.passes(msg))
      return true;
  return false;
}

// Hands a close gesture of the scope's window to the window, as the
// system's own menu would.
void AskToClose(HWND window) {
  if (scope && window && GetAncestor(window, GA_ROOT) == scope->window)
    SendMessageW(scope->window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// What a discarded press means to a run that may be stopped.
void Heed(const MSG& msg) {
  if (!scope) return;
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) scope->requested = true;
  // Alt+F4: the context code (bit 29) says Alt was held.
  if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4 && (msg.lParam & (1 << 29)))
    AskToClose(msg.hwnd);
  if (msg.message == WM_NCLBUTTONDOWN && msg.wParam == HTCLOSE) AskToClose(msg.hwnd);
}

}  // namespace

StopScope::StopScope(HWND window, std::function<void()> tick) {
  if (scope) throw korvane::Error(korvane::Say(korvane::TextId::ErrorAnotherRunning));
  scope = new Scope{window, std::move(tick), GetTickCount64()};
}

StopScope::~StopScope() {
  delete scope;
  scope = nullptr;
}

bool StopScope::Active() { return scope != nullptr; }

void StopScope::Request() {
  if (scope) scope->requested = true;
}

bool StopScope::Requested() { return scope && scope->requested; }

void StopScope::TickIfDue() {
  if (!scope || !scope->tick) return;
  ULONGLONG now = GetTickCount64();
  if (now - scope->lastTick < 1000) return;
  scope->lastTick = now;
  scope->tick();
}

BusyCursor::BusyCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}

BusyCursor::~BusyCursor() { SetCursor(previous_); }

bool IsStartingInput(UINT message) {
  return std::find(std::begin(kStartingInput), std::end(kStartingInput), message) !=
         std::end(kStartingInput);
}

void PassWhileWaiting(HWND window, bool (*passes)(const MSG& input)) {
  passages.push_back({window, passes});
}

void EndPassWhileWaiting(HWND window) {
  std::erase_if(passages, [window](const Passage& passage) { return passage.window == window; });
}

void PaintPending() {
  // PeekMessage also delivers the messages sent to the thread's windows.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
  // One step of each window's timer at a time, between pieces of the wait.
  for (std::size_t i = 0; i < passages.size(); ++i)
    if (PeekMessageW(&msg, passages[i].window, WM_TIMER, WM_TIMER, PM_REMOVE))
      DispatchMessageW(&msg);
  DiscardInput();
  StopScope::TickIfDue();
}

void DiscardInput() {
  MSG msg;
  bool discarded = false;
  for (UINT message : kStartingInput) {
    while (PeekMessageW(&msg, nullptr, message, message, PM_REMOVE)) {
      if (Passes(msg)) {
        DispatchMessageW(&msg);
        continue;
      }
      discarded = true;
      Heed(msg);
    }
  }
  // A close posted to the run's window is its handler's to decide.
  if (scope && PeekMessageW(&msg, scope->window, WM_CLOSE, WM_CLOSE, PM_REMOVE))
    DispatchMessageW(&msg);
  // Taking mouse input lets the window under it set its own cursor.
  if (discarded) SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

std::size_t WaitKeepingPainted(std::span<const HANDLE> handles, DWORD timeout) {
  BusyCursor busy;
  auto count = static_cast<DWORD>(handles.size());
  ULONGLONG end = timeout == INFINITE ? 0 : GetTickCount64() + timeout;
  for (;;) {
    PaintPending();
    if (StopScope::Requested()) return kStopAsked;
    DWORD left = INFINITE;
    if (timeout != INFINITE) {
      ULONGLONG now = GetTickCount64();
      left = now >= end ? 0 : static_cast<DWORD>(end - now);
    }
    // A run that may be stopped wakes now and then for its tick, and for
    // what is posted to it (Esc, a close), not only for real input.
    DWORD wake = QS_PAINT | QS_SENDMESSAGE | QS_INPUT | (passages.empty() ? 0 : QS_TIMER);
    if (StopScope::Active()) {
      left = std::min<DWORD>(left, 250);
      wake |= QS_POSTMESSAGE;
    }
    // Only input that came since the queue was last looked at wakes the
    // wait: releases left queued do not keep it busy.
    DWORD r = MsgWaitForMultipleObjectsEx(count, handles.data(), left, wake, 0);
    if (r == WAIT_FAILED) throw korvane::Error(SystemErrorText(GetLastError()));
    if (r == WAIT_TIMEOUT) {
      if (timeout != INFINITE && GetTickCount64() >= end) return handles.size();
      continue;
    }
    if (r < WAIT_OBJECT_0 + count) {
      // Input that came while the handle was signalled is as late as any.
      DiscardInput();
      return r - WAIT_OBJECT_0;
    }
  }
}

}  // namespace kwin
