// The language korvane speaks from its start: the settings' [ui] lang forces
// Chinese or English, any other value follows the user's language. The cases
// run in the Chinese locale and once more in a Western one (CMakeLists.txt).

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "AppFixture.h"
#include "korvane/catalogue.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

class LanguageAtStart : public AppFixture {};
// A folder both locales' code pages hold.
INSTANTIATE_TEST_SUITE_P(AppFolder, LanguageAtStart, ::testing::Values("korvane langue"));

// The user's own language in the locale the test runs in.
Language SystemLanguage() { return GetACP() == 936 ? Language::Chinese : Language::English; }

// A window's text, asked for as another process asks: with WM_GETTEXT.
std::string WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
    return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  text.resize(copied);
  return kwin::Narrow(text);
}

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
        if (!search->caption.empty() && search->caption != kwin::Widen(WindowText(child)))
          return TRUE;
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
          line = WindowText(pane);
          while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        }
      }
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
      TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(line, FillPlaceholders(TextOf(TextId::LineLoaderToolNotFound, c.spoken),
                                     {app + "zemblor.exe"}));
  }
}

}  // namespace
}  // namespace korvane::testing
