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
};

Reports& State() {
  thread_local Reports state;
  return state;
}

thread_local CreationWatch* watch = nullptr;

}  // namespace

void SetBarrierReport(BarrierReport report) {
  State().report = std::move(report);
  State().last.clear();
}

void ReportAtBarrier() noexcept {
  Reports& state = State();
  if (state.reporting || !state.report) return;
  state.reporting = true;
  try {
    std::string text;
    try {
      throw;
    } catch (const std::exception& error) {
      text = error.what();
    } catch (...) {
      text = korvane::Say(korvane::TextId::ErrorUnknown);
    }
    if (text != state.last) {
      state.last = text;
      state.report(text);
    }
  } catch (...) {
    // A report that fails itself (short of memory) says nothing more.
  }
  state.reporting = false;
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
