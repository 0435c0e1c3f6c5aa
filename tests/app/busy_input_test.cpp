// Clicks and key presses made while a handler waits for an outside program
// are dropped, not taken once the handler has ended; their releases are
// not, so that the control that saw a press also sees its release.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "AppFixture.h"
#include "Files.h"
#include "kwin/grid.h"

namespace korvane::testing {
namespace {

class BusyInput : public AppFixture {
 protected:
  // The message loop, until nothing is left.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // A click on the button, as the mouse posts it.
  static void PostClick(HWND button) {
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  }
  // The message loop for a while: real input comes in on its own time.
  static void PumpFor(DWORD ms) {
    ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
      Pump();
      Sleep(10);
    }
  }
  // A click as the mouse makes it, at a point of the window, Shift held or
  // not: real input, so that the release is still on its way while the
  // handler that the press started waits.
  static void RealClick(HWND window, POINT at, bool shift = false) {
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    std::vector<INPUT> inputs;
    auto key = [&](DWORD flags) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = VK_SHIFT;
      input.ki.dwFlags = flags;
      inputs.push_back(input);
    };
    auto button = [&](DWORD flags) {
      INPUT input{};
      input.type = INPUT_MOUSE;
      input.mi.dwFlags = flags;
      inputs.push_back(input);
    };
    if (shift) key(0);
    button(MOUSEEVENTF_LEFTDOWN);
    button(MOUSEEVENTF_LEFTUP);
    if (shift) key(KEYEVENTF_KEYUP);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    PumpFor(1500);
  }
  POINT CellCentre(int col, int row) const {
    kwin::GridCell cell{col, row};
    RECT r{};
    SendMessageW(form->advstringgrid1.Handle, kwin::GRM_GETCELLRECT,
                 reinterpret_cast<WPARAM>(&cell), reinterpret_cast<LPARAM>(&r));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Space on the button, as the keyboard posts it.
  static void PostSpace(HWND button) {
    PostMessageW(button, WM_KEYDOWN, VK_SPACE, 0x00390001);
    PostMessageW(button, WM_KEYUP, VK_SPACE, 0xC0390001);
  }
};

INSTANTIATE_TEST_SUITE_P(AppFolder, BusyInput, ::testing::Values("korvane"));

TEST_P(BusyInput, InputQueuedDuringARunIsDropped) {
  struct Case {
    const char* label;
    TButton TForm1::*button;
    void (TForm1::*handler)();
    const char* command;  // the words of the button's own runs
  };
  const Case cases[] = {
      {"captured run", &TForm1::Button12, &TForm1::Button12Click, " -u deviceinfo"},
      {"run and wait", &TForm1::Button7, &TForm1::Button7Click, " -u dir"},
      {"script", &TForm1::Button3, &TForm1::Button3Click, " -u wipe"},
  };
  // The list read again after the wipe: not counted.
  SetListing("h\r\nh\r\n-\r\n0 modules; 1 bytes\r\n");
  ShowWindow(form->Handle, SW_SHOW);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HWND button = (form.get()->*c.button).Handle;
    // Outside a run the same messages are taken: a click and a key press,
    // two runs.
    DeleteFileQuietly(app + "zemblor.record");
    PostClick(button);
    Pump();
    PostSpace(button);
    Pump();
    auto runsOfTheButton = [&] {
      std::vector<Run> runs = Runs();
      return std::count_if(runs.begin(), runs.end(), [&](const Run& run) {
        return run.commandLine.find(c.command) != std::string::npos;
      });
    };
    EXPECT_EQ(runsOfTheButton(), 2);

    DeleteFileQuietly(app + "zemblor.record");
    PostClick(button);
    PostSpace(button);
    form->Dispatch(c.handler);
    Pump();
    EXPECT_EQ(runsOfTheButton(), 1);
  }
}

TEST_P(BusyInput, ClicksOnModuleNamesEndRangesAndLeaveTheMouseFree) {
  ShowWindow(form->Handle, SW_SHOW);
  SetForegroundWindow(form->Handle);
  TAdvStringGrid& grid = form->advstringgrid1;
  grid.SetRowCount(5);
  for (int row = 1; row <= 4; ++row) {
    grid.SetCell(1, row, "m" + std::to_string(row));
    grid.AddCheckBox(0, row, row == 1);
  }
  grid.SetFixedCols(0);
  PumpFor(200);
  // Each click on a name shows its details: the tool runs while the
  // button goes up.
  SetError("", 300);
  RealClick(grid.Handle, CellCentre(1, 1), true);  // the range's start
  RealClick(grid.Handle, CellCentre(1, 3), true);  // its end
  EXPECT_EQ(Runs().size(), 2u);
  std::vector<bool> checked;
  for (int row = 1; row <= 4; ++row)
    checked.push_back(grid.GetCheckBoxState(0, row).value_or(false));
  EXPECT_EQ(checked, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(GetCapture(), nullptr);

  // The next click, on a tab, is the tab's.
  RECT tab{};
  SendMessageW(form->PageControl1.Handle, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
  RealClick(form->PageControl1.Handle, {(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
  EXPECT_EQ(form->PageControl1.ActivePage(), 1);
}

}  // namespace
}  // namespace korvane::testing
