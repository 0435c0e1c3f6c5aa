#include "kwin/barrier.h"

#include <utility>

#include "korvane/catalogue.h"

namespace kwin {

namespace {

// What a thread reports, and how far it has: each thread that shows
// reports shows its own.
struct Reports {
  BarrierReport report;
  bool reporting = false;  // a report is being shown
  std::string last;        // the text reported last
  int held = 0;            // ReportsAfter living
  std::string waiting;     // the first text held back meanwhile
};

Reports& State() {
  thread_local Reports state;
  return state;
}

thread_local CreationWatch* watch = nullptr;

// Shows the text through the thread's report, unless it is held back.
void Report(Reports& state, std::string text) {
  if (state.held > 0) {
    if (state.waiting.empty()) state.waiting = std::move(text);
    return;
  }
  if (state.reporting || !state.report || text == state.last) return;
  state.reporting = true;
  try {
    state.last = text;
    state.report(text);
  } catch (...) {
    // A report that fails itself (short of memory) says nothing more.
  }
  state.reporting = false;
}

}  // namespace

void SetBarrierReport(BarrierReport report) {
  State().report = std::move(report);
  State().last.clear();
}

void ReportAtBarrier() noexcept {
  Reports& state = State();
  if (state.reporting || (!state.report && state.held == 0)) return;
  try {
    std::string text;
    try {
      throw;
    } catch (const std::exception& error) {
      text = error.what();
    } catch (...) {
      text = korvane::Say(korvane::TextId::ErrorUnknown);
    }
    Report(state, std::move(text));
  } catch (...) {
    // Short of memory for the text: nothing more is said.
  }
}

ReportsAfter::ReportsAfter() { ++State().held; }

ReportsAfter::~ReportsAfter() {
  Reports& state = State();
  if (--state.held == 0 && !state.waiting.empty()) Report(state, std::exchange(state.waiting, {}));
}

CreationWatch::CreationWatch() : outer_(std::exchange(watch, this)) {}

CreationWatch::~CreationWatch() { watch = outer_; }

void CreationWatch::Rethrow() {
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void FailCreation() noexcept {
  // The first failure is the one that stopped the creation.
  if (watch && !watch->failure_) {
    watch->failure_ = std::current_exception();
    return;
  }
  if (!watch) ReportAtBarrier();
}

}  // namespace kwin
