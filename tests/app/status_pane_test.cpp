// The status pane's files: rich text, plain text in the ANSI code page, and
// the errors of files that cannot be opened or created.

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "AppFixture.h"
#include "korvane/command_line.h"
#include "korvane/pane_lines.h"
#include "korvane/text.h"
#include "import_slot.h"
#include "korvane/error.h"
#include "kwin/handle.h"
#include "kwin/text.h"
#include "system_text.h"

// The import slots through which the program's calls to DefSubclassProc and CreateThread go;
// ReplaceImport swaps an entry so a test below can plant a failure or a stuck thread, and the test
// puts the real function back when it is done.
extern "C" decltype(&DefSubclassProc) __imp_DefSubclassProc;
extern "C" decltype(&CreateThread) __imp_CreateThread;

namespace korvane::testing {
namespace {

using systemtext::Local;

// Runs the pane tests in an app folder whose name holds Chinese characters, so paths in errors and
// notes must survive the code page.
class StatusPane : public AppFixture {
 protected:
  // What the pane's control is and holds, apart from its text, by name.
  using Setup = std::map<std::string, std::string>;

  // Reads the properties of a pane window or control that a renewal must keep, so that two
  // readings compare equal only when every named property matches.
  static Setup SetupOf(HWND control) {
    RECT place{};
    GetWindowRect(control, &place);
    // The control has no message that only reads its background, so setting one returns the old
    // colour; the next line puts that colour straight back, so reading leaves the control as it
    // was.
    auto background = static_cast<COLORREF>(SendMessageW(control, EM_SETBKGNDCOLOR, 0, 0));
    SendMessageW(control, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(background));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    // SCF_DEFAULT reads the default character format, the one new text gets, rather than the
    // format of the selection.
    SendMessageW(control, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    auto number = [](auto value) { return std::to_string(static_cast<long long>(value)); };
    auto window = [](HWND w) { return std::to_string(reinterpret_cast<INT_PTR>(w)); };
    // A std::map compares by every key and value, so the EXPECT_EQ of two Setups names the first
    // property that differs.
    return {
        {"style", number(GetWindowLongPtrW(control, GWL_STYLE))},
        {"extended style", number(GetWindowLongPtrW(control, GWL_EXSTYLE))},
        {"id", number(GetDlgCtrlID(control))},
        {"parent", window(GetParent(control))},
        {"window before", window(GetWindow(control, GW_HWNDPREV))},
        {"window after", window(GetWindow(control, GW_HWNDNEXT))},
        {"place", number(place.left) + "," + number(place.top) + " " +
                      number(place.right - place.left) + "x" + number(place.bottom - place.top)},
        {"background", number(background)},
        {"charset", number(format.bCharSet)},
        {"face", kwin::Narrow(format.szFaceName)},
        {"height", number(format.yHeight)},
        {"limit", number(SendMessageW(control, EM_GETLIMITTEXT, 0, 0))},
        {"mode", number(SendMessageW(control, EM_GETTEXTMODE, 0, 0))},
    };
  }

  // Dispatches only what is already queued on this thread and returns at once; it never waits for
  // more, so callers loop with a Sleep when they need time to pass.
  static void PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }

  // All the lines go in one AppendLines call, so a count above MaxLines makes a single drop of
  // lines rather than many.
  void Fill(size_t count) {
    form->RichEdit1.AppendLines(std::vector<std::string>(count, "模块 net_qor_ui 1.0"));
  }
};
INSTANTIATE_TEST_SUITE_P(AppFolder, StatusPane, ::testing::Values("状态 pane"));

// Another thread asks a window for WM_NULL every 10 ms from its start until
// Longest(), which gives the longest round trip (ms).
class Asker {
 public:
  // The thread starts inside the member initializer; thread_ is declared after the three atomics,
  // so they are built before the lambda first reads them.
  explicit Asker(HWND window)
      : thread_([this, window] {
          while (!done_) {
            LARGE_INTEGER frequency, begin, end;
            QueryPerformanceFrequency(&frequency);
            QueryPerformanceCounter(&begin);
            DWORD_PTR result = 0;
            // The time measured includes any wait while the window's thread is busy; the 10 s
            // timeout bounds one round trip, so longest_ never goes far past 10000 ms.
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
            QueryPerformanceCounter(&end);
            double ms = 1000.0 * static_cast<double>(end.QuadPart - begin.QuadPart) /
                        static_cast<double>(frequency.QuadPart);
            // Only the asking thread writes longest_, so this read, compare and store needs no
            // compare-exchange.
            if (ms > longest_) longest_ = ms;
            Sleep(10);
          }
          // Set only after the last SendMessageTimeoutW has returned, which lets Longest() know
          // that no question is still waiting for the window.
          ended_ = true;
        }) {}
  Asker(const Asker&) = delete;
  Asker& operator=(const Asker&) = delete;
  // Ends and joins the thread even when an ASSERT returns from the test early; calling Longest() a
  // second time finds ended_ already set and the thread already joined.
  ~Asker() { Longest(); }

