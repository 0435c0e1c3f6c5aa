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
// A control that runs on a thread of its own inside a window of this thread
// retrieves its input there. It hands the input that would start something
// to this thread before it takes it (TakeInput), so that the same rules
// hold for it.

#include <windows.h>

#include <cstddef>
#include <functional>
#include <span>

namespace kwin {

// Shows the busy cursor while it lives; meanwhile the thread takes no input
// handed to it (TakeInput).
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
// characters. Releases and moves stay queued. Keeps the busy cursor. Within
// a StopScope, Esc asks for a stop and a close of its window goes to it.
void DiscardInput();

// Whether the message is input that would start something: a press of a
// mouse button (also on a window's frame), the wheel, a key press or a
// character.
bool IsStartingInput(UINT message);

// Input of a control on a thread of its own, handed to the thread of the
// window it lies in before the control takes it: whether it may. Not while
// a BusyCursor lives on this thread: the input is then discarded as the
// thread's own would be, and what it means to a run is heeded (Esc asks it
// to stop). A WM_SETCURSOR handed over likewise keeps the busy cursor.
bool TakeInput(const MSG& input);

// Waits until one of the handles (at most 63) is signalled and returns its
// index, painting meanwhile, with the busy cursor; returns handles.size()
// when the timeout (ms) is over first, and kStopAsked as soon as a stop was
// asked within a StopScope.
std::size_t WaitKeepingPainted(std::span<const HANDLE> handles, DWORD timeout = INFINITE);

}  // namespace kwin
