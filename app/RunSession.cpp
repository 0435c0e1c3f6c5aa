#include "RunSession.h"

#include <utility>

namespace korvane {

namespace {

// A run that no activity names may be writing to the handheld as well as
// any: a close asks first, as it does for a write.
constexpr Activity kUnnamedRun{TextId::ActivityUnnamed, true};

}  // namespace

RunSession::RunSession(Window window) : window_(std::move(window)) {}

RunSession::Handler::Handler(RunSession& session, Activity activity) : session_(session) {
  if (session_.handlers_++ == 0) session_.activity_ = activity;
}

RunSession::Handler::~Handler() {
  if (--session_.handlers_ > 0) return;
  session_.activity_ = {};
  // The window goes from the message loop, with no handler below it.
  if (session_.closeAsked_) session_.window_.postClose();
}

Activity RunSession::Current() const { return activity_.None() ? kUnnamedRun : activity_; }

std::optional<LRESULT> RunSession::CloseDuringHandler(UINT message, WPARAM wParam) {
  // Without a handler below, the window closes as usual; during one, it
  // closes once the handler has ended.
  if (handlers_ == 0) return std::nullopt;
  if (message == WM_ENDSESSION) {
    // The session ends: whatever runs ends with korvane's job.
    if (wParam) kwin::StopScope::Request();
    return 0;
  }
  const LRESULT refused = message == WM_QUERYENDSESSION ? FALSE : 0;
  if (!closeAsked_ && kwin::StopScope::Active()) {
    // Asked once: a second close while the question is open waits for its
    // answer.
    if (asking_) return refused;
    Activity activity = Current();
    if (activity.writesToHandheld) {
      asking_ = true;
      bool stop = window_.confirm(Say(TextId::QuestionStopAndExit, Say(*activity.what)));
      asking_ = false;
      if (!stop) return refused;
    }
    kwin::StopScope::Request();
  }
  closeAsked_ = true;
  return message == WM_QUERYENDSESSION ? TRUE : 0;
}

RunSession::Running::Running(RunSession& session)
    : session_(session),
      began_(GetTickCount64()),
      title_(session.window_.title()),
      scope_(session.window_.handle(), [this] { ShowState(); }) {
  if (session_.closeAsked_) kwin::StopScope::Request();
  ShowState();
}

RunSession::Running::~Running() { session_.window_.setTitle(title_); }

void RunSession::Running::ShowState() const {
  ULONGLONG seconds = (GetTickCount64() - began_) / 1000;
  session_.window_.setTitle(
      Say(TextId::TitleRunning, title_, Say(*session_.Current().what), seconds));
}

}  // namespace korvane