  double Longest() {
    // The last question is answered before the asker ends.
    done_ = true;
    // The caller is the window's own thread; a sent message is delivered to it only while it
    // pumps, so joining without this loop could stall each pending question until its 10 s
    // timeout.
    while (!ended_) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(1);
    }
    if (thread_.joinable()) thread_.join();
    return longest_;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> ended_{false};
  std::atomic<double> longest_{0};
  std::thread thread_;
};

// A plain-text save writes every line in the ANSI code page with CR LF after each one, the last
// and the empty line included.
TEST_P(StatusPane, PlainTextSaveWritesAnsiLinesEndedByCrLf) {
  form->RichEdit1.Clear();
  form->RichEdit1.AppendLine(Local("中文"));
  form->RichEdit1.AppendLine("");
  form->RichEdit1.AppendLine("b");
  // Without PlainText, SaveToFile writes rich text, as the next test shows.
  form->RichEdit1.PlainText = true;
  form->RichEdit1.SaveToFile(app + "out.txt");
  // 中文 is D6 D0 CE C4 in code page 936.
  EXPECT_EQ(ReadBytes(app + "out.txt"), kwin::ToCodePage(Local("中文"), CP_ACP) + "\r\n\r\nb\r\n");
}

// The backslash and braces are characters that rich text must escape, so the lines coming back
// unchanged shows the save escapes them and the load reads them back.
TEST_P(StatusPane, RichTextSavesAndLoadsBackTheSameLines) {
  const std::vector<std::string> lines = {"保存完成！", "C:\\My Files\\a.cod", "{braces}"};
  for (const auto& line : lines) form->RichEdit1.AppendLine(line);
  form->RichEdit1.SaveToFile(app + "out.rtf");
  EXPECT_EQ(ReadBytes(app + "out.rtf").rfind("{\\rtf", 0), 0u);
  form->RichEdit1.Clear();
  form->RichEdit1.LoadFromFile(app + "out.rtf");
  EXPECT_EQ(form->RichEdit1.Lines(), lines);
}

// The control as it ends a stream whose writer failed: the error in the
// stream, the bytes so far handed over.
LRESULT CALLBACK FailingStreamOut(HWND pane, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR) {
  // Hands the writer only the first five bytes, "{\rtf", then reports ERROR_DISK_FULL through
  // dwError; the pane must treat this as a failed save even though some bytes reached its writer.
  if (message == EM_STREAMOUT) {
    auto* stream = reinterpret_cast<EDITSTREAM*>(lParam);
    char start[] = "{\\rtf1";
    LONG written = 0;
    stream->pfnCallback(stream->dwCookie, reinterpret_cast<LPBYTE>(start), 5, &written);
    stream->dwError = ERROR_DISK_FULL;
    return written;
  }
  return DefSubclassProc(pane, message, wParam, lParam);
}

// The target already holds the user's bytes; after a save whose stream fails, they must still be
// there, and the error must name the path.
TEST_P(StatusPane, ARichTextSaveThatFailsIsAnErrorAndLeavesTheFileAsItWas) {
  form->RichEdit1.AppendLine("tempb");
  WriteBytes(app + "tempb.rtf", "the user's own");
  // Subclass id 1 hooks only the pane window; it is removed below after the catch, which is
  // reached either way, so later tests meet the real control.
  SetWindowSubclass(form->RichEdit1.Handle, FailingStreamOut, 1, 0);
  try {
    form->RichEdit1.SaveToFile(app + "tempb.rtf");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find(app + "tempb.rtf"), std::string::npos) << error.what();
  }
  RemoveWindowSubclass(form->RichEdit1.Handle, FailingStreamOut, 1);
  EXPECT_EQ(ReadBytes(app + "tempb.rtf"), "the user's own");
}

// The control as it ends a stream in that it could not take whole.
LRESULT CALLBACK FailingStreamIn(HWND pane, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR) {
  // Lets the control take the stream as usual, then marks it failed, so the text may already be in
  // the control when the pane sees the error.
  if (message == EM_STREAMIN) {
    LRESULT taken = DefSubclassProc(pane, message, wParam, lParam);
    reinterpret_cast<EDITSTREAM*>(lParam)->dwError = ERROR_NOT_ENOUGH_MEMORY;
    return taken;
  }
  return DefSubclassProc(pane, message, wParam, lParam);
}

TEST_P(StatusPane, ARichTextLoadThatFailsIsAnErrorWithTheControlsReason) {
  WriteBytes(app + "java.txt", "{\\rtf1 the report}");
  SetWindowSubclass(form->RichEdit1.Handle, FailingStreamIn, 1, 0);
  try {
    form->RichEdit1.LoadFromFile(app + "java.txt");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    // The expected message quotes the full path and ends with the system's text for the error code
    // that the stream reported.
    EXPECT_EQ(std::string(error.what()), "“" + app + "java.txt”未能作为RTF载入状态窗口：" +
                                             kwin::SystemErrorText(ERROR_NOT_ENOUGH_MEMORY));
  }
  RemoveWindowSubclass(form->RichEdit1.Handle, FailingStreamIn, 1);
}

// A file that does not start as rich text is read as ANSI bytes and split at CR LF into lines.
TEST_P(StatusPane, OtherFilesLoadAsAnsiText) {
  WriteBytes(app + "dir.txt", kwin::ToCodePage(Local("模块\r\nnet_qor_ui 1.0\r\n"), CP_ACP));
  form->RichEdit1.LoadFromFile(app + "dir.txt");
  EXPECT_EQ(form->RichEdit1.Lines(), (std::vector<std::string>{Local("模块"), "net_qor_ui 1.0"}));
}

// Whether the file ends with CR LF, LF, no break or is empty, the appended line follows the last
// line directly, with no empty line between them.
TEST_P(StatusPane, ALineAppendedAfterALoadedFileFollowsItsLastLine) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b", "next"}},
      {"a\nb\n", {"a", "b", "next"}},
      {"a\r\nb", {"a", "b", "next"}},
      {"", {"next"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBytes(app + "out.txt", c.file);
    form->RichEdit1.LoadFromFile(app + "out.txt");
    form->RichEdit1.AppendLine("next");
    EXPECT_EQ(form->RichEdit1.Lines(), c.lines);
  }
}

// The file keeps a long line whole, while the pane shows it in pieces of at most kPanePieceLength
// UTF-16 characters.
TEST_P(StatusPane, LongLinesShowInPiecesWhileTheFileKeepsThemWhole) {
  auto repeat = [](const std::string& text, size_t times) {
    std::string repeated;
    for (size_t i = 0; i < times; ++i) repeated += text;
    return repeated;
  };
  // The longest line shown whole, then one of 20,000 characters, cut as
  // characters, not bytes.
  const std::string longest = repeat(Local("游"), kPaneLineLimit);
  // 10000 ASCII letters and then 10000 three-byte characters make 20000 characters; a cut made by
  // bytes instead would land inside a character.
  const std::string line = std::string(10000, 'a') + repeat(Local("游"), 10000);
  struct Case {
    const char* label;
    std::function<void(TRichEdit&)> show;
  };
  const std::string file = app + "jarcod.txt";
  const Case cases[] = {
      {"appended line",
       [&](TRichEdit& pane) {
         pane.AppendLine(longest);
         pane.AppendLine(line);
         pane.AppendLine("short");
       }},
      {"appended lines",
       [&](TRichEdit& pane) {
         pane.AppendLines({longest, line, "short"});
       }},
      {"loaded file", [&](TRichEdit& pane) { pane.LoadFromFile(file); }},
  };
  // The same bytes are written before each case, so the loaded-file case and the final byte check
  // both see this content.
  const std::string bytes = kwin::ToCodePage(longest + "\r\n" + line + "\r\nshort\r\n", CP_ACP);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(file, bytes);
    form->RichEdit1.Clear();
    c.show(form->RichEdit1);
    std::vector<std::string> shown = form->RichEdit1.Lines();
    // The note-free count is the whole line, then the pieces of the long line by ceiling division,
    // then "short"; with a piece length of 8000 that would be 1 + 3 + 1 = 5 lines.
    ASSERT_EQ(shown.size(), 1 + (20000 + kPanePieceLength - 1) / kPanePieceLength + 1);
    EXPECT_EQ(shown.front(), longest);
    EXPECT_EQ(shown.back(), "short");
    std::string joined;
    for (size_t i = 1; i + 1 < shown.size(); ++i) {
      EXPECT_LE(Utf16Length(shown[i]), kPanePieceLength) << i;
      joined += shown[i];
    }
    // Joining the pieces gives back the line only if no cut split a multibyte character.
    EXPECT_EQ(joined, line);
    // Showing a loaded file must not write to it.
    EXPECT_EQ(ReadBytes(file), bytes);
  }
}

