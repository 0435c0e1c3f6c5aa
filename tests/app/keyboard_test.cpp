// The program's windows by keyboard alone: the Tab order of every page,
// the status pane as one stop of it, Ctrl+Tab between the pages, Enter on
// a button, the access keys of the English captions, and the call viewer's
// keys.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AppFixture.h"
#include "Unit2.h"
#include "korvane/catalogue.h"
#include "korvane/text.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

class Keyboard : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form->UsbHubNames = [] { return std::vector<std::string>{}; };
    form->Show(SW_SHOW);
    SetFocus(form->PageControl1.Handle);
    Pump();
  }

  // Presses a key on the focused control, with Ctrl and Shift held as
  // asked, and lets the messages run through the program's own loop step.
  void Press(WORD key, bool ctrl = false, bool shift = false) {
    BYTE saved[256] = {};
    GetKeyboardState(saved);
    BYTE held[256];
    std::memcpy(held, saved, sizeof held);
    held[VK_CONTROL] = held[VK_LCONTROL] = ctrl ? 0x80 : 0;
    held[VK_SHIFT] = held[VK_LSHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(held);
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
    Pump();
    SetKeyboardState(saved);
  }

  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (form->IsDialogKey(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  // The name of a control of the window, for readable failures.
  std::string Name(HWND window) const {
    for (const TForm1::ControlEntry& control : form->ControlMap())
      if (control.window == window) return control.name;
    return window ? "another window" : "no window";
  }

  std::string Focused() const { return Name(GetFocus()); }

  // Presses Alt and the key, as the keyboard does: the key goes down with
  // Alt held and becomes a system character.
  void PressAlt(char key) {
    BYTE saved[256] = {};
    GetKeyboardState(saved);
    BYTE held[256];
    std::memcpy(held, saved, sizeof held);
    held[VK_MENU] = held[VK_LMENU] = 0x80;
    SetKeyboardState(held);
    HWND focus = GetFocus();
    const UINT scan = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
    const LPARAM down = 1 | static_cast<LPARAM>(scan) << 16 | LPARAM{1} << 29;
    PostMessageW(focus, WM_SYSKEYDOWN, static_cast<WPARAM>(key), down);
    PostMessageW(focus, WM_SYSKEYUP, static_cast<WPARAM>(key), down | LPARAM{3} << 30);
    Pump();
    SetKeyboardState(saved);
  }

  std::string PaneText() const { return form->RichEdit1.Text(); }
};
INSTANTIATE_TEST_SUITE_P(AppFolder, Keyboard, ::testing::Values("korvane"));

TEST_P(Keyboard, TabWalksEachPageInLayoutOrderThenThePaneAndTheTabStrip) {
  // Each page's controls that take the focus, in the order of the layout
  // table.
  const std::vector<TForm1::ControlEntry> map = form->ControlMap();
  std::vector<std::vector<std::string>> pages;
  for (const TForm1::ControlEntry& page : map) {
    if (page.kind != "tab sheet") continue;
    pages.emplace_back();
    for (const TForm1::ControlEntry& control : map)
      if (control.tab == page.caption && (control.kind == "button" || control.kind == "check box" ||
                                          control.kind == "edit" || control.kind == "grid"))
        pages.back().push_back(control.name);
  }
  ASSERT_EQ(pages.size(), 6u);
  EXPECT_TRUE(pages[5].empty());  // the about page
  for (size_t page = 0; page < pages.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    SendMessageW(form->PageControl1.Handle, TCM_SETCURSEL, page, 0);
    NMHDR change{form->PageControl1.Handle, 0, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(form->Handle, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
    SetFocus(form->PageControl1.Handle);
    std::vector<std::string> order = pages[page];
    order.push_back("RichEdit1");
    order.push_back("PageControl1");

    std::vector<std::string> forward;
    for (size_t i = 0; i < order.size(); ++i) {
      Press(VK_TAB);
      forward.push_back(Focused());
    }
    EXPECT_EQ(forward, order);

    std::vector<std::string> backward;
    for (size_t i = 0; i < order.size(); ++i) {
      Press(VK_TAB, false, true);
      backward.push_back(Focused());
    }
    std::vector<std::string> reversed(order.rbegin() + 1, order.rend());
    reversed.push_back("PageControl1");
    EXPECT_EQ(backward, reversed);
    EXPECT_EQ(form->PageControl1.ActivePage(), static_cast<int>(page));
  }
}

TEST_P(Keyboard, ThePaneKeepsItsTextWhateverKeyMovesTheFocus) {
  form->RichEdit1.AppendLine("d:");
  form->RichEdit1.AppendLine("cd  d:\\saved");
  const std::string text = PaneText();
  auto selected = [this] {
    CHARRANGE range{};
    SendMessageW(form->RichEdit1.Handle, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return range.cpMax - range.cpMin;
  };

  // From the tab strip backwards into the pane, then on and back.
  Press(VK_TAB, false, true);
  ASSERT_EQ(Focused(), "RichEdit1");
  EXPECT_EQ(selected(), 0) << "the whole text was selected by the focus";
  Press(VK_TAB);
  EXPECT_EQ(Focused(), "PageControl1");
  Press(VK_TAB, false, true);
  ASSERT_EQ(Focused(), "RichEdit1");
  Press(VK_TAB, false, true);
  EXPECT_EQ(Focused(), "Button11");
  EXPECT_EQ(PaneText(), text);

  // Ctrl+Tab in the pane switches the page and leaves the focus there.
  Press(VK_TAB);
  ASSERT_EQ(Focused(), "RichEdit1");
  Press(VK_TAB, true);
  EXPECT_EQ(form->PageControl1.ActivePage(), 1);
  Press(VK_TAB, true, true);
  EXPECT_EQ(form->PageControl1.ActivePage(), 0);
  EXPECT_EQ(Focused(), "RichEdit1");
  EXPECT_EQ(PaneText(), text);

  // A tab character that reaches the pane by another way is not typed.
  PostMessageW(form->RichEdit1.Handle, WM_CHAR, L'\t', 1);
  Pump();
  EXPECT_EQ(PaneText(), text);
  // Enter still breaks a line of a script being composed.
  Press(VK_RETURN);
  Pump();
  EXPECT_NE(PaneText(), text);
}

TEST_P(Keyboard, CtrlTabCyclesTheSixPagesFromAnywhere) {
  Press(VK_TAB);
  ASSERT_EQ(Focused(), "advstringgrid1");
  std::vector<int> forward;
  for (int i = 0; i < 6; ++i) {
    Press(VK_TAB, true);
    forward.push_back(form->PageControl1.ActivePage());
  }
  EXPECT_EQ(forward, (std::vector<int>{1, 2, 3, 4, 5, 0}));
  // The grid went out of sight with its page: the focus went to the strip.
  EXPECT_EQ(Focused(), "PageControl1");
  std::vector<int> backward;
  for (int i = 0; i < 6; ++i) {
    Press(VK_TAB, true, true);
    backward.push_back(form->PageControl1.ActivePage());
  }
  EXPECT_EQ(backward, (std::vector<int>{5, 4, 3, 2, 1, 0}));
  EXPECT_TRUE(IsWindowVisible(form->TabSheet1.Handle));
  EXPECT_FALSE(IsWindowVisible(form->TabSheet5.Handle));
}

TEST_P(Keyboard, EnterPressesTheFocusedButtonOnly) {
  int shown = 0;
  form->OpenDialog3.Show = [&](HWND, const std::string&) -> std::optional<std::string> {
    ++shown;
    return std::nullopt;
  };
  Press(VK_TAB, true);
  ASSERT_EQ(form->PageControl1.ActivePage(), 1);
  auto type = [](const TControl& button) { return GetWindowLongW(button.Handle, GWL_STYLE) & 0xF; };
  SetFocus(form->Button16.Handle);
  // The focused button shows that it is the one Enter presses.
  EXPECT_EQ(type(form->Button16), BS_DEFPUSHBUTTON);
  Press(VK_RETURN);
  EXPECT_EQ(shown, 1);
  // Enter on a check box or in a field presses nothing.
  SetFocus(form->CheckBox1.Handle);
  EXPECT_EQ(type(form->Button16), BS_PUSHBUTTON);
  Press(VK_RETURN);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(asked.empty());
}

// The buttons and check boxes whose clicks a page saw, in order: the pages
// keep them to themselves, so that no handler runs.
std::vector<HWND> clicked;
WNDPROC pageProc = nullptr;
LRESULT CALLBACK RecordingPage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    clicked.push_back(reinterpret_cast<HWND>(lParam));
    return 0;
  }
  return CallWindowProcW(pageProc, window, message, wParam, lParam);
}

// In English, each caption that takes the focus (a tab, a button, a check
// box) and each label that names a field marks an access key that no other
// caption of its page and no tab has; "..." has no letter to mark. Alt and
// the key reach the control: a tab shows its page, a button or a check box
// is pressed, a label's field takes the focus.
TEST_P(Keyboard, EnglishCaptionsHaveAccessKeysThatAltReaches) {
  struct ChineseAfter {
    ~ChineseAfter() { SetLanguage(Language::Chinese); }
  } chineseAfter;
  SetLanguage(Language::English);
  form = std::make_unique<TForm1>(app);
  form->UsbHubNames = [] { return std::vector<std::string>{}; };
  form->Ask = [this](const std::string& text, const std::string& caption, UINT flags) {
    asked.push_back({text, caption, flags});
    return IDCANCEL;
  };
  form->Create();
  form->Show(SW_SHOW);
  const HWND pages[] = {form->TabSheet1.Handle, form->TabSheet2.Handle, form->TabSheet3.Handle,
                        form->TabSheet6.Handle, form->TabSheet4.Handle, form->TabSheet5.Handle};
  for (HWND page : pages)
    pageProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingPage)));
  auto text = [](HWND window) {
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 256);
    return kwin::Narrow(caption);
  };

  std::vector<char32_t> tabKeys;
  for (int tab = 0; tab < 6; ++tab) {
    std::string caption = kwin::Narrow(TabCaption(form->PageControl1.Handle, tab));
    SCOPED_TRACE(caption);
    tabKeys.push_back(AccessKey(caption));
    ASSERT_NE(tabKeys.back(), 0u);
    SetFocus(form->Button7.Handle);
    PressAlt(static_cast<char>(tabKeys.back()));
    EXPECT_EQ(form->PageControl1.ActivePage(), tab);
    EXPECT_EQ(Focused(), "PageControl1");
  }

  int reached = 0;
  for (int tab = 0; tab < 6; ++tab) {
    SCOPED_TRACE("page " + std::to_string(tab + 1));
    SetFocus(form->PageControl1.Handle);
    PressAlt(static_cast<char>(tabKeys[static_cast<size_t>(tab)]));
    ASSERT_EQ(form->PageControl1.ActivePage(), tab);
    std::vector<char32_t> keys = tabKeys;
    for (HWND control = GetWindow(pages[tab], GW_CHILD); control;
         control = GetWindow(control, GW_HWNDNEXT)) {
      wchar_t kind[16] = {};
      GetClassNameW(control, kind, 16);
      auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
      bool button = lstrcmpiW(kind, L"Button") == 0 && (style & BS_TYPEMASK) != BS_GROUPBOX;
      bool field = lstrcmpiW(kind, L"Static") == 0 && (style & SS_NOPREFIX) == 0 &&
                   (style & SS_TYPEMASK) == SS_LEFT;
      if (!button && !field) continue;
      std::string caption = text(control);
      SCOPED_TRACE(caption);
      char32_t key = AccessKey(caption);
      if (caption == "...") {
        EXPECT_EQ(key, 0u);
        continue;
      }
      ASSERT_NE(key, 0u);
      EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0);
      keys.push_back(key);
      clicked.clear();
      SetFocus(form->PageControl1.Handle);
      PressAlt(static_cast<char>(key));
      if (button) {
        EXPECT_EQ(clicked, std::vector<HWND>{control});
      } else {
        // The field beside the label.
        EXPECT_EQ(GetFocus(), GetWindow(control, GW_HWNDNEXT));
      }
      ++reached;
    }
  }
  // The buttons, check boxes and field labels of the six pages: 6, 11, 1,
  // 10 and 8.
  EXPECT_EQ(reached, 36);
  EXPECT_TRUE(asked.empty());
  for (HWND page : pages)
    SetWindowLongPtrW(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pageProc));
}

