// The settings file and the settings tab: what the buttons write, what the
// next start shows, the write error and the folder browsers.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "AppFixture.h"
#include "Files.h"
#include "FormAccess.h"
#include "korvane/error.h"
#include "korvane/text.h"
#include "korvane/text.h"
#include "kwin/text.h"
#include "system_text.h"

namespace korvane::testing {
namespace {

using systemtext::Local;

const char kMissing[] = "<missing>";

class SettingsTab : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "ini").c_str(), nullptr));
  }

  std::string Ini() const { return app + "ini\\set.ini"; }

  // A value as the file holds it, read past korvane.
  std::string Stored(const char* section, const char* key) const {
    wchar_t value[2048] = {};
    GetPrivateProfileStringW(kwin::Widen(section).c_str(), kwin::Widen(key).c_str(),
                             kwin::Widen(kMissing).c_str(), value, 2048,
                             kwin::Widen(Ini()).c_str());
    return kwin::Narrow(value);
  }

  // The main window as the program's next start creates it.
  void Restart() {
    form.reset();
    form = std::make_unique<TForm1>(app);
    form->Ask = [this](const std::string& text, const std::string& caption, UINT flags) {
      asked.push_back({text, caption, flags});
      return answer;
    };
    form->Create();
  }

  static void Click(const TControl& control) { SendMessageW(control.Handle, BM_CLICK, 0, 0); }
};

INSTANTIATE_TEST_SUITE_P(AppFolders, SettingsTab, ::testing::Values("korvane", "工具 100%"));

TEST_P(SettingsTab, SavedFoldersAreWrittenStrippedAndShownAtTheNextStart) {
  struct Case {
    std::string edit7, edit8;      // typed
    std::string shown7, shown8;    // shown after saving
    std::string stored7, stored8;  // p2, p3; also shown at the next start
  };
  const Case cases[] = {
      {"D:\\cod\\", "D:\\shots\\", "D:\\cod\\", "D:\\shots", "D:\\cod\\", "D:\\shots"},
      {"D:\\cod", "C:\\", "D:\\cod", "C:", "D:\\cod", "C:"},
      {"D:\\cod", "D:\\shots\\\\", "D:\\cod", "D:\\shots\\", "D:\\cod", "D:\\shots\\"},
      {"  D:\\cod  ", " D:\\shots\\\t", "  D:\\cod  ", "D:\\shots", "D:\\cod", "D:\\shots"},
      {" D:\\cod", " D:\\shots ", " D:\\cod", " D:\\shots ", "D:\\cod", "D:\\shots"},
      {Local("E:\\模块 文件\\"), Local("D:\\截图\\"), Local("E:\\模块 文件\\"), Local("D:\\截图"),
       Local("E:\\模块 文件\\"), Local("D:\\截图")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit7 + " | " + c.edit8);
    form->Edit7.SetText(c.edit7);
    form->Edit8.SetText(c.edit8);
    Click(form->Button21);
    EXPECT_EQ(form->Edit7.Text(), c.shown7);
    EXPECT_EQ(form->Edit8.Text(), c.shown8);
    EXPECT_EQ(Stored("path", "p2"), c.stored7);
    EXPECT_EQ(Stored("path", "p3"), c.stored8);
    // A plain INI file in the ANSI code page.
    std::string bytes = ReadBytes(Ini());
    EXPECT_NE(bytes.find(kwin::ToCodePage("p2=" + c.stored7 + "\r\n", CP_ACP)), std::string::npos)
        << bytes;
    Restart();
    EXPECT_EQ(form->Edit7.Text(), c.stored7);
    EXPECT_EQ(form->Edit8.Text(), c.stored8);
    EXPECT_FALSE(form->CheckBox6.Checked());
    EXPECT_FALSE(form->CheckBox7.Checked());
  }
  EXPECT_TRUE(asked.empty());
}