TEST_P(StatusPane, ControlBytesShowAsMarksAndNothingAfterThemIsLost) {
  using namespace std::string_literals;
  // What a tool prints: a NUL and other control bytes, then many lines.
  std::string output = "ab\0cd\r\n\x1B[1mbold\a\r\nx\ty\x7F\r\n"s;
  // NUL, ESC, BEL and DEL show as their Unicode control pictures, while the tab stays as it is.
  std::vector<std::string> lines = {"ab␀cd", "␛[1mbold␇", "x\ty␡"};
  // The 2000 lines after the NUL check that nothing past a NUL is cut off, as it would be if the
  // text were treated as ending there.
  for (int i = 0; i < 2000; ++i) {
    output += "after " + std::to_string(i) + "\r\n";
    lines.push_back("after " + std::to_string(i));
  }
  struct Case {
    const char* label;
    std::function<void(TForm1&, const std::string& app)> show;
  };
  const Case cases[] = {
      {"captured run", [&](TForm1& f, const std::string&) { f.Dispatch(&TForm1::Button12Click); }},
      {"loaded file",
       [&](TForm1& f, const std::string& app) { f.RichEdit1.LoadFromFile(app + "out.txt"); }},
      {"appended line",
       [&](TForm1& f, const std::string&) {
         f.RichEdit1.Clear();
         // Appends line by line after splitting with the same SplitCapturedLines, so all three
         // routes must yield identical lines.
         for (const std::string& line : SplitCapturedLines(output)) f.RichEdit1.AppendLine(line);
       }},
  };
  // The same bytes feed the captured run, through SetOutput, and the loaded file.
  SetOutput(output);
  WriteBytes(app + "out.txt", output);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.show(*form, app);
    EXPECT_EQ(form->RichEdit1.Lines(), lines);
  }
}

TEST_P(StatusPane, EmptyingAFullPaneKeepsTheControlAsItWas) {
  WriteBytes(app + "dir.txt", "a\r\nb\r\n");
  struct Case {
    const char* label;
    void (*empty)(TRichEdit&, const std::string& app);
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"clear", [](TRichEdit& pane, const std::string&) { pane.Clear(); }, {}},
      {"load",
       [](TRichEdit& pane, const std::string& app) { pane.LoadFromFile(app + "dir.txt"); },
       {"a", "b"}},
  };
  HWND pane = form->RichEdit1.Handle;
  // Handle is the pane window, which stays; Control() is the control inside it, which a drop may
  // replace, so both are read.
  const Setup before = SetupOf(pane);
  const Setup controlBefore = SetupOf(form->RichEdit1.Control());
  // The charset, grey background and vertical scroll bar are the setup a renewed control must
  // carry over.
  ASSERT_EQ(before.at("charset"), std::to_string(GB2312_CHARSET));
  ASSERT_EQ(before.at("background"), std::to_string(RGB(204, 203, 208)));
  ASSERT_TRUE(std::stoll(controlBefore.at("style")) & WS_VSCROLL);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fill(2000);
    HWND full = form->RichEdit1.Control();
    c.empty(form->RichEdit1, app);
    EXPECT_EQ(form->RichEdit1.Lines(), c.lines);
    EXPECT_EQ(form->RichEdit1.Handle, pane);
    // When the full control was replaced, it must be hidden and unparented at once, then destroyed
    // within about 5 s (500 × 10 ms) of pumping.
    if (full != form->RichEdit1.Control()) {
      // Out of sight and out of the window at once; ended soon after.
      EXPECT_FALSE(IsWindowVisible(full));
      EXPECT_FALSE(IsChild(form->Handle, full));
      for (int i = 0; i < 500 && IsWindow(full); ++i) {
        PumpMessages();
        Sleep(10);
      }
      EXPECT_FALSE(IsWindow(full)) << "the old control is left";
    }
    // Only after a clear must every property read as it did at the start.
    if (c.lines.empty()) {
      EXPECT_EQ(SetupOf(pane), before);
      EXPECT_EQ(SetupOf(form->RichEdit1.Control()), controlBefore);
    }
    form->RichEdit1.AppendLine("x");
    EXPECT_EQ(form->RichEdit1.Lines().back(), "x");
    // Filling again after the emptying checks that the new control still scrolls.
    Fill(2000);
    EXPECT_TRUE(GetWindowLongPtrW(form->RichEdit1.Control(), GWL_STYLE) & WS_VSCROLL)
        << "the scroll bar is lost";
    form->RichEdit1.Clear();
  }
}

