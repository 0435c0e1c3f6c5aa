// Clicks and key presses made while a handler waits for an outside program
// are dropped, not taken once the handler has ended.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Files.h"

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
  };
  const Case cases[] = {
      {"captured run", &TForm1::Button12, &TForm1::Button12Click},
      {"run and wait", &TForm1::Button7, &TForm1::Button7Click},
      {"script", &TForm1::Button3, &TForm1::Button3Click},
  };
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
    EXPECT_EQ(Runs().size(), 2u);

    DeleteFileQuietly(app + "zemblor.record");
    PostClick(button);
    PostSpace(button);
    form->Dispatch(c.handler);
    Pump();
    EXPECT_EQ(Runs().size(), 1u);
  }
}

}  // namespace
}  // namespace korvane::testing
