#pragma once
// Waiting on the GUI thread for an outside program: the thread's windows go
// on painting themselves and messages sent to them are handled, but nothing
// else runs. Input that would start something (a button or key pressed, a
// character typed) is discarded, so that a click made during the wait does
// not start anything after it; releases of buttons and keys stay queued,
// so that a control that saw the press also sees its release (and lets the
// mouse go). Timer and other posted messages stay queued for the message
// loop.

#include <windows.h>

#include <cstddef>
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

// Paints the windows that need it, handles the messages sent to the
// thread's windows and discards the input that starts something, without
// waiting.
void PaintPending();

// Discards the queued input that starts something: presses of mouse
// buttons (also on a window's frame), the wheel, key presses and
// characters. Releases and moves stay queued. Keeps the busy cursor.
void DiscardInput();

// Waits until one of the handles (at most 63) is signalled and returns its
// index, painting meanwhile, with the busy cursor; returns handles.size()
// when the timeout (ms) is over first.
std::size_t WaitKeepingPainted(std::span<const HANDLE> handles, DWORD timeout = INFINITE);

}  // namespace kwin
