#pragma once
// A grid in a hidden parent window of the test's own, driven through the
// grid's messages; the parent hands each notification the grid sends it to
// Notified, which records it in `events` as the test sees fit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kwin/grid.h"

namespace kwin::testing {

class GridHost : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGridClass();
    static bool registered = false;
    if (!registered) {
      WNDCLASSW parent{};
      parent.lpfnWndProc = ParentProc;
      parent.hInstance = GetModuleHandleW(nullptr);
      parent.lpszClassName = kParentClass;
      ASSERT_TRUE(RegisterClassW(&parent));
      registered = true;
    }
    parent_ = CreateWindowExW(0, kParentClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    SetWindowLongPtrW(parent_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    grid = CreateWindowExW(0, kGridClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, parent_,
                           reinterpret_cast<HMENU>(INT_PTR{kGridId}), GetModuleHandleW(nullptr),
                           nullptr);
    ASSERT_NE(grid, nullptr);
  }
  void TearDown() override {
    if (parent_) DestroyWindow(parent_);
  }

  // A notification of the grid, its header checked already.
  virtual void Notified(const NMHDR& header) = 0;

  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return SendMessageW(grid, message, wParam, lParam);
  }
  void SetText(int col, int row, const std::wstring& text) const {
    GridCell cell{col, row};
    Send(GRM_SETCELLTEXT, reinterpret_cast<WPARAM>(&cell), reinterpret_cast<LPARAM>(text.c_str()));
  }
  void AddBox(int col, int row, bool state) const {
    GridCell cell{col, row};
    Send(GRM_ADDCHECKBOX, reinterpret_cast<WPARAM>(&cell), state);
  }
  LRESULT Box(int col, int row) const {
    GridCell cell{col, row};
    return Send(GRM_GETCHECKBOX, reinterpret_cast<WPARAM>(&cell));
  }

  HWND grid = nullptr;
  // What the parent heard, one line per notification.
  std::vector<std::string> events;
  HWND parent_ = nullptr;

 private:
  static constexpr wchar_t kParentClass[] = L"GridHostParent";
  static constexpr int kGridId = 7;

  static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* test = reinterpret_cast<GridHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != WM_NOTIFY || !test) return DefWindowProcW(window, message, wParam, lParam);
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    EXPECT_EQ(header->hwndFrom, test->grid);
    EXPECT_EQ(header->idFrom, static_cast<UINT_PTR>(kGridId));
    test->Notified(*header);
    return 0;
  }
};

}  // namespace kwin::testing