TEST_P(SettingsTab, StartUpReadsTheFourSettingsOnly1CountingAsYes) {
  struct Case {
    std::optional<std::string> file;  // UTF-8, written in the ANSI code page
    std::string edit7, edit8;
    bool checkBox6, checkBox7;
  };
  const Case cases[] = {
      {std::nullopt, "0", "0", false, false},
      {"", "0", "0", false, false},
      {"[guanlian]\r\ngl=1\r\n[duqucod]\r\ndq=1\r\n[path]\r\np2=D:\\cod\r\np3=\r\n", "D:\\cod", "",
       true, true},
      {"[guanlian]\r\ngl=yes\r\n[duqucod]\r\ndq=01\r\n[path]\r\np1=D:\\in\r\n", "0", "0", false,
       false},
      {"[guanlian]\r\ngl = 1 \r\n[duqucod]\r\ndq=0\r\n", "0", "0", true, false},
      {Local("[path]\r\np2=D:\\模块\r\np3=  E:\\截图 100%  \r\n"), Local("D:\\模块"),
       Local("E:\\截图 100%"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.value_or("no file"));
    DeleteFileW(kwin::Widen(Ini()).c_str());
    if (c.file) WriteBytes(Ini(), kwin::ToCodePage(*c.file, CP_ACP));
    Restart();
    EXPECT_EQ(form->Edit7.Text(), c.edit7);
    EXPECT_EQ(form->Edit8.Text(), c.edit8);
    EXPECT_EQ(form->CheckBox6.Checked(), c.checkBox6);
    EXPECT_EQ(form->CheckBox7.Checked(), c.checkBox7);
  }
}

TEST_P(SettingsTab, HidingSystemModulesIsKeptOnlyWhenConfirmed) {
  ASSERT_FALSE(form->CheckBox7.Checked());
  Click(form->CheckBox7);
  Click(form->Button20);
  EXPECT_EQ(Stored("duqucod", "dq"), "1");
  Click(form->CheckBox7);  // not confirmed
  ASSERT_FALSE(form->CheckBox7.Checked());
  Restart();
  EXPECT_TRUE(form->CheckBox7.Checked());
  Click(form->CheckBox7);
  Click(form->Button20);
  EXPECT_EQ(Stored("duqucod", "dq"), "0");
  Restart();
  EXPECT_FALSE(form->CheckBox7.Checked());
}

// Each save says in the pane what it saved, in place of an older message;
// one that failed says nothing of saving.
TEST_P(SettingsTab, EachSaveSaysInThePaneWhatItSaved) {
  struct Case {
    const char* label;
    std::function<void()> act;
    std::vector<std::string> pane;
  };
  const Case cases[] = {
      {"hide system modules",
       [&] {
         form->CheckBox7.SetChecked(true);
         Click(form->Button20);
       },
       {"已保存：读取时隐藏\"系统模块\" = 是"}},
      {"show them",
       [&] {
         form->CheckBox7.SetChecked(false);
         Click(form->Button20);
       },
       {"已保存：读取时隐藏\"系统模块\" = 否"}},
      {"folders, as written",
       [&] {
         form->Edit7.SetText(Local("  D:\\模块 文件\\ "));
         form->Edit8.SetText(Local("D:\\截图\\"));
         Click(form->Button21);
       },
       {"已保存：COD保存路径 = " + Local("D:\\模块 文件\\"),
        "已保存：截图保存路径 = " + Local("D:\\截图")}},
      {"empty folders, which are refused",
       [&] {
         form->Edit7.SetText("");
         form->Edit8.SetText(" ");
         Click(form->Button21);
       },
       {"COD保存路径“”不是完整路径：请填写以盘符开头的文件夹（如 D:\\cod）或网络文件夹（如 "
        "\\\\服务器\\共享\\cod）。COD保存路径未保存，仍是“" +
            Local("D:\\模块 文件\\") + "”",
        "截图保存路径“”不是完整路径：请填写以盘符开头的文件夹（如 D:\\cod）或网络文件夹（如 "
        "\\\\服务器\\共享\\cod）。截图保存路径未保存，仍是“" +
            Local("D:\\截图") + "”"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    form->RichEdit1.AppendLine("an older message");
    c.act();
    EXPECT_TRUE(asked.empty()) << asked[0].text;
    EXPECT_EQ(form->RichEdit1.Lines(), c.pane);
  }
  ASSERT_TRUE(DeleteFileW(kwin::Widen(Ini()).c_str()));
  ASSERT_TRUE(RemoveDirectoryW(kwin::Widen(app + "ini").c_str()));
  for (const TButton* button : {&form->Button20, &form->Button21}) {
    form->RichEdit1.Clear();
    Click(*button);
    EXPECT_TRUE(form->RichEdit1.Lines().empty());
  }
  EXPECT_EQ(asked.size(), 2u);
}

TEST_P(SettingsTab, PathSettingsOfOtherCommands) {
  EXPECT_EQ(form->SettingsFile().InstallFolder(), std::nullopt);
  const std::string folder = Local("D:\\安装 包");
  form->SettingsFile().Write(SettingKey::InstallFolder, folder);
  EXPECT_EQ(form->SettingsFile().InstallFolder(), folder);
  EXPECT_EQ(Stored("path", "p1"), folder);
  form->SettingsFile().Write(SettingKey::InstallFolder, "");
  EXPECT_EQ(form->SettingsFile().InstallFolder(), "");
}

TEST_P(SettingsTab, WithoutTheIniFolderEverySaveFailsAndNothingIsLeftPending) {
  ASSERT_TRUE(RemoveDirectoryW(kwin::Widen(app + "ini").c_str()));
  const std::string error = "Unable to write to " + app + "ini\\set.ini. " +
                            kwin::SystemErrorText(ERROR_PATH_NOT_FOUND) + ".";
  form->Edit7.SetText("D:\\cod");
  form->Edit8.SetText("D:\\shots\\");
  Click(form->Button21);
  EXPECT_EQ(form->Edit8.Text(), "D:\\shots");  // done before the first write
  Click(form->Button20);
  EXPECT_THROW(form->SettingsFile().Write(SettingKey::InstallFolder, "x"), Error);
  ASSERT_EQ(asked.size(), 2u);
  for (const AskedBox& box : asked) {
    EXPECT_EQ(box.text, error);
    EXPECT_EQ(box.flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  }
  EXPECT_FALSE(Exists(app + "ini"));
  // The failed values are not written later along with another one.
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "ini").c_str(), nullptr));
  Click(form->Button20);
  EXPECT_EQ(Stored("duqucod", "dq"), "0");
  EXPECT_EQ(Stored("path", "p2"), kMissing);
  EXPECT_EQ(Stored("path", "p3"), kMissing);
  EXPECT_EQ(Stored("path", "p1"), kMissing);
}

TEST_P(SettingsTab, ValuesTheFileCannotHoldExactlyAreRefusedBeforeAnythingIsWritten) {
  form->Edit7.SetText("D:\\cod");
  form->Edit8.SetText("D:\\shots");
  Click(form->Button21);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  const std::string ini = ReadBytes(Ini());
  struct Case {
    std::string edit7, edit8;
    std::string named, reason;
    bool box;  // refused by the file, else by the runs' rule in the pane
    // Where the folder goes, the code page that cannot write the case's
    // character (the COD folder into scripts, the screenshot folder into
    // command lines): a system whose code page writes it has no such case.
    std::wstring character;
    UINT codePage;
  };
  const Case cases[] = {
      // A soft hyphen would come back as "-", a broken bar as "|", letters
      // outside the code page as "?": the runs' rule refuses them first.
      {"D:\\\u00ADusb", "D:\\shots", "COD保存路径", "写不出的字符 U+00AD", false, L"\u00AD",
       CP_OEMCP},
      {"D:\\cod", "D:\\a\u00A6b", "截图保存路径", "写不出的字符 U+00A6", false, L"\u00A6", CP_ACP},
      {"D:\\\u00C5\u00C5", "D:\\shots", "COD保存路径", "写不出的字符 U+00C5", false, L"\u00C5",
       CP_OEMCP},
      {"D:\\cod", "D:\\\u6A21\u5757", "截图保存路径", "写不出的字符 U+6A21", false, L"\u6A21",
       CP_ACP},
      {"\"D:\\cod\"", "D:\\shots", "COD保存路径", "不是完整路径", false, L"", CP_ACP},
      // Folders the system reads otherwise than they are written, and one
      // longer than the interpreter can enter, refused by the runs' rule.
      {"C:\\x:y", "D:\\shots", "COD保存路径", "数据流", false, L"", CP_ACP},
      {"C:\\x\\a:b\\c", "D:\\shots", "COD保存路径", "数据流", false, L"", CP_ACP},
      {"D:\\cod", "C:\\s:t", "截图保存路径", "数据流", false, L"", CP_ACP},
      {"C:\\x\\abc.", "D:\\shots", "COD保存路径", "以点或空格结尾", false, L"", CP_ACP},
      {"C:\\x\\abc \\d", "D:\\shots", "COD保存路径", "以点或空格结尾", false, L"", CP_ACP},
      {"D:\\cod", "C:\\x\\abc.", "截图保存路径", "以点或空格结尾", false, L"", CP_ACP},
      {"C:\\x\\" + std::string(295, 'x'), "D:\\shots", "COD保存路径", "太长", false, L"", CP_ACP},
      {"D:\\cod", "C:\\x\\" + std::string(295, 'x'), "截图保存路径", "太长", false, L"", CP_ACP},
      {"D:\\" + std::string(2045, 'x'), "D:\\shots", "COD保存路径", "太长", false, L"", CP_ACP},
  };
  for (const Case& c : cases) {
    if (!c.character.empty() && systemtext::Holds(c.codePage, c.character)) continue;
    SCOPED_TRACE(c.reason + " " + c.named);
    asked.clear();
    form->Edit7.SetText(c.edit7);
    form->Edit8.SetText(c.edit8);
    Click(form->Button21);
    std::string refusal = c.box ? (asked.empty() ? "" : asked[0].text)
                                : form->RichEdit1.Lines().at(c.named == "COD保存路径" ? 0 : 1);
    EXPECT_EQ(asked.size(), c.box ? 1u : 0u);
    EXPECT_EQ(refusal.rfind(c.named + "“", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
    EXPECT_EQ(ReadBytes(Ini()), ini);  // the refused folder not written, the other as it was
  }
  asked.clear();
  EXPECT_THROW(form->SettingsFile().Write(SettingKey::InstallFolder,
                                          "D:\\" + systemtext::CharacterOutside(CP_ACP) + "usb"),
               Error);
  EXPECT_EQ(ReadBytes(Ini()), ini);

  // What is written reads back whole: the longest value, folders in the
  // system's letters.
  const std::string longest = "D:\\" + std::string(2044, 'x');
  for (const std::string& value : {longest, Local("E:\\模块 文件\\游戏")}) {
    form->SettingsFile().Write(SettingKey::InstallFolder, value);
    EXPECT_EQ(form->SettingsFile().InstallFolder(), value);
  }
}

// The settings file in UTF-8 or UTF-16 after its byte-order mark, as an
// editor may save it: read and written as the profile functions do, so that
// a save is never taken for cut short. A file whose bytes are not what its
// mark says is refused before anything is written.
TEST_P(SettingsTab, SettingsFilesWithAByteOrderMarkAreReadAsTheyAreWritten) {
  const std::string text = "[path]\r\np2=D:\\旧\r\n";
  auto utf16 = [&](bool bigEndian) {
    std::wstring wide = kwin::Widen(text);
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (wchar_t c : wide) {
      char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
      bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string mark;  // the file's first bytes after the save
  };
  const Case cases[] = {
      {"UTF-8", "\xEF\xBB\xBF" + text, "\xEF\xBB\xBF"},
      {"UTF-16 little-endian", utf16(false), "\xFF\xFE"},
      {"UTF-16 big-endian", utf16(true), "\xFE\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    WriteBytes(Ini(), c.bytes);
    Restart();
    EXPECT_EQ(form->Edit7.Text(), "D:\\旧");
    form->Edit7.SetText(Local("D:\\模块"));
    form->Edit8.SetText(Local("D:\\截图"));
    Click(form->Button21);
    EXPECT_TRUE(asked.empty()) << asked[0].text;
    EXPECT_EQ(Stored("path", "p2"), Local("D:\\模块"));
    EXPECT_EQ(Stored("path", "p3"), Local("D:\\截图"));
    EXPECT_EQ(ReadBytes(Ini()).rfind(c.mark, 0), 0u);
  }
  const std::string broken[] = {"\xEF\xBB\xBF[path]\r\np2=D:\\\xFF\r\n", utf16(false) + "x",
                                utf16(true).substr(0, 6) + "\xD8\x00"};
  for (const std::string& bytes : broken) {
    asked.clear();
    WriteBytes(Ini(), bytes);
    Restart();
    form->Edit7.SetText(Local("D:\\模块"));
    form->Edit8.SetText(Local("D:\\截图"));
    Click(form->Button21);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind("设置文件" + Ini() + "开头标明是", 0), 0u) << asked[0].text;
    EXPECT_EQ(ReadBytes(Ini()), bytes);
  }
}

// A value longer than a read returns whole is reported at the start and
// never written back cut; a new value replaces it.
TEST_P(SettingsTab, AValueTooLongToReadWholeIsReportedAndNeverWrittenBackCut) {
  // The second is cut just after a blank, which saving strips.
  const std::string p2s[] = {"D:\\" + std::string(5000, 'x'),
                             "D:\\" + std::string(2043, 'x') + " " + std::string(100, 'y')};
  for (const std::string& p2 : p2s) {
    asked.clear();
    const std::string file = "[path]\r\np2=" + p2 + "\r\np3=D:\\shots\r\n";
    WriteBytes(Ini(), file);
    Restart();
    EXPECT_EQ(Utf16Length(form->Edit7.Text()), 2047u);
    EXPECT_EQ(form->Edit8.Text(), "D:\\shots");
    ASSERT_EQ(form->RichEdit1.Lines().size(), 1u);
    EXPECT_EQ(form->RichEdit1.Lines()[0].rfind("COD保存路径在设置文件" + Ini() + "中长于 2047", 0),
              0u)
        << form->RichEdit1.Lines()[0];
    form->Edit8.SetText("D:\\new shots");
    Click(form->Button21);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].text.find("为免把它截短写回，未保存"), std::string::npos) << asked[0].text;
    EXPECT_EQ(ReadBytes(Ini()), file);
  }

  asked.clear();
  form->Edit7.SetText("D:\\cod");
  Click(form->Button21);
  EXPECT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_EQ(Stored("path", "p2"), "D:\\cod");
  EXPECT_EQ(Stored("path", "p3"), "D:\\new shots");
  Restart();
  EXPECT_TRUE(form->RichEdit1.Lines().empty());
}

// At the bound: a folder exactly as long as a read returns whole shows whole
// at the start with nothing said, and 保存 refuses it for its length only, as
// no run could enter it; one character more is said to be cut, and is not
// saved.
TEST_P(SettingsTab, AFolderAtTheBoundIsReadWholeAndSavedAgainOneCharacterMoreIsCut) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "one character more" : "at the bound");
    asked.clear();
    const std::string p2 = "D:\\" + std::string(cut ? 2045 : 2044, 'x');
    const std::string file = "[path]\r\np2=" + p2 + "\r\np3=D:\\shots\r\n";
    WriteBytes(Ini(), file);
    Restart();
    EXPECT_EQ(form->Edit7.Text(), p2.substr(0, 2047));
    EXPECT_EQ(form->RichEdit1.Lines().size(), cut ? 1u : 0u);
    Click(form->Button21);
    EXPECT_EQ(asked.size(), cut ? 1u : 0u);
    if (cut) {
      EXPECT_NE(asked.at(0).text.find("为免把它截短写回，未保存"), std::string::npos);
    } else {
      EXPECT_TRUE(asked.empty()) << asked[0].text;
      const std::string line = form->RichEdit1.Lines().at(0);
      EXPECT_EQ(line.rfind("COD保存路径“" + p2 + "”太长", 0), 0u) << line;
    }
    EXPECT_EQ(ReadBytes(Ini()), file);
  }
}

