// The main window's creation and destruction, in this process and as the
// program itself; its layout at each screen setting.

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "AboutPicture.h"
#include "AppFixture.h"
#include "Files.h"
#include "FormAccess.h"
#include "Unit2.h"
#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "korvane_version.h"
#include "kwin/grid.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

const std::vector<std::string> kTabCaptions = {"COD文件管理  ", "其他功能  ", "HX截图  ",
                                               "java2cod  ",    "设置 ",      " 关于 "};

class Form : public AppFixture {};
INSTANTIATE_TEST_SUITE_P(AppFolder, Form, ::testing::Values("korvane"));

TEST_P(Form, CreationShowsTheFirstOfSixTabs) {
  EXPECT_FALSE(TForm1Access::RangePending(*form));
  HWND tabs = form->PageControl1.Handle;
  ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(kwin::Narrow(TabCaption(tabs, i)), kTabCaptions[static_cast<size_t>(i)]);
  EXPECT_EQ(form->PageControl1.ActivePage(), 0);
  EXPECT_TRUE(GetWindowLongW(form->TabSheet1.Handle, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(GetWindowLongW(form->TabSheet2.Handle, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(form->Title(), "korvane_app_test");
}

// The buffer size is read once at creation: its field shows it and takes no
// typing or pasting, but can still be reached and read from the keyboard.
TEST_P(Form, TheBufferSizeFieldShowsTheSizeTheRunsUseAndTakesNoTyping) {
  HWND field = form->Edit1.Handle;
  const std::string shown = std::to_string(TForm1::StatusBufferSize);
  EXPECT_EQ(form->Edit1.Text(), shown);
  SetFocus(field);
  SendMessageW(field, EM_SETSEL, 0, -1);
  for (wchar_t c : std::wstring(L"99")) SendMessageW(field, WM_CHAR, c, 1);
  SendMessageW(field, WM_KEYDOWN, VK_DELETE, 1);
  SendMessageW(field, WM_CHAR, VK_BACK, 1);
  EXPECT_EQ(form->Edit1.Text(), shown);
  EXPECT_TRUE(GetWindowLongW(field, GWL_STYLE) & WS_TABSTOP);
  EXPECT_TRUE(IsWindowEnabled(field));
}

// What the handlers' runs leave in the application folder goes with the
// window, but for the event log and the conversion's output; so do the
// outputs of older versions, and what the user put there stays.
TEST_P(Form, DestructionDeletesTheListingAndScreenshotOutputsOnly) {
  form->Edit8.SetText(app + "shots");
  SetOutput("printed\r\n");
  SetError("said on standard error\r\n");
  for (auto handler : {&TForm1::Button7Click, &TForm1::Button1Click, &TForm1::Button5Click})
    form->Dispatch(handler);
  for (const char* output : {"dir.txt", "bmp.txt", "devicelog.txt"})
    ASSERT_TRUE(Exists(app + output)) << output;
  for (const char* name : {"ss.txt", "jar.txt", "jarcod.txt", "notes.txt"})
    WriteBytes(app + name, "x");
  form.reset();
  std::vector<std::string> left = FindNames(app + "*");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".", "..", "devicelog.txt", "jarcod.txt", "notes.txt",
                                            "shots", "zemblor.exe", "zemblor.record"}));
}

// The about page's picture decodes from the program's resources; bytes that
// do not decode say why, in the decoder's words.
TEST(AboutPicture, DecodesOrFailsWithTheDecodersReason) {
  EXPECT_TRUE(LoadAboutPicture());
  const unsigned char notJpeg[] = "GIF89a";
  try {
    PictureFromJpeg(notJpeg, sizeof notJpeg);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), "图片无法解码：Not a JPEG file: starts with 0x47 0x49");
  }
}

TEST_P(Form, TheAboutTabShowsTheProgramsProductVersion) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<char> info(GetFileVersionInfoSizeW(self, nullptr));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, static_cast<DWORD>(info.size()), info.data()));
  wchar_t* version = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\080403a8\\ProductVersion",
                             reinterpret_cast<void**>(&version), &length));
  // The text the installer and the uninstall entry show too: three numbers.
  std::string product = kwin::Narrow(version);
  EXPECT_EQ(std::count(product.begin(), product.end(), '.'), 2) << product;
  EXPECT_EQ(form->Label9.Text(), "版本：  " + product);
}