// Keys posted while the pane drops its lines, to empty itself or past its
// most lines, come in their order and once, to the pane window or to the
// control it showed then: typed at the end of what it shows now.
TEST_P(StatusPane, KeysPostedDuringADropArriveInOrderOnce) {
  struct Case {
    const char* label;
    void (*renew)(TRichEdit& pane);
    bool toControl;
    std::string last;
  };
  auto clear = [](TRichEdit& pane) { pane.Clear(); };
  auto drop = [](TRichEdit& pane) { pane.AppendLines(std::vector<std::string>(100, "more")); };
  const Case cases[] = {
      {"clear, to the pane", clear, false, "abc"},
      {"drop, to the pane", drop, false, "moreabc"},
      {"clear, to its control", clear, true, "abc"},
      {"drop, to its control", drop, true, "moreabc"},
  };
  // With at most 1000 lines, Fill(1000) fills the pane exactly and the 100 more lines of drop push
  // it past its limit, so both cases renew the control.
  form->RichEdit1.MaxLines = 1000;
  HWND pane = form->RichEdit1.Handle;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    form->RichEdit1.Clear();
    PumpMessages();
    Fill(1000);
    HWND old = form->RichEdit1.Control();
    // The keys are posted before the renewal but are dispatched only by the pump after it; they
    // must still arrive once each and in order, typed at the end.
    for (wchar_t key : std::wstring(L"abc"))
      ASSERT_TRUE(PostMessageW(c.toControl ? old : pane, WM_CHAR, key, 1));
    c.renew(form->RichEdit1);
    ASSERT_NE(form->RichEdit1.Control(), old) << "the control was not renewed";
    EXPECT_EQ(form->RichEdit1.Handle, pane);
    PumpMessages();
    std::vector<std::string> lines = form->RichEdit1.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last);
  }
}

// Navigation keys typed into the pane move the caret, the selection and
// the view one step per key.
TEST_P(StatusPane, NavigationKeysMoveOneStepEach) {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) lines.push_back("line " + std::to_string(i));
  form->RichEdit1.AppendLines(lines);
  HWND pane = form->RichEdit1.Handle;
  HWND control = form->RichEdit1.Control();
  // Maps a character index to its line through the pane window, the same window the keys are
  // posted to.
  auto lineOf = [&](LONG at) {
    return static_cast<LONG>(SendMessageW(pane, EM_EXLINEFROMCHAR, 0, at));
  };
  struct Where {
    LONG caretLine, selected, first;
  };
  // The caret is taken as the selection's end, cpMax, since Shift moves that end.
  auto where = [&] {
    CHARRANGE selection{};
    SendMessageW(pane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    return Where{lineOf(selection.cpMax), selection.cpMax - selection.cpMin,
                 static_cast<LONG>(SendMessageW(pane, EM_GETFIRSTVISIBLELINE, 0, 0))};
  };
  // The rows a page holds: the visible height over a row's.
  POINTL first{}, second{};
  SendMessageW(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
  SendMessageW(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&second),
               SendMessageW(pane, EM_LINEINDEX, 1, 0));
  RECT client{};
  GetClientRect(control, &client);
  ASSERT_GT(second.y, first.y);
  // Integer division counts only whole rows; for example a 449 px client with 16 px rows gives 28.
  const LONG page = (client.bottom - client.top) / (second.y - first.y);
  ASSERT_GT(page, 2);
  struct Key {
    const char* label;
    WPARAM key;
    bool shift;
    LONG caretLines, selected;  // the caret's move in lines, the selection's length
    bool pages;                 // the view moves by about a page
  };
  const Key keys[] = {
      {"down", VK_DOWN, false, 1, 0, false},        {"up", VK_UP, false, -1, 0, false},
      {"Shift+right", VK_RIGHT, true, 0, 1, false}, {"Shift+down", VK_DOWN, true, 1, -1, false},
      {"page down", VK_NEXT, false, 0, 0, true},
  };
  SetFocus(pane);
  for (const Key& k : keys) {
    SCOPED_TRACE(k.label);
    // From the start of line 20, the view at its top.
    LONG start = static_cast<LONG>(SendMessageW(pane, EM_LINEINDEX, 20, 0));
    SendMessageW(pane, EM_SETSEL, start, start);
    SendMessageW(pane, WM_VSCROLL, SB_TOP, 0);
    SendMessageW(pane, EM_LINESCROLL, 0, 20);
    PumpMessages();
    Where before = where();
    ASSERT_EQ(before.caretLine, 20);
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE shift = keys[VK_SHIFT];
    // The control reads Shift from the thread's keyboard state, not from the message, so it is set
    // here and restored after the pump.
    keys[VK_SHIFT] = k.shift ? 0x80 : 0;
    SetKeyboardState(keys);
    PostMessageW(pane, WM_KEYDOWN, k.key, 1);
    // 0xC0000001 sets the previous-state and transition bits that a key-up carries, with a repeat
    // count of 1.
    PostMessageW(pane, WM_KEYUP, k.key, 0xC0000001);
    PumpMessages();
    keys[VK_SHIFT] = shift;
    SetKeyboardState(keys);
    Where after = where();
    if (k.pages) {
      LONG moved = after.first - before.first;
      // A page down may move the view by up to two rows less than a full page, as a partial row
      // and the overlap row are allowed for.
      EXPECT_GE(moved, page - 2);
      EXPECT_LE(moved, page);
      continue;
    }
    EXPECT_EQ(after.caretLine - before.caretLine, k.caretLines);
    if (k.selected >= 0) {
      EXPECT_EQ(after.selected, k.selected);
    } else {
      // A line's worth: from line 20's start to line 21's.
      EXPECT_EQ(after.selected, SendMessageW(pane, EM_LINEINDEX, 21, 0) - start);
    }
  }
}