TEST_P(SettingsTab, AWriteCutShortOnAFullDiskIsReportedNotPassedAsSaved) {
  std::wstring disk(MAX_PATH, L'\0');
  disk.resize(GetEnvironmentVariableW(L"KORVANE_FULL_DISK", disk.data(), MAX_PATH));
  if (disk.empty()) GTEST_SKIP() << "full_disk_test.sh runs it on a small tmpfs";
  const std::string folder = kwin::Narrow(disk) + "\\" + FolderName() + "\\";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder + "ini").c_str(), nullptr));
  // A settings file of exactly one page, and no page left beside it: any
  // longer file is cut short.
  const std::string head = "[path]\r\np1=";
  WriteBytes(folder + "ini\\set.ini", head + std::string(4096 - head.size() - 2, 'x') + "\r\n");
  const std::string filler = folder + "filler";
  HANDLE file = CreateFileW(kwin::Widen(filler).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string page(4096, 'f');
  DWORD written = 0;
  while (WriteFile(file, page.data(), 4096, &written, nullptr) && written == 4096) {
  }
  CloseHandle(file);

  form.reset();
  form = std::make_unique<TForm1>(folder);
  form->Ask = [this](const std::string& text, const std::string& caption, UINT flags) {
    asked.push_back({text, caption, flags});
    return answer;
  };
  form->Create();
  form->Edit7.SetText("D:\\cod");
  form->Edit8.SetText("D:\\shots");
  Click(form->Button21);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text,
            "COD保存路径没有完整写入设置文件" + folder + "ini\\set.ini（磁盘可能已满），未保存.");

  // With room again the same click saves both.
  ASSERT_TRUE(DeleteFileW(kwin::Widen(filler).c_str()));
  Click(form->Button21);
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(form->SettingsFile().Read(SettingKey::CodFolder), "D:\\cod");
  EXPECT_EQ(form->SettingsFile().Read(SettingKey::ScreenshotFolder), "D:\\shots");
  form.reset();
  DeleteFileW(kwin::Widen(folder + "ini\\set.ini").c_str());
  RemoveDirectoryW(kwin::Widen(folder + "ini").c_str());
  RemoveDirectoryW(kwin::Widen(folder).c_str());
}

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(kwin::Widen(folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(kwin::Narrow(found.cFileName));
  while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// The save folder and the screenshot folder follow one set of rules, all
// checked before anything is made: a relative folder would land wherever a
// file dialog left the current folder, a device name is entered as a folder
// and sends the files elsewhere, and a name outside the code page is created
// before the script or command line that could not name it is refused.
TEST_P(SettingsTab, SaveAndScreenshotFoldersOutsideTheRulesAreRefusedBeforeAnythingIsMade) {
  const std::string root = app.substr(0, app.find_last_of('\\', app.size() - 2) + 1);
  ASSERT_TRUE(SetCurrentDirectoryW(kwin::Widen(root).c_str()));
  struct Use {
    TEdit& edit;
    void (TForm1::*handler)();
    const char* what;
  };
  const Use uses[] = {{form->Edit7, &TForm1::Button10Click, "COD保存路径"},
                      {form->Edit8, &TForm1::Button1Click, "截图保存路径"}};
  struct Case {
    std::string folder;
    const char* reason;
  };
  const Case cases[] = {
      {"0", "不是完整路径"},
      {"shots", "不是完整路径"},
      {"", "不是完整路径"},
      {"C:shots", "不是完整路径"},
      {root + "NUL", "设备名"},
      {root + "nul.txt", "设备名"},
      {root + "Com1", "设备名"},
      {root + "lpt9 .log", "设备名"},
      {root + "aux\\shots", "设备名"},
      {root + "new\\CON", "设备名"},
      {root + "CONOUT$", "设备名"},
      {root + "\uD55C", "写不出的字符 U+D55C"},
      {root + "new\\\uD55C", "写不出的字符 U+D55C"},
      {root + "x:y", "数据流"},
      {root + "x\\a:b\\c", "数据流"},
      {root + "abc.", "以点或空格结尾"},
      {root + "abc \\d", "以点或空格结尾"},
      {root + std::string(300 - Utf16Length(root), 'x'), "太长"},
  };
  // A module checked, so that saving gets as far as its folder.
  form->advstringgrid1.SetRowCount(2);
  form->advstringgrid1.SetCell(1, 1, "m");
  form->advstringgrid1.AddCheckBox(0, 1, true);
  const std::vector<std::string> before = Listing(root);
  for (const Use& use : uses) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(use.what) + " " + c.folder);
      asked.clear();
      use.edit.SetText(c.folder);
      form->Dispatch(use.handler);
      ASSERT_EQ(asked.size(), 1u);
      // A long folder is broken into lines the box can show.
      std::string text = asked[0].text;
      std::erase(text, '\n');
      EXPECT_EQ(text.rfind(std::string(use.what) + "“" + c.folder + "”", 0), 0u) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
      EXPECT_EQ(Listing(root), before);
    }
  }
  EXPECT_TRUE(Runs().empty());
  // A folder chosen in the browser is refused by the same rule, with its
  // reason, and its field keeps what it held.
  const std::string chosen[] = {root + "abc.", root + "x:y"};
  for (const std::string& folder : chosen) {
    SCOPED_TRACE(folder);
    form->FolderBrowser = [&](const std::string&, const std::string&) { return folder; };
    for (auto [edit, handler] : {std::pair{&form->Edit7, &TForm1::Button22Click},
                                 std::pair{&form->Edit8, &TForm1::Button23Click}}) {
      asked.clear();
      edit->SetText("D:\\kept");
      form->Dispatch(handler);
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_NE(asked[0].text.find("“" + folder + "”"), std::string::npos) << asked[0].text;
      EXPECT_EQ(edit->Text(), "D:\\kept");
    }
  }

  // A drive alone is the screenshot folder's root, as 保存 leaves C:\.
  asked.clear();
  form->Edit8.SetText("C:");
  form->Dispatch(&TForm1::Button1Click);
  EXPECT_TRUE(asked.empty()) << asked[0].text;
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_NE(Runs()[0].commandLine.find(" -u screenshot C:\\2"), std::string::npos)
      << Runs()[0].commandLine;
}

