// The language korvane speaks from its start: the settings' [ui] lang forces
// Chinese or English, any other value follows the user's language; and the
// window, its questions, its error box and the title of a run speak it. The
// cases run in the Chinese locale and once more in a Western one
// (CMakeLists.txt).

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "AppFixture.h"
#include "korvane/catalogue.h"
#include "korvane/text.h"
#include "kwin/language.h"
#include "kwin/text.h"
#include "window_text.h"

namespace korvane::testing {
namespace {

class LanguageAtStart : public AppFixture {};
// A folder both locales' code pages hold.
INSTANTIATE_TEST_SUITE_P(AppFolder, LanguageAtStart, ::testing::Values("korvane langue"));

// The user's own language in the locale the test runs in.
Language SystemLanguage() { return GetACP() == 936 ? Language::Chinese : Language::English; }

// The first child of the window with that class or caption.
HWND FindChild(HWND window, const std::wstring& className, const std::wstring& caption) {
  struct Search {
    const std::wstring &className, &caption;
    HWND found;
  } search{className, caption, nullptr};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (lstrcmpiW(name, search->className.c_str()) != 0) return TRUE;
        if (!search->caption.empty() && search->caption != window_text::Of(child)) return TRUE;
        search->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// korvane started from the application folder reads the module list without
// its loader tool: the pane's line says so in the language chosen.
TEST_P(LanguageAtStart, TheSettingsKeyForcesEachLanguage) {
  ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "korvane.exe").c_str(),
                        kwin::Widen(app + "korvane.exe").c_str(), FALSE));
  ASSERT_TRUE(DeleteFileW(kwin::Widen(app + "zemblor.exe").c_str()));
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "ini").c_str(), nullptr));
  struct Case {
    const char* settings;
    Language spoken;
  };
  const Case cases[] = {
      {"[ui]\r\nlang=en\r\n", Language::English},
      {"[ui]\r\nlang=zh\r\n", Language::Chinese},
      {"[UI]\r\nLang = EN\r\n", Language::English},
      {"[ui]\r\nlang=fr\r\n", SystemLanguage()},
      {"", SystemLanguage()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteBytes(app + "ini\\set.ini", c.settings);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + kwin::Widen(app + "korvane.exe") + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    HWND window = WaitForWindowOf(process.dwProcessId, L"TForm1");
    EXPECT_NE(window, nullptr) << "no main window appeared";
    std::string line;
    if (window) {
      // The button's caption in either language.
      HWND read = nullptr;
      for (Language language : {Language::Chinese, Language::English})
        if (!read)
          read = FindChild(window, L"Button",
                           kwin::Widen(TextOf(TextId::ButtonReadModules, language)));
      HWND pane = FindChild(window, L"RICHEDIT50W", L"");
      EXPECT_NE(read, nullptr);
      EXPECT_NE(pane, nullptr);
      if (read && pane) {
        PostMessageW(read, BM_CLICK, 0, 0);
        for (int i = 0; i < 200 && line.empty(); ++i) {
          Sleep(50);
          line = kwin::Narrow(window_text::Of(pane));
          while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        }
      }
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
      TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(line, MissingLoaderLine(c.spoken));
  }
}

class SpokenLanguage : public AppFixture {
 protected:
  void TearDown() override {
    SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HANG", nullptr);
    SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HOLD", nullptr);
    SetLanguage(Language::Chinese);
    AppFixture::TearDown();
  }
};
INSTANTIATE_TEST_SUITE_P(AppFolder, SpokenLanguage, ::testing::Values("korvane"));

// The window made in the language korvane chooses, as at its start, for a
// user without the settings key: the tabs, a question, an error box and the
// title while a run goes on speak the user's language. On a Western system
// they are English.
TEST_P(SpokenLanguage, TheWindowSpeaksTheUsersLanguage) {
  Language language =
      ChooseLanguage(form->SettingsFile().LanguageSetting(), kwin::UserInterfaceLanguage());
  ASSERT_EQ(language, SystemLanguage());
  SetLanguage(language);
  auto text = [&](TextId id) { return std::string(TextOf(id, language)); };
  auto asks = form->Ask;
  form = std::make_unique<TForm1>(app);
  form->Ask = asks;
  form->Create();

  const TextId tabs[] = {TextId::TabModules, TextId::TabDevice,   TextId::TabScreenshot,
                         TextId::TabBuild,   TextId::TabSettings, TextId::TabAbout};
  std::vector<std::string> shown, expected;
  for (int i = 0; i < 6; ++i) {
    shown.push_back(kwin::Narrow(TabCaption(form->PageControl1.Handle, i)));
    expected.push_back(text(tabs[i]));
  }
  EXPECT_EQ(shown, expected);
  if (language == Language::English) {
    EXPECT_EQ(shown, (std::vector<std::string>{"&COD files", "&Device", "Scree&nshot", "&java2cod",
                                               "Se&ttings", "A&bout"}));
  }

  // The question before a deletion, answered with Cancel.
  form->advstringgrid1.SetRowCount(2);
  form->advstringgrid1.SetCell(1, 1, "m1");
  form->advstringgrid1.AddCheckBox(0, 1, true);
  form->advstringgrid1.SetFixedCols(0);
  answer = IDCANCEL;
  form->Dispatch(&TForm1::Button9Click);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, text(TextId::QuestionDeleteOne) + "\nm1");
  EXPECT_EQ(asked[0].caption, text(TextId::CaptionDeleteQuestion));

  // The error box of a save folder that is no full path.
  asked.clear();
  form->Edit7.SetText("cod");
  form->Dispatch(&TForm1::Button10Click);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, ErrorBoxText(FillPlaceholders(text(TextId::ErrorFolderNotFullPath),
                                                         {text(TextId::WhatCodFolder), "cod"})));
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));

  // The title while the device information is read from a tool that does
  // not end, until Esc stops it.
  const std::wstring hold = L"korvane-language-" + std::to_wstring(GetCurrentProcessId());
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HANG", L"tool");
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_HOLD", hold.c_str());
  std::wstring title;
  std::thread reader([&] {
    for (int i = 0; i < 400; ++i, Sleep(50)) {
      HANDLE held = OpenMutexW(SYNCHRONIZE, FALSE, hold.c_str());
      if (!held) continue;
      CloseHandle(held);
      break;
    }
    Sleep(200);
    wchar_t caption[256] = {};
    InternalGetWindowText(form->Handle, caption, 256);
    title = caption;
    PostMessageW(form->Handle, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  });
  form->Dispatch(&TForm1::Button12Click);
  reader.join();
  // The seconds are the only part the test cannot know.
  std::string running = kwin::Narrow(title);
  std::string before = FillPlaceholders(text(TextId::TitleRunning),
                                        {"Korvane", text(TextId::ActivityReadDeviceInfo)});
  std::string start = before.substr(0, before.find("{3}"));
  std::string end = before.substr(before.find("{3}") + 3);
  EXPECT_TRUE(running.starts_with(start) && running.ends_with(end)) << running;
  EXPECT_EQ(form->RichEdit1.Lines().back(), text(TextId::LineRunStopped));
}

}  // namespace
}  // namespace korvane::testing
