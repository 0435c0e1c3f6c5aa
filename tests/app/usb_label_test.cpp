// The USB label: the hub names WMI lists, asked once a second off the
// window's thread, and how questions that fail are reported.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "korvane/error.h"
#include "kwin/handle.h"

namespace korvane::testing {
namespace {

const UINT_PTR kTimer1 = 1;  // the id of the main window's timer
// How long a wait for what should come at once may take before the test
// calls it missing: long, so that only a fault reaches it.
const DWORD kLongWait = 60000;

// The window as created, its timer running.
class UsbTimer : public AppFixture {
 protected:
  void TearDown() override {
    // No query of a test outlives what it uses.
    EXPECT_TRUE(Pump([&] { return !form || !form->UsbQuestionOpen(); }));
    AppFixture::TearDown();
  }

  void Tick() const { SendMessageW(form->Handle, WM_TIMER, kTimer1, 0); }
  // A tick, and the thread's messages until its answer has been shown.
  void TickAndAwaitAnswer() const {
    Tick();
    EXPECT_TRUE(Pump([&] { return !form->UsbQuestionOpen(); })) << "no answer came";
  }

  // Runs the thread's message loop until done(); false when it never was.
  template <typename Done>
  static bool Pump(Done done) {
    ULONGLONG end = GetTickCount64() + kLongWait;
    while (!done()) {
      if (GetTickCount64() >= end) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    return true;
  }
};

// Only the ticks a test makes run.
class UsbLabel : public UsbTimer {
 protected:
  void SetUp() override {
    UsbTimer::SetUp();
    KillTimer(form->Handle, kTimer1);
  }
};

INSTANTIATE_TEST_SUITE_P(AppFolder, UsbTimer, ::testing::Values("korvane"));
INSTANTIATE_TEST_SUITE_P(AppFolder, UsbLabel, ::testing::Values("korvane"));

TEST_P(UsbLabel, WmiIsAskedWithoutErrorAndTheLabelShowsTheLastHub) {
  EXPECT_EQ(form->Label1.Text(), "");  // empty at start
  std::vector<std::string> names;
  ASSERT_NO_THROW(names = TForm1::QueryUsbHubNames());
  form->Label1.SetText("之前");
  TickAndAwaitAnswer();
  EXPECT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_EQ(form->Label1.Text(), names.empty() ? "之前" : names.back());
}

TEST_P(UsbLabel, LabelEndsWithTheLastNameListedAndKeepsItWhenNoneIs) {
  struct Case {
    std::vector<std::string> names;
    const char* shown;  // the label held "之前" before the tick
  };
  const Case cases[] = {
      {{"USB Root Hub", "通用 USB 集线器", "Generic USB Hub"}, "Generic USB Hub"},
      {{"USB Root Hub"}, "USB Root Hub"},
      {{"A", ""}, ""},
      {{}, "之前"},
  };
  int calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    form->UsbHubNames = [&] {
      ++calls;
      return c.names;
    };
    form->Label1.SetText("之前");
    calls = 0;
    TickAndAwaitAnswer();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(form->Label1.Text(), c.shown);
  }
  EXPECT_TRUE(asked.empty());
}

TEST_P(UsbLabel, FailingTicksShowTheirErrorOnceUntilOneSucceeds) {
  // Each tick in turn: fails (true) or lists one hub; the boxes shown so far.
  struct Step {
    bool fails;
    size_t boxes;
  };
  const Step steps[] = {{true, 1}, {true, 1},  {true, 1},  {false, 1}, {true, 2},
                        {true, 2}, {false, 2}, {false, 2}, {true, 3}};
  bool failing = false;
  form->UsbHubNames = [&]() -> std::vector<std::string> {
    if (failing) throw Error("WMI refused the query");
    return {"USB Root Hub"};
  };
  form->Label1.SetText("之前");
  std::string shown = "之前";
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    failing = steps[i].fails;
    TickAndAwaitAnswer();
    if (!failing) shown = "USB Root Hub";
    EXPECT_EQ(form->Label1.Text(), shown);
    EXPECT_EQ(asked.size(), steps[i].boxes);
  }
  for (const AskedBox& box : asked) {
    EXPECT_EQ(box.text, "WMI refused the query.");
    EXPECT_EQ(box.caption, form->Title());
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  }
}

TEST_P(UsbLabel, TickWhileTheErrorBoxIsOpenDoesNothing) {
  int calls = 0;
  form->UsbHubNames = [&]() -> std::vector<std::string> {
    ++calls;
    throw Error("WMI refused the query");
  };
  // The box keeps the message loop running, so ticks arrive while it shows.
  form->Ask = [&](const std::string& text, const std::string& caption, UINT flags) {
    asked.push_back({text, caption, flags});
    Tick();
    Tick();
    return IDOK;
  };
  TickAndAwaitAnswer();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(asked.size(), 1u);
  TickAndAwaitAnswer();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(asked.size(), 1u);
}

// A question that hangs neither holds the window's thread nor keeps the
// window from going; its answer, when it comes at last, goes nowhere. The
// query gives up after a long wait, so that a window that waits for it is
// seen as one, rather than hanging the test.
TEST_P(UsbLabel, AHungQuestionDelaysNeitherTheWindowNorItsEnd) {
  kwin::Handle entered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  kwin::Handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  kwin::Handle ended(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<bool> releasedInTime{false};
  std::atomic<int> calls{0};
  // The query holds what it needs, not the test's frame.
  HANDLE enteredEvent = entered.get(), releaseEvent = release.get(), endedEvent = ended.get();
  form->UsbHubNames = [=, &releasedInTime, &calls]() -> std::vector<std::string> {
    ++calls;
    SetEvent(enteredEvent);
    releasedInTime = WaitForSingleObject(releaseEvent, kLongWait) == WAIT_OBJECT_0;
    SetEvent(endedEvent);
    return {"迟到的集线器"};
  };
  form->Label1.SetText("之前");
  Tick();
  ASSERT_EQ(WaitForSingleObject(entered.get(), kLongWait), WAIT_OBJECT_0);
  // The window goes on: its ticks ask nothing more while the question is
  // open, and the label keeps what it showed.
  Tick();
  EXPECT_TRUE(form->UsbQuestionOpen());
  EXPECT_EQ(form->Label1.Text(), "之前");
  HWND window = form->Handle;
  form.reset();
  EXPECT_FALSE(IsWindow(window));
  SetEvent(release.get());
  ASSERT_EQ(WaitForSingleObject(ended.get(), kLongWait), WAIT_OBJECT_0);
  EXPECT_TRUE(releasedInTime) << "the window waited for the query";
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(asked.empty());
}

TEST_P(UsbTimer, AsksAgainAndAgainAndShowsOneFailureOnce) {
  std::atomic<int> calls{0};
  form->UsbHubNames = [&]() -> std::vector<std::string> {
    ++calls;
    throw Error("WMI refused the query");
  };
  EXPECT_TRUE(Pump([&] { return calls >= 3; }));
  KillTimer(form->Handle, kTimer1);
  EXPECT_EQ(asked.size(), 1u);
}

}  // namespace
}  // namespace korvane::testing