// A copy of the pane's whole text, selected by Ctrl+A, after outputs of
// each size: the clipboard holds it, the line breaks as CR LF, while the
// window goes on answering.
TEST_P(StatusPane, CopiesAnySelectionWhileTheWindowAnswers) {
  struct Case {
    size_t lines;
    const char* way;
    std::function<void(HWND pane)> copy;
  };
  // Presses Ctrl in the thread's keyboard state only while the key-down is sent synchronously, so
  // the control sees Ctrl+key, then releases it.
  auto withControl = [](WPARAM key) {
    return [key](HWND pane) {
      BYTE keys[256] = {};
      GetKeyboardState(keys);
      keys[VK_CONTROL] = 0x80;
      SetKeyboardState(keys);
      SendMessageW(pane, WM_KEYDOWN, key, 1);
      keys[VK_CONTROL] = 0;
      SetKeyboardState(keys);
    };
  };
  // The size grows tenfold per case, up to 100000 lines, checking that a large copy does not block
  // the window.
  const Case cases[] = {
      {10, "Ctrl+C", withControl('C')},
      {10000, "Ctrl+Insert", withControl(VK_INSERT)},
      {100000, "WM_COPY", [](HWND pane) { SendMessageW(pane, WM_COPY, 0, 0); }},
  };
  HWND pane = form->RichEdit1.Handle;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, " + c.way);
    form->RichEdit1.Clear();
    std::vector<std::string> lines;
    std::string expected;
    for (size_t i = 0; i < c.lines; ++i) {
      lines.push_back("line " + std::to_string(i) + " of the copy");
      // The expected text joins the lines with CR LF and has no break after the last line.
      expected += (i ? "\r\n" : "") + lines.back();
    }
    form->RichEdit1.AppendLines(lines);
    PumpMessages();
    withControl('A')(pane);
    CHARRANGE all{};
    SendMessageW(pane, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&all));
    EXPECT_EQ(all.cpMin, 0);
    // The line breaks there are paragraph marks of one character.
    ASSERT_GE(all.cpMax, static_cast<LONG>(Utf16Length(expected) - (c.lines - 1)));
    // Started before the copy, so any stall of the window during the copy is measured.
    Asker asker(pane);
    DWORD sequence = GetClipboardSequenceNumber();
    c.copy(pane);
    // Waits up to about 30 s (3000 × 10 ms) for the clipboard to change, pumping meanwhile so that
    // work the copy left on the window's thread can run.
    for (int i = 0; i < 3000 && GetClipboardSequenceNumber() == sequence; ++i) {
      MSG message;
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT) == WAIT_OBJECT_0)
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    // Ends the asker before the clipboard is read, so its figure covers only the copy.
    double longest = asker.Longest();
    std::optional<std::wstring> clipboard = ClipboardText();
    ASSERT_TRUE(clipboard.has_value());
    std::string copied = kwin::Narrow(*clipboard);
    // The control's own paragraph mark at the end may come along.
    if (copied.size() == expected.size() + 2) {
      EXPECT_EQ(copied.substr(expected.size()), "\r\n");
    }
    EXPECT_TRUE(copied.compare(0, expected.size(), expected) == 0)
        << "the clipboard holds " << copied.size() << " bytes, not the selection's "
        << expected.size();
    EXPECT_LT(longest, 250.0) << "the window did not answer for " << longest << " ms";
  }
}

// Dropping a full pane's lines, to empty it or past its most lines, leaves
// the window answering while the old control ends.
TEST_P(StatusPane, ADropOfAFullPaneLeavesTheWindowAnswering) {
  struct Case {
    const char* label;
    void (*drop)(TRichEdit& pane);
  };
  const Case cases[] = {
      {"clear", [](TRichEdit& pane) { pane.Clear(); }},
      {"past its most lines",
       [](TRichEdit& pane) { pane.AppendLines(std::vector<std::string>(10, "more")); }},
  };
  // Fill(MaxLines) fills the pane to its limit with 100000 lines, so the 10 more lines force a
  // drop of the kind a clear makes.
  form->RichEdit1.MaxLines = 100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    form->RichEdit1.Clear();
    Fill(form->RichEdit1.MaxLines);
    PumpMessages();
    HWND full = form->RichEdit1.Control();
    Asker asker(form->RichEdit1.Handle);
    c.drop(form->RichEdit1);
    ASSERT_NE(form->RichEdit1.Control(), full) << "the lines were not dropped";
    // Pumps for up to about 5 s while the old control ends.
    for (int i = 0; i < 500 && IsWindow(full); ++i) {
      MSG message;
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT) == WAIT_OBJECT_0)
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    EXPECT_FALSE(IsWindow(full)) << "the old control is left";
    double longest = asker.Longest();
    EXPECT_LT(longest, 150.0) << "the window did not answer for " << longest << " ms";
  }
}

