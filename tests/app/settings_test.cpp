// The settings file without a window: what a read gives, what a write
// refuses before it writes, a file in another encoding, a value too long to
// read whole, and a file that cannot be written.

#include "Settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "AppFixture.h"
#include "korvane/error.h"
#include "korvane/text.h"
#include "kwin/text.h"
#include "system_text.h"

namespace korvane::testing {
namespace {

using systemtext::Local;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = kwin::Narrow(temp) + "korvane-settings-" + std::to_string(GetCurrentProcessId()) +
              "-" + std::to_string(GetTickCount64()) + "\\";
    ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder_).c_str(), nullptr));
    file_ = folder_ + "set.ini";
  }
  void TearDown() override {
    DeleteFileW(kwin::Widen(file_).c_str());
    RemoveDirectoryW(kwin::Widen(folder_).c_str());
  }

  std::string ErrorOf(const std::function<void()>& action) const {
    try {
      action();
    } catch (const Error& error) {
      return error.what();
    }
    return "no error";
  }

  std::string folder_, file_;
};

TEST_F(SettingsFile, ReadsGiveTheValueOrNothingWhenTheFileSectionOrKeyIsMissing) {
  Settings settings(file_);
  // No file: nothing, which each setting reads as its default.
  EXPECT_EQ(settings.Read(SettingKey::CodFolder), std::nullopt);
  EXPECT_EQ(settings.Folder(SettingKey::CodFolder), "0");
  EXPECT_FALSE(settings.HideSystemModules());
  WriteBytes(file_, kwin::ToCodePage(Local("[PATH]\r\nP2 =  D:\\模块 \r\np3=\r\n[duqucod]\r\ndq="
                                           "\"1\"\r\n[guanlian]\r\ngl=0\r\n"),
                                     CP_ACP));
  struct Case {
    SettingKey key;
    const char* label;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      // Case-blind names, blanks around the value and one pair of quotes
      // removed, as the platform reads them.
      {SettingKey::CodFolder, "p2", Local("D:\\模块")},
      // A key that holds nothing, or "0", is there.
      {SettingKey::ScreenshotFolder, "p3", ""},
      {SettingKey::ExplorerVerb, "gl", "0"},
      {SettingKey::HideSystemModules, "dq", "1"},
      {SettingKey::InstallFolder, "p1", std::nullopt},
      {SettingKey::Language, "lang", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(settings.Read(c.key), c.value);
  }
  EXPECT_EQ(settings.Folder(SettingKey::ScreenshotFolder), "");
  EXPECT_EQ(settings.InstallFolder(), std::nullopt);
  EXPECT_TRUE(settings.HideSystemModules());
  EXPECT_FALSE(settings.ExplorerVerb());
  EXPECT_EQ(settings.LanguageSetting(), std::nullopt);
}

TEST_F(SettingsFile, WhatIsWrittenReadsBackAndWhatCannotIsRefusedUnwritten) {
  Settings settings(file_);
  for (const std::string& value :
       {Local("E:\\模块 文件\\游戏"), std::string(""), "D:\\" + std::string(2044, 'x')}) {
    settings.Write(SettingKey::InstallFolder, value);
    EXPECT_EQ(settings.Read(SettingKey::InstallFolder), value);
  }
  const std::string written = ReadBytes(file_);
  struct Case {
    std::string value;
    const char* problem;
  };
  const Case cases[] = {
      {"D:\\" + systemtext::CharacterOutside(CP_ACP) + "usb", "含有系统代码页以外的字符"},
      {"D:\\" + std::string(2045, 'x'), "长于 2047 个字符"},
      {"\"D:\\cod\"", "两端是一对引号"},
      {" D:\\cod", ""},
      {"D:\\a\r\nb", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 12));
    std::string error = ErrorOf([&] { settings.Write(SettingKey::CodFolder, c.value); });
    EXPECT_EQ(error.rfind("COD保存路径“", 0), 0u) << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    EXPECT_NE(error.find("无法原样保存，未保存"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(file_), written);
  }
}

TEST_F(SettingsFile, AFileInUtf8OrUtf16IsReadAndWrittenInItsEncoding) {
  const std::string text = "[path]\r\np2=D:\\旧\r\n";
  std::wstring wide = kwin::Widen(text);
  std::string utf16 = "\xFF\xFE";
  for (wchar_t c : wide)
    utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  for (const std::string& bytes : {"\xEF\xBB\xBF" + text, utf16}) {
    SCOPED_TRACE(bytes.substr(0, 2) == "\xFF\xFE" ? "UTF-16" : "UTF-8");
    WriteBytes(file_, bytes);
    Settings settings(file_);
    EXPECT_EQ(settings.Read(SettingKey::CodFolder), "D:\\旧");
    settings.Write(SettingKey::CodFolder, Local("D:\\新"));
    EXPECT_EQ(settings.Read(SettingKey::CodFolder), Local("D:\\新"));
    EXPECT_EQ(ReadBytes(file_).rfind(bytes.substr(0, 2), 0), 0u);
  }
  // Bytes that are not what the mark says: refused, the file left as it is.
  const std::string broken = "\xEF\xBB\xBF[path]\r\np2=D:\\\xFF\r\n";
  WriteBytes(file_, broken);
  std::string error =
      ErrorOf([&] { Settings(file_).Write(SettingKey::ScreenshotFolder, "D:\\shots"); });
  EXPECT_EQ(error.rfind("设置文件" + file_ + "开头标明是UTF-8编码", 0), 0u) << error;
  EXPECT_EQ(ReadBytes(file_), broken);
}

TEST_F(SettingsFile, AValueTooLongToReadWholeIsSaidToBeCutAndNeverWrittenBackCut) {
  const std::string file = "[path]\r\np2=D:\\" + std::string(5000, 'x') + "\r\n";
  WriteBytes(file_, file);
  Settings settings(file_);
  EXPECT_TRUE(settings.IsCut(SettingKey::CodFolder));
  EXPECT_FALSE(settings.IsCut(SettingKey::ScreenshotFolder));
  std::string cut = settings.Read(SettingKey::CodFolder).value_or("");
  EXPECT_EQ(Utf16Length(cut), 2047u);
  EXPECT_EQ(settings.CutValueText(SettingKey::CodFolder),
            "COD保存路径在设置文件" + file_ + "中长于 2047 个字符，只读到了前 2047 个");
  std::string error = ErrorOf([&] { settings.Write(SettingKey::CodFolder, cut); });
  EXPECT_NE(error.find("为免把它截短写回，未保存"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(file_), file);
  settings.Write(SettingKey::CodFolder, "D:\\cod");
  EXPECT_EQ(settings.Read(SettingKey::CodFolder), "D:\\cod");
}

// The bound itself: a value exactly as long as a read returns whole reads
// back whole and is saved again as it is; one character more is cut at the
// bound and never written back cut. Counted in characters, as the platform
// counts them: the system's letters are two bytes each in code page 936.
TEST_F(SettingsFile, AValueAtTheBoundReadsBackWholeAndOneCharacterMoreIsCut) {
  const std::string letter = Local("游");
  std::string letters;
  for (int i = 0; i < 2044; ++i) letters += letter;
  struct Case {
    std::string value;
    bool cut;
  };
  const Case cases[] = {
      {"D:\\" + std::string(2044, 'x'), false},
      {"D:\\" + std::string(2045, 'x'), true},
      {"D:\\" + letters, false},
      {"D:\\" + letters + letter, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(Utf16Length(c.value)) + " characters " + c.value.substr(3, 3));
    const std::string file = kwin::ToCodePage("[path]\r\np2=" + c.value + "\r\n", CP_ACP);
    WriteBytes(file_, file);
    Settings settings(file_);
    EXPECT_EQ(settings.IsCut(SettingKey::CodFolder), c.cut);
    const std::string read = settings.Read(SettingKey::CodFolder).value_or("");
    EXPECT_EQ(Utf16Length(read), 2047u);
    EXPECT_EQ(c.value.rfind(read, 0), 0u);
    std::string error = ErrorOf([&] { settings.Write(SettingKey::CodFolder, read); });
    if (c.cut)
      EXPECT_NE(error.find("为免把它截短写回，未保存"), std::string::npos) << error;
    else
      EXPECT_EQ(error, "no error");
    EXPECT_EQ(ReadBytes(file_), file);  // saved again as it was, or left as it was
  }
}

TEST_F(SettingsFile, AFileThatCannotBeWrittenIsAnErrorWithTheSystemsReason) {
  Settings settings(folder_ + "ini\\set.ini");
  EXPECT_EQ(ErrorOf([&] { settings.Write(SettingKey::HideSystemModules, "1"); }),
            "Unable to write to " + folder_ + "ini\\set.ini. " +
                kwin::SystemErrorText(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(settings.Read(SettingKey::HideSystemModules), std::nullopt);
}

}  // namespace
}  // namespace korvane::testing
