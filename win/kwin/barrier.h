#pragma once
// Nothing a window procedure throws may unwind into the system's code that
// called it: on x64 the system may swallow the exception in a callback from
// the kernel, and the program goes on with the procedure half done. Every
// window procedure of korvane runs its body behind a barrier, which reports
// what the body let through and hands the message to the default procedure
// instead.

#include <windows.h>

#include <functional>
#include <string>

namespace kwin {

// How the program shows an error that reached a barrier (korvane: as its
// error box shows a handler's error). Without one, such errors are dropped.
using BarrierReport = std::function<void(const std::string& text)>;
void SetBarrierReport(BarrierReport report);

// Reports the exception being handled, once: not while an earlier report
// is still being shown (its box runs a message loop, in which the same
// failure may come again), and not again right after the same text, as a
// painting that fails does at every paint.
void ReportAtBarrier() noexcept;

// The body's answer to the message, or, when the body lets an exception
// through, the fallback's (the default procedure's) after the exception is
// reported.
template <typename Body, typename Fallback>
LRESULT Barrier(Body&& body, Fallback&& fallback) noexcept {
  try {
    return body();
  } catch (...) {
    ReportAtBarrier();
  }
  return fallback();
}

}  // namespace kwin