TEST_P(Form, ErrorBoxAddsTheFullStopAndNamesTheProgram) {
  form->ShowErrorBox("Cannot create D:\\shots");
  form->ShowErrorBox("ends with a dot.");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Cannot create D:\\shots.");
  EXPECT_EQ(asked[1].text, "ends with a dot.");
  EXPECT_EQ(asked[0].caption, "korvane_app_test");
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

// A screen reader names a field by the label right before it.
// What escapes the windows' own code outside any handler (here a change of
// the screen's setting) is shown as a handler's error is, once, and the
// windows go on.
TEST_P(Form, AnErrorOutsideTheHandlersIsShownAsTheErrorBoxShowsIt) {
  auto* viewer = new TForm2(form->ViewerOwner());
  std::string failure = "无法取得屏幕的工作区";
  form->WorkArea = [&failure](const RECT&) -> RECT { throw Error(failure); };
  RECT place{0, 0, 800, 600};
  auto rescale = [&place](HWND window) {
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&place));
  };
  rescale(form->Handle);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, failure + ".");
  EXPECT_EQ(asked[0].caption, form->Title());
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_TRUE(IsWindow(form->Handle));

  failure = "无法取得调用表窗口的工作区";
  rescale(viewer->Handle);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].text, failure + ".");
  EXPECT_TRUE(IsWindow(viewer->Handle));
  delete viewer;
}

// While an error box shows, no other failure opens a box over it, whatever
// its text: the box keeps the message loop running, and the failed answer
// of a USB question or a change of the screen's setting that fails behind
// it waits for it to close, then shows in a box of its own. Behind the box
// of a handler's failure, and behind the box of a change of the screen's
// setting.
TEST_P(Form, NoErrorBoxOpensOverAnother) {
  const UINT_PTR timer1 = 1;        // the id of the main window's timer
  KillTimer(form->Handle, timer1);  // only the test's own ticks ask
  bool ticksFail = true;
  form->UsbHubNames = [&]() -> std::vector<std::string> {
    if (ticksFail) throw Error("WMI refused the query");
    return {"USB Root Hub"};
  };
  std::string workArea = "无法取得屏幕的工作区";
  form->WorkArea = [&](const RECT&) -> RECT { throw Error(workArea); };
  RECT place{0, 0, 800, 600};
  auto rescale = [&] {
    SendMessageW(form->Handle, WM_DPICHANGED, MAKEWPARAM(120, 120),
                 reinterpret_cast<LPARAM>(&place));
  };
  // A tick, and the messages of the loop a box runs until its question's
  // answer has come.
  auto tick = [&] {
    SendMessageW(form->Handle, WM_TIMER, timer1, 0);
    ULONGLONG end = GetTickCount64() + 60000;
    while (form->UsbQuestionOpen() && GetTickCount64() < end) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    ASSERT_FALSE(form->UsbQuestionOpen()) << "no answer came";
  };
  int open = 0, deepest = 0;
  std::function<void()> behind;  // what comes while the next box shows
  form->Ask = [&](const std::string& text, const std::string& caption, UINT flags) {
    asked.push_back({text, caption, flags});
    deepest = std::max(deepest, ++open);
    if (behind) std::exchange(behind, {})();
    --open;
    return IDOK;
  };

  behind = [&] {
    tick();
    rescale();
  };
  form->Dispatch([] { throw Error("无法保存模块"); });
  std::vector<std::string> texts;
  for (const AskedBox& box : asked) texts.push_back(box.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"无法保存模块.", "WMI refused the query.",
                                             "无法取得屏幕的工作区."}));

  ticksFail = false;
  tick();
  ticksFail = true;
  asked.clear();
  workArea = "无法取得窗口所在屏幕的工作区";
  behind = tick;
  rescale();
  texts.clear();
  for (const AskedBox& box : asked) texts.push_back(box.text);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"无法取得窗口所在屏幕的工作区.", "WMI refused the query."}));
  EXPECT_EQ(deepest, 1);
}

TEST_P(Form, EachDescribingLabelComesRightBeforeItsField) {
  const std::pair<const TControl*, const TControl*> pairs[] = {
      {&form->Label23, &form->Edit7},          {&form->Label24, &form->Edit8},
      {&form->Label21, &form->advstringgrid1}, {&form->Label20, &form->Label21},
      {&form->Label4, &form->Edit1},           {&form->Label19, &form->Edit6},
      {&form->Label14, &form->Edit2},          {&form->Label17, &form->Edit5},
  };
  for (const auto& [label, field] : pairs) {
    SCOPED_TRACE(label->Text() + " / " + field->Text());
    EXPECT_EQ(GetWindow(field->Handle, GW_HWNDPREV), label->Handle);
  }
}

