#include "kwin/barrier.h"

#include <exception>
#include <utility>

#include "korvane/catalogue.h"

namespace kwin {

namespace {

// The windows of korvane live on one thread, which shows the reports.
struct Reports {
  BarrierReport report;
  bool reporting = false;  // a report is being shown
  std::string last;        // the text reported last
};

Reports& State() {
  static Reports state;
  return state;
}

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

}  // namespace kwin
