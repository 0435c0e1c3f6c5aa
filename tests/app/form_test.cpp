// The main window's creation and destruction, in this process and as the
// program itself; its layout at each screen setting.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppFixture.h"
#include "Unit2.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

const std::vector<std::string> kTabCaptions = {"COD文件管理  ", "其他功能  ", "HX截图  ",
                                               "java2cod  ",    "设置 ",      " 关于 "};

class Form : public AppFixture {};
INSTANTIATE_TEST_SUITE_P(AppFolder, Form, ::testing::Values("korvane"));

TEST_P(Form, CreationReadsTheBufferSizeAndShowsTheFirstOfSixTabs) {
  EXPECT_EQ(form->StatusBufferSize, 2400);
  EXPECT_FALSE(form->RangePending);
  HWND tabs = form->PageControl1.Handle;
  ASSERT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 6);
  for (int i = 0; i < 6; ++i) {
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(kwin::Narrow(text), kTabCaptions[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(form->PageControl1.ActivePage(), 0);
  EXPECT_TRUE(GetWindowLongW(form->TabSheet1.Handle, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(GetWindowLongW(form->TabSheet2.Handle, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(form->Title(), "korvane_app_test");
}

// The buffer size is read once at creation: its field shows it and takes no
// typing or pasting, but can still be reached and read from the keyboard.
TEST_P(Form, TheBufferSizeFieldTakesNoTyping) {
  HWND field = form->Edit1.Handle;
  SetFocus(field);
  SendMessageW(field, EM_SETSEL, 0, -1);
  for (wchar_t c : std::wstring(L"99")) SendMessageW(field, WM_CHAR, c, 1);
  SendMessageW(field, WM_KEYDOWN, VK_DELETE, 1);
  SendMessageW(field, WM_CHAR, VK_BACK, 1);
  EXPECT_EQ(form->Edit1.Text(), "2400");
  EXPECT_TRUE(GetWindowLongW(field, GWL_STYLE) & WS_TABSTOP);
  EXPECT_TRUE(IsWindowEnabled(field));
}

TEST_P(Form, DestructionDeletesTheListingAndScreenshotOutputsOnly) {
  for (const char* name :
       {"dir.txt", "ss.txt", "bmp.txt", "jar.txt", "devicelog.txt", "jarcod.txt"})
    WriteBytes(app + name, "x");
  form.reset();
  for (const char* gone : {"dir.txt", "ss.txt", "bmp.txt", "jar.txt"})
    EXPECT_FALSE(Exists(app + gone)) << gone;
  for (const char* kept : {"devicelog.txt", "jarcod.txt"}) EXPECT_TRUE(Exists(app + kept)) << kept;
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
      {144, {0, 0, 1280, 1024}, {284, 233}},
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

    TForm2 viewer(*form);
    GetWindowRect(viewer.Handle, &window);
    EXPECT_TRUE(Inside(window, c.workArea)) << "the viewer: " << Show(window);
    SendMessageW(viewer.Handle, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                 reinterpret_cast<LPARAM>(&proposed));
    GetWindowRect(viewer.Handle, &window);
    EXPECT_TRUE(Inside(window, c.workArea)) << "the viewer after a DPI change: " << Show(window);
  }
}

struct FoundWindow {
  DWORD process;
  HWND window;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM context) {
  auto* found = reinterpret_cast<FoundWindow*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  // Shown only once all its controls exist.
  if (process != found->process || std::wstring(name) != L"TForm1" || !IsWindowVisible(window))
    return TRUE;
  found->window = window;
  return FALSE;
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
  for (const char* name : {"dir.txt", "bmp.txt", "devicelog.txt"}) WriteBytes(app + name, "x");

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + kwin::Widen(exe) + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process));
  FoundWindow found{process.dwProcessId, nullptr};
  for (int i = 0; i < 300 && !found.window; ++i) {
    Sleep(50);
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&found));
  }
  ASSERT_NE(found.window, nullptr) << "no main window appeared";
  wchar_t caption[32] = {};
  GetWindowTextW(found.window, caption, 32);
  EXPECT_EQ(std::wstring(caption), L"Korvane");
  std::vector<std::string> sheets;
  EnumChildWindows(found.window, CollectSheets, reinterpret_cast<LPARAM>(&sheets));
  EXPECT_EQ(sheets, kTabCaptions);

  PostMessageW(found.window, WM_CLOSE, 0, 0);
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

// A started korvane.exe and its main window.
struct Started {
  PROCESS_INFORMATION process{};
  HWND window = nullptr;

  explicit Started(const std::string& exe) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + kwin::Widen(exe) + L"\"";
    EXPECT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
  }
  ~Started() {
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (process.hProcess) {
      if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  HWND WaitForWindow() {
    FoundWindow found{process.dwProcessId, nullptr};
    for (int i = 0; i < 300 && !found.window; ++i) {
      Sleep(50);
      EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&found));
    }
    return window = found.window;
  }
  // The exit code once ended within the time, or nothing.
  std::optional<DWORD> EndsWithin(DWORD milliseconds) const {
    if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
  }
};

TEST_P(Form, OneKorvanePerFolderASecondStartShowsTheFirstAndEnds) {
  std::string root = app.substr(0, app.find_last_of('\\', app.size() - 2) + 1);
  std::string other = root + "另一个 korvane\\";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(other).c_str(), nullptr));
  for (const std::string& folder : {app, other})
    ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "korvane.exe").c_str(),
                          kwin::Widen(folder + "korvane.exe").c_str(), FALSE));
  Started first(app + "korvane.exe");
  ASSERT_NE(first.WaitForWindow(), nullptr) << "no main window appeared";

  struct Case {
    std::string exe;
    bool ends;
  };
  std::wstring upper = kwin::Widen(app);
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  const Case cases[] = {
      {app + "korvane.exe", true},
      {kwin::Narrow(upper) + "KORVANE.EXE", true},
      {other + "korvane.exe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    ShowWindow(first.window, SW_MINIMIZE);
    Started second(c.exe);
    if (c.ends) {
      EXPECT_EQ(second.EndsWithin(20000), std::optional<DWORD>(0));
      EXPECT_FALSE(IsIconic(first.window));
      EXPECT_EQ(GetForegroundWindow(), first.window);
    } else {
      EXPECT_NE(second.WaitForWindow(), nullptr) << "the other folder's korvane did not start";
      EXPECT_EQ(second.EndsWithin(0), std::nullopt);
    }
    EXPECT_EQ(first.EndsWithin(0), std::nullopt);
  }
}

}  // namespace
}  // namespace korvane::testing