// The map of the main window's controls for newcomers, as docs/controls.md
// holds it between its two markers: one row per control of the layout
// table, in its order.
std::string ControlsTable(const std::vector<TForm1::ControlEntry>& map) {
  auto quoted = [](const std::string& text) {
    std::string escaped;
    for (char c : text) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
    return text.empty() ? escaped : "\"" + escaped + "\"";
  };
  std::string table =
      "| Control | Kind | Caption | Tab | In | Handler | Its run | The loader's words |\n"
      "|---|---|---|---|---|---|---|---|\n";
  for (TForm1::ControlEntry entry : map) {
    // The map holds for every version.
    if (size_t at = entry.caption.find(KORVANE_VERSION); at != std::string::npos)
      entry.caption.replace(at, std::string_view(KORVANE_VERSION).size(), "<version>");
    table += "| `" + entry.name + "` | " + entry.kind + " | " + quoted(entry.caption) + " | " +
             quoted(entry.tab) + " | " + (entry.group.empty() ? "" : "`" + entry.group + "`") +
             " | " + (entry.handler.empty() ? "" : "`" + entry.handler + "`") + " | " +
             quoted(entry.run.None() ? std::string() : Say(*entry.run.what)) +
             (entry.run.writesToHandheld ? " (writes to the handheld)" : "") + " | " +
             (entry.command ? "`" + std::string(CommandRow(*entry.command).words) + "`" : "") +
             " |\n";
  }
  return table;
}

// The map in docs/ is the layout table's; with KORVANE_WRITE_CONTROLS_MAP
// set the test writes it there first.
TEST_P(Form, TheControlsMapInTheDocsIsTheLayoutTables) {
  std::string path = TestProgramFolder() + DOCS_FROM_TEST + "/controls.md";
  std::replace(path.begin(), path.end(), '/', '\\');
  const std::string begin = "<!-- made from the layout table -->\n";
  const std::string end = "<!-- end of the table -->\n";
  std::string doc = ReadBytes(path);
  size_t from = doc.find(begin), to = doc.find(end);
  ASSERT_NE(from, std::string::npos) << path;
  ASSERT_NE(to, std::string::npos) << path;
  from += begin.size();
  std::string made = ControlsTable(form->ControlMap());
  if (GetEnvironmentVariableW(L"KORVANE_WRITE_CONTROLS_MAP", nullptr, 0) > 0) {
    doc.replace(from, to - from, made);
    to = from + made.size();
    WriteBytes(path, doc);
  }
  EXPECT_EQ(doc.substr(from, to - from), made)
      << "docs/controls.md: run this test with KORVANE_WRITE_CONTROLS_MAP=1 to remake the table";
  // Spot checks of what the map says.
  EXPECT_NE(made.find("| `Button7` | button | \"从手机读取\" | \"COD文件管理  \" | `GroupBox5` | "
                      "`Button7Click` | \"从手机读取模块清单\" |"),
            std::string::npos);
  EXPECT_NE(made.find("| `Button3` | button | \"擦除\" | \"其他功能  \" | `GroupBox1` | "
                      "`Button3Click` | \"擦除机器\" (writes to the handheld) |"),
            std::string::npos);
  EXPECT_NE(made.find("| `Label3` | label | \"警告:此命令清空机器 慎重使用\" | \"其他功能  \" | "
                      "`GroupBox1` |  |  |"),
            std::string::npos);
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Show(const RECT& r) {
  return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + "}";
}

// At each screen setting the window is made for: all six tabs show side by
// side in the strip, and the main window and the call viewer open inside
// the work area, at their designed places, scaled, wherever those fit.
TEST_P(Form, EveryTabAndEveryWindowShowsAtEachScreenSetting) {
  struct Case {
    UINT dpi;
    RECT workArea;
    POINT mainWindow;  // its top left corner
  };
  const Case cases[] = {
      {96, {0, 0, 1280, 1024}, {269, 155}},
      {120, {0, 0, 1280, 1024}, {336, 194}},
      {144, {0, 0, 1280, 1024}, {288, 233}},  // 992 wide: inside the work area's right
      {192, {0, 0, 2560, 1600}, {538, 310}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("at " + std::to_string(c.dpi) + " dpi");
    form = std::make_unique<TForm1>(app);
    form->Ask = [this](const std::string& text, const std::string& caption, UINT flags) {
      asked.push_back({text, caption, flags});
      return answer;
    };
    form->ScreenDpi = [&c](HWND) { return c.dpi; };
    form->WorkArea = [&c](const RECT&) { return c.workArea; };
    form->Create();

    RECT window{};
    GetWindowRect(form->Handle, &window);
    EXPECT_TRUE(Inside(window, c.workArea)) << Show(window);
    EXPECT_EQ(window.left, c.mainWindow.x);
    EXPECT_EQ(window.top, c.mainWindow.y);

    HWND tabs = form->PageControl1.Handle;
    RECT strip{};
    GetClientRect(tabs, &strip);
    for (int i = 0; i < 6; ++i) {
      RECT tab{};
      SendMessageW(tabs, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&tab));
      EXPECT_TRUE(Inside(tab, strip)) << "tab " << i << " " << Show(tab) << " in " << Show(strip);
    }
    HWND arrows = FindWindowExW(tabs, nullptr, UPDOWN_CLASSW, nullptr);
    EXPECT_FALSE(arrows && IsWindowVisible(arrows)) << "the strip shows scroll arrows";

    // A DPI change whose proposed place spills over the work area.
    RECT proposed{c.workArea.right - 200, c.workArea.bottom - 100,
                  c.workArea.right - 200 + (window.right - window.left),
                  c.workArea.bottom - 100 + (window.bottom - window.top)};
    SendMessageW(form->Handle, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                 reinterpret_cast<LPARAM>(&proposed));
    GetWindowRect(form->Handle, &window);
    EXPECT_TRUE(Inside(window, c.workArea)) << "after a DPI change: " << Show(window);

    TForm2 viewer(form->ViewerOwner());
    GetWindowRect(viewer.Handle, &window);
    EXPECT_TRUE(Inside(window, c.workArea)) << "the viewer: " << Show(window);
    SendMessageW(viewer.Handle, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                 reinterpret_cast<LPARAM>(&proposed));
    GetWindowRect(viewer.Handle, &window);
    EXPECT_TRUE(Inside(window, c.workArea)) << "the viewer after a DPI change: " << Show(window);
  }
}

// The caption's height of the system made taller for the length of a
// test, and put back as it ends: Wine keeps it for its whole session, not
// for the process alone.
class TallerCaption {
 public:
  explicit TallerCaption(int pixels) {
    before_.cbSize = sizeof before_;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof before_, &before_, 0);
    NONCLIENTMETRICSW taller = before_;
    taller.iCaptionHeight += pixels;
    set_ = SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof taller, &taller, 0) != FALSE;
  }
  TallerCaption(const TallerCaption&) = delete;
  TallerCaption& operator=(const TallerCaption&) = delete;
  ~TallerCaption() {
    if (set_) SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof before_, &before_, 0);
  }
  bool Set() const { return set_; }

 private:
  NONCLIENTMETRICSW before_{};
  bool set_ = false;
};