// The message whose handling by the pane's control fails once, planted in
// the control's way to its default handling; 0 for none.
UINT plantedAt = 0;
// The text of the planted error, which the report must start with.
std::string plantedText;
// Set by ReplaceImport to the real DefSubclassProc, which FailingOnce calls for every other
// message.
decltype(&DefSubclassProc) realDefSubclassProc = nullptr;

// Clears plantedAt before it throws, so the failure happens on the first matching message only and
// the pane's later handling of the same message runs normally.
LRESULT WINAPI FailingOnce(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == plantedAt) {
    plantedAt = 0;
    throw Error(plantedText);
  }
  return realDefSubclassProc(window, message, wParam, lParam);
}

// A failure that a message of an append or of a renewal meets is reported
// once the append or the renewal is done, not in the middle of it, where
// the error box's message loop would run with the pane half changed.
TEST_P(StatusPane, AFailureInAnAppendOrARenewalIsReportedOnceAfterIt) {
  struct Case {
    const char* label;
    UINT planted;
    void (*act)(TRichEdit& pane);
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"append",
       EM_REPLACESEL,
       [](TRichEdit& pane) {
         pane.AppendLines({"a", "b"});
       },
       {"a", "b"}},
      {"renewal", EM_SETBKGNDCOLOR, [](TRichEdit& pane) { pane.Clear(); }, {}},
  };
  // Each report with the lines the pane shows as it is made.
  std::vector<std::pair<std::string, std::vector<std::string>>> reports;
  // Records each report together with the pane's lines at the moment it is made, which shows
  // whether the report came before the append or renewal was finished.
  form->Ask = [&](const std::string& text, const std::string&, UINT) {
    reports.emplace_back(text, form->RichEdit1.Lines());
    return IDOK;
  };
  // From here on, the pane's default handling of messages goes through FailingOnce.
  realDefSubclassProc = ReplaceImport(__imp_DefSubclassProc, &FailingOnce);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    form->RichEdit1.Clear();
    Fill(100);
    reports.clear();
    plantedText = std::string("planted in the ") + c.label;
    plantedAt = c.planted;
    c.act(form->RichEdit1);
    // plantedAt is still set if the planted message never reached DefSubclassProc.
    EXPECT_EQ(plantedAt, 0u) << "the planted failure was not met";
    plantedAt = 0;
    std::vector<std::string> lines = form->RichEdit1.Lines();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first.rfind(plantedText, 0), 0u) << reports[0].first;
    // The lines seen when reporting must equal those after the act, so the report waited until the
    // act was done.
    EXPECT_EQ(reports[0].second, lines) << "reported in the middle of the " << c.label;
    if (c.lines.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      // The 100 filled lines may still come before them, so only the last two lines are compared.
      EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), c.lines);
    }
  }
  ReplaceImport(__imp_DefSubclassProc, realDefSubclassProc);
}

// The threads of the process, by their ids.
std::set<DWORD> Threads() {
  std::set<DWORD> threads;
  // The snapshot lists the threads of every process, so they are filtered to this one.
  kwin::Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more;
       more = Thread32Next(snapshot.get(), &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) threads.insert(entry.th32ThreadID);
  return threads;
}

// Whatever the pane did, dropping its lines, emptying itself and copying,
// no thread that it started is left once the window is gone.
TEST_P(StatusPane, NoThreadOutlivesTheWindow) {
  std::set<DWORD> before = Threads();
  HWND pane = form->RichEdit1.Handle;
  // 3000 lines against 1000 most forces drops, then a clear and a copy of the whole text follow,
  // so each of those has had its chance to start threads.
  form->RichEdit1.MaxLines = 1000;
  Fill(3000);
  form->RichEdit1.Clear();
  Fill(2000);
  SendMessageW(pane, EM_SETSEL, 0, -1);
  SendMessageW(pane, WM_COPY, 0, 0);
  // Destroys the form and its window; every thread the pane started must have ended by the time
  // the wait below is over.
  form.reset();
  std::set<DWORD> after = Threads();
  // A thread that has ended may still be listed for a moment.
  for (int i = 0; i < 100 && !std::ranges::includes(before, after); ++i) {
    Sleep(10);
    after = Threads();
  }
  std::vector<DWORD> left;
  std::ranges::set_difference(after, before, std::back_inserter(left));
  EXPECT_TRUE(left.empty()) << left.size() << " thread(s) outlived the window";
}

// The next thread the program starts waits for `stuckUntil` before it does
// its work; the ones after start as they are.
decltype(&CreateThread) realCreateThread = nullptr;
// The event the stuck thread waits for before it runs its real routine.
HANDLE stuckUntil = nullptr;
// The real routine and its parameter, carried across to Stuck on the heap.
struct StuckStart {
  LPTHREAD_START_ROUTINE routine;
  void* parameter;
};

// Copies and frees the block before it waits, so it is freed even though the wait may last long.
DWORD WINAPI Stuck(void* parameter) {
  StuckStart start = *static_cast<StuckStart*>(parameter);
  delete static_cast<StuckStart*>(parameter);
  WaitForSingleObject(stuckUntil, INFINITE);
  return start.routine(start.parameter);
}