// A visible top-level window of the thread besides the main one, as the
// call viewer. Made visible by its style alone: a window really shown takes
// Wine seconds to take down again.
struct OtherWindow {
  OtherWindow() {
    SetWindowLongW(handle, GWL_STYLE, GetWindowLongW(handle, GWL_STYLE) | WS_VISIBLE);
  }
  ~OtherWindow() { DestroyWindow(handle); }
  HWND handle = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
};

TEST_P(SettingsTab, FolderBrowsersFillTheirFieldOnlyWhenConfirmed) {
  struct Seen {
    std::string title, startFolder;
    bool quietDrives, otherEnabled;
  };
  OtherWindow other;
  std::vector<Seen> seen;
  std::optional<std::string> choice;
  form->FolderBrowser = [&](const std::string& title, const std::string& startFolder) {
    seen.push_back({title, startFolder, (GetErrorMode() & SEM_FAILCRITICALERRORS) != 0,
                    IsWindowEnabled(other.handle) != FALSE});
    return choice;
  };
  TForm1Access::SetBrowseStartFolder(*form, "D:\\last");  // not for these two
  const UINT errorMode = GetErrorMode();
  struct Case {
    const TButton& button;
    const TEdit& edit;
    const char* title;
  };
  const Case cases[] = {{form->Button22, form->Edit7, "COD保存路径"},
                        {form->Button23, form->Edit8, "BMP截图保存路径"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    c.edit.SetText("D:\\old");
    seen.clear();
    choice = std::nullopt;
    Click(c.button);
    EXPECT_EQ(c.edit.Text(), "D:\\old");
    choice = "E:\\新 文件夹";
    Click(c.button);
    EXPECT_EQ(c.edit.Text(), "E:\\新 文件夹");
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
      EXPECT_EQ(s.title, c.title);
      EXPECT_EQ(s.startFolder, "");
      EXPECT_TRUE(s.quietDrives);
      EXPECT_FALSE(s.otherEnabled);
    }
    EXPECT_EQ(GetErrorMode(), errorMode);
    EXPECT_TRUE(IsWindowEnabled(other.handle));
  }
  EXPECT_EQ(Stored("path", "p2"), kMissing);  // nothing saved until 保存
  EXPECT_TRUE(asked.empty());
}