TEST_P(Keyboard, TheViewerTakesTabAndEnterOnItsButtonOnly) {
  Form2 = std::make_unique<TForm2>(form->ViewerOwner()).release();
  Form2->Show();
  SetFocus(Form2->AdvStringGrid1.Handle);
  Pump();
  Press(VK_TAB);
  EXPECT_EQ(GetFocus(), Form2->Button1.Handle);
  Press(VK_TAB);
  ASSERT_EQ(GetFocus(), Form2->AdvStringGrid1.Handle);
  // Enter in the grid loads nothing.
  Press(VK_RETURN);
  EXPECT_TRUE(asked.empty());
  // Enter on "查看" loads the table, which here is missing: the error box.
  Press(VK_TAB, false, true);
  ASSERT_EQ(GetFocus(), Form2->Button1.Handle);
  Press(VK_RETURN);
  EXPECT_EQ(asked.size(), 1u);
}

TEST_P(Keyboard, EscapeClosesTheViewerFromEachOfItsControls) {
  for (bool onGrid : {true, false}) {
    SCOPED_TRACE(onGrid ? "from the grid" : "from 查看");
    Form2 = std::make_unique<TForm2>(form->ViewerOwner()).release();
    Form2->Show();
    SetFocus(onGrid ? Form2->AdvStringGrid1.Handle : Form2->Button1.Handle);
    Pump();
    Press(VK_ESCAPE);
    EXPECT_EQ(Form2, nullptr);
    delete Form2;
    Form2 = nullptr;
  }
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace korvane::testing