// At each screen setting, under the classic caption and under a taller one
// (as Wine 10 and newer systems draw it), the client area holds the layout
// whole: the tab strip to the bottom of its frame, the status pane and the
// USB label; and the shown page lies inside the strip's frame.
TEST_P(Form, TheLayoutShowsWholeWhateverTheCaptionsHeight) {
  for (int taller : {0, 12}) {
    TallerCaption caption(taller);
    ASSERT_TRUE(caption.Set());
    for (UINT dpi : {96u, 120u, 144u}) {
      SCOPED_TRACE("at " + std::to_string(dpi) + " dpi, the caption " + std::to_string(taller) +
                   " pixels taller");
      form = std::make_unique<TForm1>(app);
      form->ScreenDpi = [dpi](HWND) { return dpi; };
      form->Create();
      auto place = [this](const TControl& control) {
        RECT r{};
        GetWindowRect(control.Handle, &r);
        MapWindowPoints(nullptr, form->Handle, reinterpret_cast<POINT*>(&r), 2);
        return r;
      };
      RECT client{};
      GetClientRect(form->Handle, &client);
      const std::pair<const char*, const TControl*> controls[] = {
          {"PageControl1", &form->PageControl1},
          {"RichEdit1", &form->RichEdit1},
          {"Label2", &form->Label2},
          {"Label1", &form->Label1}};
      for (const auto& [name, control] : controls)
        EXPECT_TRUE(Inside(place(*control), client))
            << name << " " << Show(place(*control)) << " in " << Show(client);
      EXPECT_TRUE(Inside(place(form->TabSheet1), place(form->PageControl1)));
    }
  }
}

// A text as the control draws it, and the font it draws it in.
struct Drawn {
  std::string control;
  std::wstring text;
  HFONT font;
};