TEST_P(SettingsTab, BrowseForFolderOpensAtTheStartFolder) {
  OtherWindow other;
  std::vector<std::string> startFolders;
  std::optional<std::string> choice = "E:\\cod";
  form->FolderBrowser = [&](const std::string& title, const std::string& startFolder) {
    EXPECT_EQ(title, "选择");
    EXPECT_FALSE(IsWindowEnabled(other.handle));
    startFolders.push_back(startFolder);
    return choice;
  };
  TForm1Access::SetBrowseStartFolder(*form, "D:\\上次 100%");
  EXPECT_EQ(form->BrowseForFolder("选择"), "E:\\cod");
  choice = std::nullopt;
  EXPECT_EQ(form->BrowseForFolder("选择"), std::nullopt);
  EXPECT_EQ(startFolders, (std::vector<std::string>(2, "D:\\上次 100%")));
  EXPECT_TRUE(IsWindowEnabled(other.handle));
}

// Presses a button of the folder browser when it becomes active, that is
// when it has opened; meanwhile nothing else runs on the thread.
class BrowserPresser {
 public:
  explicit BrowserPresser(int button) {
    button_ = button;
    hook_ = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
  }
  ~BrowserPresser() { UnhookWindowsHookEx(hook_); }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    HWND window = reinterpret_cast<HWND>(wParam);
    wchar_t name[16] = {};
    if (code == HCBT_ACTIVATE && GetClassNameW(window, name, 16) && std::wstring(name) == L"#32770")
      PostMessageW(window, WM_COMMAND, button_, 0);
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static inline int button_ = IDCANCEL;
  HHOOK hook_;
};

