#pragma once
// Nothing a window procedure or callback throws may unwind into the
// system's code that called it: on x64 the system may swallow the exception
// in a callback from the kernel, and the program goes on with the procedure
// half done. Every window procedure, hook and callback of korvane runs its
// body behind a barrier, which reports what the body let through and gives
// the system the answer that fits instead.

#include <windows.h>

#include <exception>
#include <functional>
#include <string>

namespace kwin {

// How the calling thread shows an error that reached one of its barriers
// (korvane's window thread: as its error box shows a handler's error). Each
// thread has its own; on a thread without one such errors are dropped.
using BarrierReport = std::function<void(const std::string& text)>;
void SetBarrierReport(BarrierReport report);

// Reports the exception being handled through the thread's report, once:
// not while an earlier report of the thread is still being shown (its box
// runs a message loop, in which the same failure may come again), and not
// again right after the same text, as a painting that fails does at every
// paint. While a ReportsAfter lives, the report waits for it.
void ReportAtBarrier() noexcept;

// While it lives on a thread, what a window procedure of the thread lets
// through while its window is being made (WM_NCCREATE, WM_CREATE) is kept
// for the window's creator instead of being reported: the creation fails,
// and Rethrow() throws what failed it. One lives around each CreateWindowEx
// of korvane's own window classes.
class CreationWatch {
 public:
  CreationWatch();
  CreationWatch(const CreationWatch&) = delete;
  CreationWatch& operator=(const CreationWatch&) = delete;
  ~CreationWatch();

  // Throws what a window procedure let through during the creation, if
  // anything did.
  void Rethrow();

 private:
  CreationWatch* outer_;
  std::exception_ptr failure_;

  friend void FailCreation() noexcept;
};

// While one lives on a thread, what the thread's barriers report waits
// until the last one goes: a failure met in the middle of a piece of work
// (a message the work sends, whose procedure fails) is reported after the
// work, not inside it, where a report's box would run its message loop. The
// first failure is reported, once.
class ReportsAfter {
 public:
  ReportsAfter();
  ReportsAfter(const ReportsAfter&) = delete;
  ReportsAfter& operator=(const ReportsAfter&) = delete;
  ~ReportsAfter();
};

// Fails the window being made with the exception being handled: hands it to
// the thread's CreationWatch, or reports it when none lives.
void FailCreation() noexcept;

// A window procedure's answer to the message: the body's, or, when the body
// lets an exception through, the answer that fits the message once the
// exception is handed on: a window being made (WM_NCCREATE, WM_CREATE) is
// not made, and its creator learns why (CreationWatch); a close (WM_CLOSE)
// leaves the window open, as a close that was refused does; every other
// message gets the fallback's answer (the default procedure's).
template <typename Body, typename Fallback>
LRESULT Barrier(UINT message, Body&& body, Fallback&& fallback) noexcept {
  try {
    return body();
  } catch (...) {
    if (message == WM_NCCREATE || message == WM_CREATE) {
      FailCreation();
      return message == WM_NCCREATE ? FALSE : -1;
    }
    ReportAtBarrier();
  }
  if (message == WM_CLOSE) return 0;
  return fallback();
}

// A callback that is no window procedure (an enumeration's, a dialog's
// notification, a thread's entry): the body's answer, or `failed` once
// what the body let through is reported.
template <typename Body, typename Result>
Result CallbackBarrier(Body&& body, Result failed) noexcept {
  try {
    return body();
  } catch (...) {
    ReportAtBarrier();
  }
  return failed;
}

}  // namespace kwin