// What each control of the window draws: its caption, the tab strip's
// captions, a module's Chinese title in a grid, a Chinese line in the status
// pane, each in the control's own font.
std::vector<Drawn> DrawnTexts(HWND root) {
  std::vector<Drawn> drawn;
  EnumChildWindows(
      root,
      [](HWND control, LPARAM context) {
        auto& drawn = *reinterpret_cast<std::vector<Drawn>*>(context);
        wchar_t name[64] = {};
        GetClassNameW(control, name, 64);
        std::wstring kind = name;
        auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
        text.resize(static_cast<size_t>(
            GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
        if (kind == WC_TABCONTROLW) {
          for (int i = 0; i < 6; ++i)
            drawn.push_back({"tab " + std::to_string(i), TabCaption(control, i), font});
        } else if (kind == kwin::kGridClass) {
          drawn.push_back({"grid", L"贪吃蛇 模块名称 net.qor.ui", font});
        } else if (kind == MSFTEDIT_CLASS) {
          // The pane draws in the font of its character format.
          CHARFORMAT2W format{};
          format.cbSize = sizeof format;
          SendMessageW(control, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
          LOGFONTW logical{};
          logical.lfHeight = -MulDiv(format.yHeight, 96, 1440);
          logical.lfCharSet = format.bCharSet;
          lstrcpynW(logical.lfFaceName, format.szFaceName, LF_FACESIZE);
          drawn.push_back(
              {"status pane", L"保存完成！命令执行失败", CreateFontIndirectW(&logical)});
        } else if (!text.empty() && kind != L"TTabSheet") {
          drawn.push_back({kwin::Narrow(text), text, font});
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&drawn));
  return drawn;
}

// The characters of the text that the font has no glyph for.
std::string MissingGlyphs(HWND window, const Drawn& drawn) {
  if (!drawn.font) return "no font";
  HDC dc = GetDC(window);
  HGDIOBJ before = SelectObject(dc, drawn.font);
  std::vector<WORD> glyphs(drawn.text.size());
  GetGlyphIndicesW(dc, drawn.text.c_str(), static_cast<int>(drawn.text.size()), glyphs.data(),
                   GGI_MARK_NONEXISTING_GLYPHS);
  SelectObject(dc, before);
  ReleaseDC(window, dc);
  std::wstring missing;
  for (size_t i = 0; i < glyphs.size(); ++i)
    if (glyphs[i] == 0xFFFF) missing += drawn.text[i];
  return kwin::Narrow(missing);
}

// Every caption of both windows has a glyph for each of its characters in
// the font its control draws it with, at each screen setting: nothing is
// drawn as the missing-glyph box.
TEST_P(Form, EveryCaptionHasItsGlyphsInItsOwnFont) {
  for (UINT dpi : {96u, 144u}) {
    SCOPED_TRACE("at " + std::to_string(dpi) + " dpi");
    form = std::make_unique<TForm1>(app);
    form->ScreenDpi = [dpi](HWND) { return dpi; };
    form->Create();
    TForm2 viewer(form->ViewerOwner());
    size_t checked = 0;
    for (HWND root : {form->Handle, viewer.Handle}) {
      for (const Drawn& drawn : DrawnTexts(root)) {
        ++checked;
        EXPECT_EQ(MissingGlyphs(root, drawn), "") << drawn.control;
        if (drawn.control == "status pane") DeleteObject(drawn.font);
      }
    }
    EXPECT_GT(checked, 60u);
  }
}

BOOL CALLBACK CollectSheets(HWND window, LPARAM context) {
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  if (std::wstring(name) == L"TTabSheet") {
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    reinterpret_cast<std::vector<std::string>*>(context)->push_back(kwin::Narrow(caption));
  }
  return TRUE;
}

TEST_P(Form, ProgramOpensItsSixTabsAndCleansUpWhenClosed) {
  std::string exe = app + "korvane.exe";
  ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "korvane.exe").c_str(),
                        kwin::Widen(exe).c_str(), FALSE));
  SpeakChinese(app);
  for (const char* name : {"dir.txt", "bmp.txt", "devicelog.txt"}) WriteBytes(app + name, "x");

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + kwin::Widen(exe) + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process));
  HWND window = WaitForWindowOf(process.dwProcessId, L"TForm1");
  ASSERT_NE(window, nullptr) << "no main window appeared";
  wchar_t caption[32] = {};
  GetWindowTextW(window, caption, 32);
  EXPECT_EQ(std::wstring(caption), L"Korvane");
  std::vector<std::string> sheets;
  EnumChildWindows(window, CollectSheets, reinterpret_cast<LPARAM>(&sheets));
  EXPECT_EQ(sheets, kTabCaptions);

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_FALSE(Exists(app + "dir.txt"));
  EXPECT_FALSE(Exists(app + "bmp.txt"));
  EXPECT_TRUE(Exists(app + "devicelog.txt"));
}

}  // namespace
}  // namespace korvane::testing