// Reads a folder's listing, so that its access time, which Linux sets at the
// first reading after a change, stays put while the browser reads it again.
void ListOnce(const std::string& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(kwin::Widen(folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

TEST_P(SettingsTab, PlatformBrowserSelectsTheStartFolderAndCancels) {
  // Wine's browser matches the start folder against the tree's items with
  // their times, access time included; under the Temp folder, which other
  // programs keep changing, the times move while the browser opens.
  std::string parent = "C:\\korvane-browse-" + std::to_string(GetCurrentProcessId());
  if (!CreateDirectoryW(kwin::Widen(parent).c_str(), nullptr)) GTEST_SKIP() << "C:\\ is read-only";
  std::string start = parent + "\\" + FolderName();
  TForm1Access::SetBrowseStartFolder(*form, start);
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(start).c_str(), nullptr));
  for (const std::string& folder : {parent, start}) ListOnce(folder);
  {
    BrowserPresser ok(IDOK);
    EXPECT_EQ(form->BrowseForFolder("选择"), start);
  }
  {
    BrowserPresser cancel(IDCANCEL);
    form->Edit7.SetText("D:\\old");
    Click(form->Button22);
    EXPECT_EQ(form->Edit7.Text(), "D:\\old");
  }
  EXPECT_TRUE(IsWindowEnabled(form->Handle));
  RemoveDirectoryW(kwin::Widen(start).c_str());
  RemoveDirectoryW(kwin::Widen(parent).c_str());
}

// 保存 applies the runs' rule: a folder they would refuse is not saved, its
// field shows the value kept again and the pane says why; the other folder
// is saved.
TEST_P(SettingsTab, SaveRefusesAFolderTheRunsWouldRefuseKeepingTheOldValue) {
  const std::string root = app.substr(0, app.find_last_of('\\', app.size() - 2) + 1);
  const std::string old7 = root + "cods", old8 = root + "shots";
  form->Edit7.SetText(old7);
  form->Edit8.SetText(old8);
  Click(form->Button21);
  struct Field {
    TEdit &edit, &other;
    const char *key, *otherKey, *named;
    std::string kept;
  };
  const Field fields[] = {{form->Edit7, form->Edit8, "p2", "p3", "COD保存路径", old7},
                          {form->Edit8, form->Edit7, "p3", "p2", "截图保存路径", old8}};
  struct Case {
    std::string folder;
    const char* reason;
  };
  const Case cases[] = {
      {"", "不是完整路径"},
      {"0", "不是完整路径"},
      {"D:\\a/b", "含有“/”"},
      {root + "NUL", "是设备名"},
      {root + "new\\con.txt", "是设备名"},
      // Still to be made, with a name no code page of korvane's lines holds.
      {root + "Ελένη new", "写不出的字符 U+03"},
  };
  const std::vector<std::string> made = Listing(root);
  for (const Field& field : fields) {
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(field.named) + " " + c.folder);
      std::string other = root + "other " + std::to_string(++n);
      field.edit.SetText(c.folder);
      field.other.SetText(other);
      Click(form->Button21);
      EXPECT_TRUE(asked.empty()) << asked[0].text;
      EXPECT_EQ(Stored("path", field.key), field.kept);
      EXPECT_EQ(field.edit.Text(), field.kept);
      EXPECT_EQ(Stored("path", field.otherKey), other);
      std::vector<std::string> pane = form->RichEdit1.Lines();
      ASSERT_EQ(pane.size(), 2u);
      const std::string& refusal = pane[field.key == std::string("p2") ? 0 : 1];
      EXPECT_EQ(refusal.rfind(std::string(field.named) + "“" + c.folder + "”", 0), 0u) << refusal;
      EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
      EXPECT_TRUE(
          refusal.ends_with(std::string("。") + field.named + "未保存，仍是“" + field.kept + "”"))
          << refusal;
      EXPECT_EQ(Listing(root), made);
    }
    // Back to the old value of the other field.
    field.other.SetText(field.key == std::string("p2") ? old8 : old7);
    Click(form->Button21);
  }
}

// A folder whose name the settings file, in the system's code page, cannot
// hold is kept by its short form, as the installer writes one; the field
// shows what is kept, and the runs use it.
TEST_P(SettingsTab, AFolderTheFileCannotHoldIsKeptByItsShortForm) {
  const std::string root = app.substr(0, app.find_last_of('\\', app.size() - 2) + 1);
  const std::string folder = root + "Ελένη cods";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder).c_str(), nullptr));
  form->Edit7.SetText(folder);
  form->Edit8.SetText(root + "shots");
  Click(form->Button21);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  const std::string kept = Stored("path", "p2");
  EXPECT_NE(kept, folder);
  EXPECT_TRUE(kwin::FitsCodePage(kept, CP_ACP)) << kept;
  std::optional<FileStamp> a = StampOf(kept), b = StampOf(folder);
  ASSERT_TRUE(a && b) << kept;
  EXPECT_EQ(a->index, b->index);
  EXPECT_EQ(form->Edit7.Text(), kept);
  EXPECT_EQ(form->RichEdit1.Lines().at(0), "已保存：COD保存路径 = " + kept);
}

}  // namespace
}  // namespace korvane::testing
