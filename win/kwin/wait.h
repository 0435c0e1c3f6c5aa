#pragma once
// Waiting on the GUI thread for an outside program: the thread's windows go
// on painting themselves and messages sent to them are handled, but nothing
// else runs. Keyboard and mouse input that arrives meanwhile is discarded, so
// that a click made during the wait does not start anything after it; timer
// and other posted messages stay queued for the message loop.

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
// thread's windows and discards keyboard and mouse input, without waiting.
void PaintPending();

// Discards the keyboard and mouse messages queued for the thread, keeping
// the busy cursor.
void DiscardInput();

// Waits until one of the handles (at most 63) is signalled and returns its
// index, painting meanwhile, with the busy cursor.
std::size_t WaitKeepingPainted(std::span<const HANDLE> handles);

}  // namespace kwin