// Puts the real CreateThread back before it creates anything, so only the first thread after the
// hook is delayed.
HANDLE WINAPI CreatingStuck(SECURITY_ATTRIBUTES* security, SIZE_T stack,
                            LPTHREAD_START_ROUTINE routine, void* parameter, DWORD flags,
                            DWORD* id) {
  ReplaceImport(__imp_CreateThread, realCreateThread);
  return realCreateThread(security, stack, Stuck, new StuckStart{routine, parameter}, flags, id);
}

// The pane's end waits a while at most for the text of a dropped control
// that is still being released.
TEST_P(StatusPane, ItsEndWaitsForAReleaseThatDoesNotEndAWhileOnly) {
  // Manual reset and unsignalled, so the stuck thread waits until SetEvent is called.
  kwin::Handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  stuckUntil = release.get();
  Fill(2000);
  HWND full = form->RichEdit1.Control();
  // Hooked just before the clear, so the thread that the clear starts is the one that waits.
  realCreateThread = ReplaceImport(__imp_CreateThread, &CreatingStuck);
  form->RichEdit1.Clear();
  for (int i = 0; i < 500 && IsWindow(full); ++i) {
    PumpMessages();
    Sleep(10);
  }
  ReplaceImport(__imp_CreateThread, realCreateThread);
  // The old window must be gone even while the thread releasing its text is stuck.
  ASSERT_FALSE(IsWindow(full)) << "the old control is left";
  // Should the end wait without a bound, the release goes on after 20 s.
  kwin::Handle ended(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // If the end waited without a bound, this thread frees it after 20 s, so the test still finishes
  // and reports how long it took.
  std::thread unstick([&] {
    WaitForSingleObject(ended.get(), 20000);
    SetEvent(release.get());
  });
  ULONGLONG begin = GetTickCount64();
  form.reset();
  ULONGLONG took = GetTickCount64() - begin;
  SetEvent(ended.get());
  unstick.join();
  // Under 10 s means the end gave up waiting well before the 20 s release.
  EXPECT_LT(took, 10000u) << "the end waited " << took << " ms";
}

TEST_P(StatusPane, AClearedPaneFollowsTheWindowToAnotherDpi) {
  Fill(2000);
  form->RichEdit1.Clear();
  RECT window{};
  GetWindowRect(form->Handle, &window);
  // 192 DPI is twice 96, and the suggested window rectangle is the current one, so only the scale
  // changes.
  SendMessageW(form->Handle, WM_DPICHANGED, MAKEWPARAM(192, 192),
               reinterpret_cast<LPARAM>(&window));
  RECT place{};
  GetWindowRect(form->RichEdit1.Handle, &place);
  // After a clear at 192 DPI, the pane must measure twice 281 by 449.
  EXPECT_EQ(place.right - place.left, 281 * 2);
  EXPECT_EQ(place.bottom - place.top, 449 * 2);
}

TEST_P(StatusPane, WrappedLinesStayInsideTheWidthBesideTheScrollBar) {
  // 96 DPI last: the control is then resized, not created, at that size.
  for (UINT dpi : {120u, 144u, 96u}) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    RECT window{};
    GetWindowRect(form->Handle, &window);
    SendMessageW(form->Handle, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&window));
    form->RichEdit1.Clear();
    Fill(60);
    // A path with 300 x's cannot break at a space, so it wraps across several rows that end at the
    // right edge.
    form->RichEdit1.AppendLine("C:\\users\\root\\Documents\\Korvane\\" + std::string(300, 'x'));
    HWND pane = form->RichEdit1.Control();
    SCROLLBARINFO bar{};
    bar.cbSize = sizeof bar;
    // The bar must exist and be visible, so that the width is the one beside the scroll bar.
    ASSERT_TRUE(GetScrollBarInfo(pane, OBJID_VSCROLL, &bar));
    ASSERT_FALSE(bar.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN));
    RECT visible{}, format{};
    GetClientRect(pane, &visible);
    SendMessageW(pane, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    // The formatting rectangle must not reach past the client area, and must come within 4 px of
    // it, so text neither hides under the bar nor leaves a wide gap.
    EXPECT_LE(format.right, visible.right);
    EXPECT_GT(format.right, visible.right - 4);
    // Every row of the long line ends inside the visible width.
    auto rows = SendMessageW(pane, EM_GETLINECOUNT, 0, 0);
    // The last six rows all belong to the long line, so each is wrapped text.
    for (LRESULT row = rows - 6; row < rows; ++row) {
      auto start = SendMessageW(pane, EM_LINEINDEX, row, 0);
      auto length = SendMessageW(pane, EM_LINELENGTH, start, 0);
      ASSERT_GE(length, 2);
      POINTL last{}, before{};
      SendMessageW(pane, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), start + length - 1);
      SendMessageW(pane, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&before), start + length - 2);
      // The last character's right edge is estimated by adding the step from the character before
      // it to its own left edge.
      EXPECT_LE(last.x + (last.x - before.x), visible.right) << "row " << row;
    }
  }
}

