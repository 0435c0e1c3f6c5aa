#pragma once
// Waiting on the GUI thread for an outside program: the thread's windows go
// on painting themselves and messages sent to them are handled, but nothing
// else runs. Input that would start something (a button or key pressed, a
// character typed) is discarded, so that a click made during the wait does
// not start anything after it; releases of buttons and keys stay queued,
// so that a control that saw the press also sees its release (and lets the
// mouse go). Timer and other posted messages stay queued for the message
// loop.
//
// While a StopScope lives, the run it stands for can be stopped: Esc pressed
// in any window of the thread asks it to stop, and a close asked of its
// window (the close button, Alt+F4, a WM_CLOSE posted to it) is handed to
// that window as WM_SYSCOMMAND SC_CLOSE, whose handler decides.
//
// A window may let through some of its own input that starts nothing, such
// as its scrolling, and take its timer's steps, while the thread waits
// (PassWhileWaiting).

#include <windows.h>

#include <cstddef>
#include <functional>
#include <span>

namespace kwin {

// Shows the busy cursor while it lives.
class BusyCursor {
 public:
  BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
  ~BusyCursor();

 private:
  HCURSOR previous_;
};

// A run of the thread that the user may stop. One at a time (a second one
// is refused with an error); the waits call `tick` about once a second
// while it lives.
class StopScope {
 public:
  explicit StopScope(HWND window, std::function<void()> tick = {});
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;
  ~StopScope();

  // Whether a run that may be stopped is going on.
  static bool Active();
  // Asks the run to stop; nothing when none goes on.
  static void Request();
  static bool Requested();
  // Calls the tick when a second has passed since the last.
  static void TickIfDue();
};

// What WaitKeepingPainted returns when a stop of the run was asked.
inline constexpr std::size_t kStopAsked = static_cast<std::size_t>(-1);

// Paints the windows that need it, handles the messages sent to the
// thread's windows and discards the input that starts something, without
// waiting.
void PaintPending();

// Discards the queued input that starts something: presses of mouse
// buttons (also on a window's frame), the wheel, key presses and
// characters, save what a window lets through (PassWhileWaiting), which it
// is handed. Releases and moves stay queued. Keeps the busy cursor. Within
// a StopScope, Esc asks for a stop and a close of its window goes to it.
void DiscardInput();

// Whether the message is input that would start something: a press of a
// mouse button (also on a window's frame), the wheel, a key press or a
// character.
bool IsStartingInput(UINT message);

// While the thread waits, the input of the window (or of a window inside
// it) that `passes` says starts nothing is handed to it instead of being
// discarded, and its timers go on: what the window does between messages.
// Until EndPassWhileWaiting; a window of the thread.
void PassWhileWaiting(HWND window, bool (*passes)(const MSG& input));
void EndPassWhileWaiting(HWND window);

// Waits until one of the handles (at most 63) is signalled and returns its
// index, painting meanwhile, with the busy cursor; returns handles.size()
// when the timeout (ms) is over first, and kStopAsked as soon as a stop was
// asked within a StopScope.
std::size_t WaitKeepingPainted(std::span<const HANDLE> handles, DWORD timeout = INFINITE);

}  // namespace kwin
