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
    HoldSessionEnd(false);
    // The session ends: whatever runs ends, and the window closes, as at a
    // close. A cancelled one leaves the run as it was.
    if (wParam) {
      kwin::StopScope::Request();
      closeAsked_ = true;
    }
    return 0;
  }
  if (message == WM_QUERYENDSESSION) {
    // Only asked: WM_ENDSESSION says whether the session ends. A run that
    // may write to the handheld has the system wait; a close accepted
    // before already stops it.
    if (closeAsked_ || !kwin::StopScope::Active() || !Current().writesToHandheld) return TRUE;
    HoldSessionEnd(true);
    return FALSE;
  }
  if (!closeAsked_ && kwin::StopScope::Active()) {
    // Asked once: a second close while the question is open waits for its
    // answer.
    if (asking_) return 0;
    Activity activity = Current();
    if (activity.writesToHandheld) {
      asking_ = true;
      bool stop = window_.confirm(Say(TextId::QuestionStopAndExit, Say(*activity.what)));
      asking_ = false;
      if (!stop) return 0;
    }
    kwin::StopScope::Request();
  }
  closeAsked_ = true;
  return 0;
}

void RunSession::HoldSessionEnd(bool hold) {
  if (hold == holding_) return;
  holding_ = hold;
  window_.holdSessionEnd(hold ? window_.title() : std::string());
}

RunSession::Running::Running(RunSession& session)
    : session_(session),
      began_(GetTickCount64()),
      title_(session.window_.title()),
      scope_(session.window_.handle(), [this] { ShowState(); }) {
  if (session_.closeAsked_) kwin::StopScope::Request();
  ShowState();
}

RunSession::Running::~Running() {
  // With the run, the reason for the session to wait goes.
  session_.HoldSessionEnd(false);
  session_.window_.setTitle(title_);
}

void RunSession::Running::ShowState() const {
  ULONGLONG seconds = (GetTickCount64() - began_) / 1000;
  session_.window_.setTitle(
      Say(TextId::TitleRunning, title_, Say(*session_.Current().what), seconds));
}

}  // namespace korvane
