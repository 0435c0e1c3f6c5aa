/*
 * Tests kwin's text conversions: FromCodePage and ToCodePage between UTF-8 and a Windows code
 * page, Widen and Narrow between UTF-8 and UTF-16, FitsCodePage, and SystemErrorText. Each case
 * table is walked under SCOPED_TRACE, so a failure names the case that broke.
 */
#include "kwin/text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace kwin {
namespace {

TEST(CodePages, ConvertChineseBothWays) {
  struct Case {
    const char* gbk;
    const char* utf8;
  };
  const Case cases[] = {
      {"\xB1\xA3\xB4\xE6\xCD\xEA\xB3\xC9\xA3\xA1", "保存完成！"},
      {"C:\\\xD3\xCE\xCF\xB7\\a.cod", "C:\\游戏\\a.cod"},
      {"plain\r\n", "plain\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(FromCodePage(c.gbk, 936), c.utf8);
    EXPECT_EQ(ToCodePage(c.utf8, 936), c.gbk);
    // The system's own code pages by their symbolic names.
    EXPECT_EQ(FromCodePage(c.gbk, CP_OEMCP), FromCodePage(c.gbk, GetOEMCP()));
    EXPECT_EQ(FromCodePage(c.gbk, CP_ACP), FromCodePage(c.gbk, GetACP()));
  }
}

TEST(CodePages, AsciiTextConvertsAsTheSystemConvertsIt) {
  std::string ascii;
  for (int c = 0; c < 128; ++c) ascii += static_cast<char>(c);
  // Every byte below 128 must come back unchanged, in fixed code pages and in the system's own
  // ones named symbolically.
  for (unsigned codePage : {936u, 437u, 1252u, unsigned{CP_OEMCP}, unsigned{CP_ACP}}) {
    SCOPED_TRACE(codePage);
    EXPECT_EQ(FromCodePage(ascii, codePage), ascii);
  }
  // Widening plain ASCII gives one wchar_t per byte, with the same value.
  EXPECT_EQ(Widen(ascii), std::wstring(ascii.begin(), ascii.end()));
  // ASCII text in front of a two-byte character must not shift where that character's bytes are
  // read from.
  EXPECT_EQ(FromCodePage(ascii + "\xB1\xA3", 936), ascii + "保");
  // In UTF-7 "+" starts characters written in base64: ASCII bytes, not
  // ASCII text.
  EXPECT_EQ(FromCodePage("a+ZeVnLA-b", CP_UTF7), "a日本b");
  // "+-" is UTF-7's escape for a literal plus sign.
  EXPECT_EQ(FromCodePage("1+-1", CP_UTF7), "1+1");
}

TEST(CodePages, WidenAndNarrowKeepCharactersBeyondTheBasicPlane) {
  const std::string text = "中文 \xF0\x9F\x98\x80 x";
  std::wstring wide = Widen(text);
  // A character beyond the basic plane, four bytes in UTF-8, becomes a surrogate pair of two
  // wchar_t, and Narrow joins the pair back.
  EXPECT_EQ(wide, L"中文 \xD83D\xDE00 x");
  EXPECT_EQ(Narrow(wide), text);
  EXPECT_EQ(Widen(""), L"");
}

TEST(CodePages, FitsHoldsWhatEachCodePageHolds) {
  struct Case {
    const char* text;
    unsigned codePage;
    bool fits;
  };
  const Case cases[] = {
      {"保存完成！", 936, true},
      {"保存完成！", 1252, false},
      {"Sauvegardé ü", 1252, true},
      {"Sauvegardé ü", 437, true},
      {"€", 437, false},
      {"¦", 437, false},
      {"保存 € ü \xF0\x9F\x98\x80", CP_UTF8, true},
      {"", 1252, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.codePage));
    EXPECT_EQ(FitsCodePage(c.text, c.codePage), c.fits);
  }
}

TEST(SystemErrorText, HasNoTrailingBreakOrFullStop) {
  for (DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND}) {
    std::string text = SystemErrorText(error);
    SCOPED_TRACE(text);
    ASSERT_FALSE(text.empty());
    // The last character must not be a space, CR, LF or full stop.
    EXPECT_EQ(std::string(" \r\n.").find(text.back()), std::string::npos);
    EXPECT_FALSE(text.ends_with("。"));
  }
  // For this code the fallback text names the error by its decimal value: 0x2000ABCD is 536914893.
  EXPECT_EQ(SystemErrorText(0x2000ABCD), "系统错误 536914893");
}

}  // namespace
}  // namespace kwin
