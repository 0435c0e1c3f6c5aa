#pragma once
// The main window's handlers as runs of outside programs see them: which
// handlers are running, what the run of the outermost one does, a close of
// the window asked meanwhile and the question it may need, the window's
// title while a run goes on, and the stop of the run (Esc, a close). It needs
// of the window only what Window gives it, so that it works without one.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "korvane/catalogue.h"
#include "kwin/wait.h"

namespace korvane {

// What a handler's run does, as the window's title and the question at a
// close name it, and whether the loader tool may then be writing to the
// handheld. A handler that starts no run has none (no `what`).
struct Activity {
  std::optional<TextId> what;
  bool writesToHandheld = false;

  bool None() const { return !what; }
};

class RunSession {
 public:
  // What the session needs of the window.
  struct Window {
    // The window, once it exists: a close of it during a run comes to it.
    std::function<HWND()> handle;
    std::function<std::string()> title;
    std::function<void(const std::string& title)> setTitle;
    // Asks the question with OK and Cancel; true when OK was pressed.
    std::function<bool(const std::string& question)> confirm;
    // Has the window closed from the message loop.
    std::function<void()> postClose;
    // Gives the system the reason why the session should not end yet;
    // an empty one takes it back.
    std::function<void(const std::string& reason)> holdSessionEnd;
  };

  explicit RunSession(Window window);
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  // Counts a handler while it lives; the outermost one's activity is what a
  // run names. When the last one ends and a close was asked meanwhile, the
  // window is closed from the message loop.
  class Handler {
   public:
    explicit Handler(RunSession& session, Activity activity = {});
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;
    ~Handler();

   private:
    RunSession& session_;
  };

  // While it lives, the window's title says what runs, for how long and
  // that Esc stops it, and Esc or a close of the window stops the run. A run
  // that starts after the window was asked to close is stopped at once.
  class Running {
   public:
    explicit Running(RunSession& session);
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running();

   private:
    void ShowState() const;

    RunSession& session_;
    ULONGLONG began_;
    std::string title_;
    kwin::StopScope scope_;
  };

  // A close of the window (WM_CLOSE, WM_QUERYENDSESSION, WM_ENDSESSION) that
  // comes while a handler runs: the answer to it, or nothing when no handler
  // runs and the window handles it as usual. WM_CLOSE during a run stops the
  // run, after asking first when the run may write to the handheld or is one
  // no activity names; the window closes once the handlers have ended. A
  // close that comes after one was accepted asks nothing. The session's end
  // stops nothing until it comes: WM_QUERYENDSESSION during a run that may
  // write has the system wait, with the running title as the reason, and
  // asks nothing; WM_ENDSESSION with TRUE then stops the run and closes the
  // window as WM_CLOSE does, with FALSE it leaves the run going.
  std::optional<LRESULT> CloseDuringHandler(UINT message, WPARAM wParam);

  // Whether a close was accepted: the window closes once the handlers have
  // ended.
  bool CloseAccepted() const { return closeAsked_; }

  // What the run of the outermost handler does; a run under a handler that
  // names none is taken to write to the handheld.
  Activity Current() const;

 private:
  // Gives the system the running title as the reason to wait, or takes it
  // back.
  void HoldSessionEnd(bool hold);

  Window window_;
  int handlers_ = 0;         // handlers running, nested ones included
  Activity activity_;        // the outermost one's
  bool closeAsked_ = false;  // close once the handlers have ended
  bool asking_ = false;      // asking whether to stop a run and close
  bool holding_ = false;     // the system was given a reason to wait
};

}  // namespace korvane
