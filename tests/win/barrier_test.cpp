// What a window procedure lets through is reported once and answered by the
// default procedure: a procedure's own, and the grid's, where an allocation
// fails.

#include "kwin/barrier.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "korvane/error.h"
#include "kwin/grid.h"

namespace {

// Allocations of the test's program, made to fail on request: the grid
// allocates on many of its paths.
int allocationsBeforeFailure = -1;

}  // namespace

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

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
// is the length of the window's text.
std::function<void()> thrower;

LRESULT CALLBACK ThrowingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Barrier(
      [&] {
        if (message != WM_GETTEXTLENGTH) return DefWindowProcW(window, message, wParam, lParam);
        if (thrower) thrower();
        return LRESULT{-1};
      },
      [&] { return DefWindowProcW(window, message, wParam, lParam); });
}

TEST_F(Barriers, AnExceptionIsReportedOnceAndTheDefaultProcedureAnswers) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ThrowingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"KorvaneBarrierTest";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"12345", WS_OVERLAPPEDWINDOW, 0, 0,
                                100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  auto length = [&] { return SendMessageW(window, WM_GETTEXTLENGTH, 0, 0); };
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
