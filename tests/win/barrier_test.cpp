// What a window procedure or callback lets through is reported once, on its
// own thread, and answered as its message wants: the default procedure's
// answer for most, a window not made, a close refused; a procedure's own,
// and the grid's, where an allocation fails.

#include "kwin/barrier.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "failing_allocations.h"
#include "korvane/error.h"
#include "kwin/grid.h"

namespace kwin {
namespace {

class Barriers : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBarrierReport([this](const std::string& text) {
      reports.push_back(text);
      if (whileReporting) std::exchange(whileReporting, {})();
    });
  }
  void TearDown() override { SetBarrierReport({}); }

  std::vector<std::string> reports;
  // What comes while the next report shows, as in its box's message loop.
  std::function<void()> whileReporting;
};

// What the test's window throws on WM_GETTEXTLENGTH, whose default answer
// is the length of the window's text, and on the message `throwOn`.
std::function<void()> thrower;
UINT throwOn = WM_GETTEXTLENGTH;
// The windows of the test's class that got WM_NCDESTROY.
int destroyed = 0;

LRESULT CALLBACK ThrowingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Barrier(
      message,
      [&] {
        if (message == WM_NCDESTROY) ++destroyed;
        if (message != throwOn || !thrower) return DefWindowProcW(window, message, wParam, lParam);
        thrower();
        return LRESULT{-1};
      },
      [&] { return DefWindowProcW(window, message, wParam, lParam); });
}

const wchar_t kThrowingClass[] = L"KorvaneBarrierTest";

HWND MakeThrowingWindow() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ThrowingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kThrowingClass;
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, kThrowingClass, L"12345", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                         nullptr, windowClass.hInstance, nullptr);
}

TEST_F(Barriers, AnExceptionIsReportedOnceAndTheDefaultProcedureAnswers) {
  throwOn = WM_GETTEXTLENGTH;
  HWND window = MakeThrowingWindow();
  ASSERT_NE(window, nullptr);
  auto length = [&] { return SendMessageW(window, WM_GETTEXTLENGTH, 0, 0); };
  thrower = [] {};
  EXPECT_EQ(length(), -1);  // the body answers while it throws nothing

  thrower = [] { throw korvane::Error("第一个错误"); };
  // While its report shows (the box's message loop), neither the same
  // failure nor another one is reported over it: no box opens on top of
  // the box. Right after it, the same failure is not reported again.
  whileReporting = [&] {
    EXPECT_EQ(length(), 5);
    thrower = [] { throw korvane::Error("第二个错误"); };
    EXPECT_EQ(length(), 5);
    thrower = [] { throw korvane::Error("第一个错误"); };
  };
  EXPECT_EQ(length(), 5);
  EXPECT_EQ(length(), 5);
  EXPECT_EQ(reports, std::vector<std::string>{"第一个错误"});

  thrower = [] { throw 42; };
  EXPECT_EQ(length(), 5);
  thrower = [] { throw std::bad_alloc(); };
  EXPECT_EQ(length(), 5);
  EXPECT_EQ(reports, (std::vector<std::string>{"第一个错误", "未知的错误", "std::bad_alloc"}));
  thrower = {};
  DestroyWindow(window);
}

// A window whose making throws is not made: its creator learns why, and
// nothing is reported; without a creator that watches, it is reported. A
// close that throws leaves the window open.
TEST_F(Barriers, AThrowWhileTheWindowIsMadeFailsItAndOneOnCloseKeepsItOpen) {
  for (UINT message : {UINT{WM_NCCREATE}, UINT{WM_CREATE}}) {
    SCOPED_TRACE(message);
    const std::string text = "不能建立 " + std::to_string(message);
    thrower = [&] { throw korvane::Error(text); };
    throwOn = message;
    reports.clear();
    destroyed = 0;
    std::string failure = "none";
    {
      CreationWatch watch;
      EXPECT_EQ(MakeThrowingWindow(), nullptr);
      try {
        watch.Rethrow();
      } catch (const korvane::Error& error) {
        failure = error.what();
      }
    }
    EXPECT_EQ(failure, text);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(destroyed, 1);  // what was made of it is gone
    EXPECT_EQ(MakeThrowingWindow(), nullptr);
    EXPECT_EQ(reports, std::vector<std::string>{text});
  }

  throwOn = WM_CLOSE;
  reports.clear();
  HWND window = MakeThrowingWindow();
  ASSERT_NE(window, nullptr);
  thrower = [] { throw korvane::Error("不能关闭"); };
  EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(reports, std::vector<std::string>{"不能关闭"});
  thrower = {};
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
}

// Each thread reports what reaches its barriers through its own report: a
// report that shows on one thread holds none back on another, and a thread
// without a report hands its failures to no other.
TEST_F(Barriers, EachThreadReportsItsOwnFailures) {
  auto fail = [](const char* text) {
    return CallbackBarrier([&]() -> int { throw korvane::Error(text); }, -1);
  };
  HANDLE showing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::string otherReports;
  int silentAnswer = 0;
  std::thread other([&] {
    silentAnswer = fail("没有报告的线程");
    SetBarrierReport([&](const std::string& text) {
      otherReports += text + "\n";
      SetEvent(showing);
      WaitForSingleObject(shown, 10000);  // the box stays open meanwhile
    });
    fail("另一个线程");
    SetBarrierReport({});
  });
  ASSERT_EQ(WaitForSingleObject(showing, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(fail("这个线程"), -1);
  SetEvent(shown);
  other.join();
  CloseHandle(showing);
  CloseHandle(shown);
  EXPECT_EQ(silentAnswer, -1);
  EXPECT_EQ(reports, std::vector<std::string>{"这个线程"});
  EXPECT_EQ(otherReports, "另一个线程\n");
}

TEST_F(Barriers, AGridWhoseAllocationFailsAnswersAsTheDefaultAndGoesOn) {
  RegisterGridClass();
  HWND grid = CreateWindowExW(0, kGridClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(grid, nullptr);
  SendMessageW(grid, GRM_SETCOLCOUNT, 2, 0);
  SendMessageW(grid, GRM_SETROWCOUNT, 2, 0);
  GridCell cell{1, 1};
  const std::wstring text = L"a text longer than a string holds without allocating";
  auto set = [&] {
    return SendMessageW(grid, GRM_SETCELLTEXT, reinterpret_cast<WPARAM>(&cell),
                        reinterpret_cast<LPARAM>(text.c_str()));
  };
  allocationsBeforeFailure = 0;
  EXPECT_EQ(set(), 0);
  EXPECT_EQ(allocationsBeforeFailure, -1);  // the failure came
  EXPECT_EQ(reports, std::vector<std::string>{std::bad_alloc().what()});
  EXPECT_EQ(set(), TRUE);
  wchar_t read[128] = {};
  GridText request{cell, read, 128};
  SendMessageW(grid, GRM_GETCELLTEXT, 0, reinterpret_cast<LPARAM>(&request));
  EXPECT_EQ(std::wstring(read), text);
  DestroyWindow(grid);
}

}  // namespace
}  // namespace kwin
