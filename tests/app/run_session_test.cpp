// The run session without a window: the title while a run goes on, what a
// close of the window asks and stops during a run, and the close once the
// handlers have ended.

#include "RunSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kwin/wait.h"

namespace korvane::testing {
namespace {

// What the session did to the window it was given.
struct WindowRecord {
  std::string title = "Korvane";
  std::vector<std::string> questions;
  bool answer = true;
  int closesPosted = 0;
  std::function<void()> whileAsking;
  std::vector<std::string> holds;  // the reasons given, "" when taken back

  RunSession::Window Window() {
    return {.handle = [] { return HWND{}; },
            .title = [this] { return title; },
            .setTitle = [this](const std::string& text) { title = text; },
            .confirm =
                [this](const std::string& question) {
                  questions.push_back(question);
                  if (whileAsking) whileAsking();
                  return answer;
                },
            .postClose = [this] { ++closesPosted; },
            .holdSessionEnd = [this](const std::string& reason) { holds.push_back(reason); }};
  }
};

TEST(RunSession, TheTitleNamesTheOutermostHandlersRunWhileItGoesOn) {
  WindowRecord window;
  RunSession session(window.Window());
  {
    RunSession::Handler outer(session, {TextId::ActivityReadDeviceInfo, false});
    RunSession::Handler inner(session, {TextId::ActivityWipe, true});
    RunSession::Running run(session);
    EXPECT_EQ(window.title, "Korvane - 正在运行：读取设备信息，已 0 秒（按 Esc 停止）");
    EXPECT_TRUE(kwin::StopScope::Active());
  }
  EXPECT_EQ(window.title, "Korvane");
  EXPECT_FALSE(kwin::StopScope::Active());
  // A handler that names no run is taken for a command that may write.
  RunSession::Handler unnamed(session);
  RunSession::Running run(session);
  EXPECT_EQ(window.title, "Korvane - 正在运行：命令，已 0 秒（按 Esc 停止）");
}

TEST(RunSession, ACloseDuringARunStopsItAskingFirstWhenItMayWrite) {
  struct Case {
    const char* label;
    Activity activity;
    UINT message;
    bool answer;
    const char* question;  // none when the close asks nothing
    LRESULT result;
    bool stopped;  // the run is asked to stop and the window closes after it
  };
  const Case cases[] = {
      {"a reading", {TextId::ActivityReadDeviceInfo, false}, WM_CLOSE, true, nullptr, 0, true},
      {"a write, stopped",
       {TextId::ActivityDeleteModules, true},
       WM_CLOSE,
       true,
       "正在运行“删除选定的模块”，停止并退出吗？",
       0,
       true},
      {"a write, kept going",
       {TextId::ActivityDeleteModules, true},
       WM_CLOSE,
       false,
       "正在运行“删除选定的模块”，停止并退出吗？",
       0,
       false},
      {"a run no activity names", {}, WM_CLOSE, true, "正在运行“命令”，停止并退出吗？", 0, true},
      {"a run no activity names, kept going",
       {},
       WM_CLOSE,
       false,
       "正在运行“命令”，停止并退出吗？",
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WindowRecord window;
    window.answer = c.answer;
    RunSession session(window.Window());
    std::optional<LRESULT> result;
    bool stopped = false;
    {
      RunSession::Handler handler(session, c.activity);
      RunSession::Running run(session);
      result = session.CloseDuringHandler(c.message, 0);
      stopped = kwin::StopScope::Requested();
      EXPECT_EQ(window.closesPosted, 0);  // not while the handler runs
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, c.result);
    EXPECT_EQ(stopped, c.stopped);
    EXPECT_EQ(window.closesPosted, c.stopped ? 1 : 0);
    EXPECT_EQ(window.questions,
              c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{});
  }
}

TEST(RunSession, WithoutARunACloseWaitsForTheHandlersOnly) {
  WindowRecord window;
  RunSession session(window.Window());
  EXPECT_EQ(session.CloseDuringHandler(WM_CLOSE, 0), std::nullopt);
  {
    RunSession::Handler outer(session, {TextId::ActivityWipe, true});
    {
      // A handler that shows a dialog: no run to stop, nothing to ask.
      RunSession::Handler inner(session);
      EXPECT_EQ(session.CloseDuringHandler(WM_CLOSE, 0), LRESULT{0});
    }
    EXPECT_EQ(window.closesPosted, 0);
  }
  EXPECT_EQ(window.closesPosted, 1);
  EXPECT_TRUE(window.questions.empty());
}

TEST(RunSession, ARunStartedAfterACloseWasAskedStopsAtOnce) {
  WindowRecord window;
  RunSession session(window.Window());
  RunSession::Handler handler(session, {TextId::ActivityReadModules, false});
  session.CloseDuringHandler(WM_CLOSE, 0);
  RunSession::Running run(session);
  EXPECT_TRUE(kwin::StopScope::Requested());
}

TEST(RunSession, ASecondCloseWhileTheQuestionIsOpenWaitsForItsAnswer) {
  WindowRecord window;
  RunSession session(window.Window());
  std::vector<LRESULT> second;
  window.whileAsking = [&] {
    second.push_back(*session.CloseDuringHandler(WM_CLOSE, 0));
    second.push_back(*session.CloseDuringHandler(WM_QUERYENDSESSION, 0));
  };
  RunSession::Handler handler(session, {TextId::ActivitySetClock, true});
  RunSession::Running run(session);
  EXPECT_EQ(session.CloseDuringHandler(WM_CLOSE, 0), LRESULT{0});
  EXPECT_EQ(second, (std::vector<LRESULT>{0, FALSE}));
  EXPECT_EQ(window.questions.size(), 1u);
  EXPECT_TRUE(kwin::StopScope::Requested());
}

// The session's end is asked first, and may be cancelled: only its end
// stops the run, and closes the window as a close does. A run that may
// write has the system wait, saying what runs; nothing ever asks.
TEST(RunSession, OnlyTheEndOfTheSessionStopsTheRunAndClosesTheWindow) {
  const std::string wipe = "Korvane - 正在运行：擦除机器，已 0 秒（按 Esc 停止）";
  const std::string read = "Korvane - 正在运行：截图，已 0 秒（按 Esc 停止）";
  struct Case {
    const char* label;
    Activity activity;
    LRESULT query;                   // the answer to WM_QUERYENDSESSION
    WPARAM ends;                     // WM_ENDSESSION's
    std::vector<std::string> holds;  // the reasons the system was given
  };
  const Case cases[] = {
      {"a write, the session ends", {TextId::ActivityWipe, true}, FALSE, TRUE, {wipe, ""}},
      {"a write, the end cancelled", {TextId::ActivityWipe, true}, FALSE, FALSE, {wipe, ""}},
      {"a reading, the session ends", {TextId::ActivityScreenshot, false}, TRUE, TRUE, {}},
      {"a reading, the end cancelled", {TextId::ActivityScreenshot, false}, TRUE, FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WindowRecord window;
    RunSession session(window.Window());
    bool stoppedAtQuery = false, stoppedAtEnd = false;
    {
      RunSession::Handler handler(session, c.activity);
      RunSession::Running run(session);
      EXPECT_EQ(session.CloseDuringHandler(WM_QUERYENDSESSION, 0), c.query);
      stoppedAtQuery = kwin::StopScope::Requested();
      EXPECT_EQ(session.CloseDuringHandler(WM_ENDSESSION, c.ends), LRESULT{0});
      stoppedAtEnd = kwin::StopScope::Requested();
    }
    EXPECT_FALSE(stoppedAtQuery);
    EXPECT_EQ(stoppedAtEnd, c.ends == TRUE);
    EXPECT_EQ(window.closesPosted, c.ends ? 1 : 0);
    EXPECT_EQ(window.holds, c.holds);
    EXPECT_TRUE(window.questions.empty());
  }
  // A reason not taken back by the session is taken back with its run.
  WindowRecord window;
  RunSession session(window.Window());
  {
    RunSession::Handler handler(session, {TextId::ActivityWipe, true});
    RunSession::Running run(session);
    EXPECT_EQ(session.CloseDuringHandler(WM_QUERYENDSESSION, 0), LRESULT{FALSE});
    EXPECT_EQ(session.CloseDuringHandler(WM_QUERYENDSESSION, 0), LRESULT{FALSE});
  }
  EXPECT_EQ(window.holds, (std::vector<std::string>{wipe, ""}));
  EXPECT_EQ(window.closesPosted, 0);
}

// Once a close was accepted and the run is stopping, nothing asks again:
// neither a second close nor the session's end, which may go on at once.
TEST(RunSession, AfterAnAcceptedCloseNothingAsksAgain) {
  const UINT seconds[] = {WM_CLOSE, WM_QUERYENDSESSION};
  for (UINT second : seconds) {
    SCOPED_TRACE(second);
    WindowRecord window;
    RunSession session(window.Window());
    {
      RunSession::Handler handler(session, {TextId::ActivityDeleteModules, true});
      RunSession::Running run(session);
      EXPECT_EQ(session.CloseDuringHandler(WM_CLOSE, 0), LRESULT{0});
      ASSERT_TRUE(kwin::StopScope::Requested());
      EXPECT_EQ(session.CloseDuringHandler(second, 0),
                second == WM_QUERYENDSESSION ? LRESULT{TRUE} : LRESULT{0});
    }
    EXPECT_EQ(window.questions.size(), 1u);
    EXPECT_TRUE(window.holds.empty());
    EXPECT_EQ(window.closesPosted, 1);
  }
}

}  // namespace
}  // namespace korvane::testing