TEST_P(StatusPane, ItsFrameShowsWhenItHasTheFocus) {
  form->Show(SW_SHOW);
  Fill(100);
  // The pane's frame as drawn, at a corner and halfway down its left side.
  auto frame = [this] {
    HWND pane = form->RichEdit1.Handle;
    UpdateWindow(form->Handle);
    RECT place{};
    GetWindowRect(pane, &place);
    HDC dc = GetWindowDC(pane);
    std::vector<COLORREF> pixels = {
        GetPixel(dc, 0, 0),
        GetPixel(dc, 0, (place.bottom - place.top) / 2),
        GetPixel(dc, place.right - place.left - 1, place.bottom - place.top - 1),
    };
    ReleaseDC(pane, dc);
    return pixels;
  };
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  // The focus frame is drawn in the highlight colour at all three points.
  const std::vector<COLORREF> focused(3, highlight);
  // Focus starts on another control, so the first reading is the frame without focus.
  SetFocus(form->PageControl1.Handle);
  PumpMessages();
  const std::vector<COLORREF> before = frame();
  EXPECT_NE(before, focused);
  struct Step {
    const char* label;
    HWND focus;
    bool shown;
  };
  for (const Step& step : {Step{"focus in", form->RichEdit1.Handle, true},
                           Step{"focus out", form->Button7.Handle, false},
                           Step{"focus back", form->RichEdit1.Handle, true}}) {
    SCOPED_TRACE(step.label);
    SetFocus(step.focus);
    PumpMessages();
    EXPECT_EQ(frame(), step.shown ? focused : before);
  }
  // A scroll that moves the caret out of sight leaves the frame.
  SendMessageW(form->RichEdit1.Handle, WM_VSCROLL, SB_TOP, 0);
  PumpMessages();
  EXPECT_EQ(frame(), focused);
}

TEST_P(StatusPane, KeepsAtMostItsLinesTheNewestAfterANoteOfTheDroppedOnes) {
  // The pane keeps at most kMost lines; with kTotal lines, most must be dropped.
  constexpr size_t kMost = 1000;
  constexpr size_t kTotal = 2500;
  auto numbered = [](size_t from, size_t count) {
    std::vector<std::string> lines;
    for (size_t i = from; i < from + count; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
  };
  std::string output;
  for (const std::string& line : numbered(0, kTotal)) output += line + "\r\n";
  const std::string file = app + "devicelog.txt";
  WriteBytes(file, output);
  SetOutput(output);
  struct Case {
    const char* label;
    std::function<void(TForm1&)> show;
    std::string whole;
  };
  const Case cases[] = {
      {"appended in pieces",
       [&](TForm1& f) {
         for (size_t i = 0; i < kTotal; i += 100) f.RichEdit1.AppendLines(numbered(i, 100));
       },
       ""},
      {"appended at once", [&](TForm1& f) { f.RichEdit1.AppendLines(numbered(0, kTotal)); }, ""},
      {"appended one by one",
       [&](TForm1& f) {
         for (const std::string& line : numbered(0, kTotal)) f.RichEdit1.AppendLine(line);
       },
       ""},
      {"captured run", [&](TForm1& f) { f.Dispatch(&TForm1::Button12Click); }, ""},
      {"loaded file", [&](TForm1& f) { f.RichEdit1.LoadFromFile(file); }, "，完整输出见 " + file},
  };
  form->RichEdit1.MaxLines = kMost;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    form->RichEdit1.Clear();
    c.show(*form);
    std::vector<std::string> lines = form->RichEdit1.Lines();
    ASSERT_LE(lines.size(), kMost);
    ASSERT_GE(lines.size(), 2u);
    // The first line is the note, so it does not count among the lines shown.
    size_t shown = lines.size() - 1;
    // If 999 lines remain after the note, the note must say 2500 − 999 = 1501 lines were left out;
    // a loaded file also names the file that holds the whole output.
    EXPECT_EQ(lines.front(),
              "（前 " + std::to_string(kTotal - shown) + " 行已略去" + c.whole + "）");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              numbered(kTotal - shown, shown));
  }
  // Emptied, the pane counts again from nothing.
  form->RichEdit1.Clear();
  form->RichEdit1.AppendLines(numbered(0, kMost));
  EXPECT_EQ(form->RichEdit1.Lines(), numbered(0, kMost));
}

TEST(StatusPaneMemory, LeavesOutTheFirstLinesThatDoNotFit) {
  constexpr unsigned long long kLine = 8 * 1024;
  struct Case {
    size_t count;
    unsigned long long room;
    size_t leftOut;
  } cases[] = {
      {0, 0, 0},           {10, 10 * kLine, 0},
      {11, 10 * kLine, 2}, {1000000, 1000 * kLine + kLine - 1, 999001},
      {5, kLine - 1, 5},   {5, ~0ull, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " lines, " + std::to_string(c.room) + " bytes");
    EXPECT_EQ(LinesLeftOut(c.count, c.room), c.leftOut);
  }
}

TEST_P(StatusPane, FileErrorsNameTheFullPathAndTheReason) {
  struct Case {
    const char* label;
    std::string expectedStart;
    void (*act)(TForm1&, const std::string&);
  };
  // The folder does not exist, so both the load and the save fail on the same path.
  const std::string missing = app + "missing\\x.txt";
  const Case cases[] = {
      {"open", "Cannot open file \"" + missing + "\". ",
       [](TForm1& f, const std::string& path) { f.RichEdit1.LoadFromFile(path); }},
      {"create", "Cannot create file \"" + missing + "\". ",
       [](TForm1& f, const std::string& path) { f.RichEdit1.SaveToFile(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      c.act(*form, missing);
      FAIL() << "no error";
    } catch (const std::exception& error) {
      std::string text = error.what();
      EXPECT_EQ(text.rfind(c.expectedStart, 0), 0u) << text;
      // Some reason must follow the quoted path, and it must end with neither a full stop nor a
      // line break.
      EXPECT_GT(text.size(), c.expectedStart.size()) << "the reason is missing";
      EXPECT_NE(text.back(), '.');
      EXPECT_NE(text.back(), '\n');
    }
  }
}

}  // namespace
}  // namespace korvane::testing
