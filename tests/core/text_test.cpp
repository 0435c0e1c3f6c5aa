/*
 * Checks the text helpers of korvane/text.h, mostly with tables: each row pairs an input with the
 * output expected of a helper, and a loop runs the helper on each row under SCOPED_TRACE so a
 * failure names its row. The cases cover splitting paths at backslash and colon, counting UTF-8
 * text by characters, bytes and UTF-16 units, ampersand access keys, escaping control bytes,
 * trimming, and how error box text gets its full stop and line breaks. The last test builds the
 * NUL-separated filter string of an open dialog.
 */
#include "korvane/text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// One row for ExtractBaseName: a path, and the name left once its folder and its last extension
// are cut off.
struct BaseNameCase {
  const char* path;
  const char* base;
};

TEST(ExtractBaseName, CutsFolderAndLastExtension) {
  // Only the last dot of the file name counts, so my.app.cod gives my.app. A dot in a folder name
  // (a.b) leaves readme whole, a trailing dot leaves x, a drive colon ends the folder like a
  // backslash does, and a path ending in a backslash has an empty base name.
  const BaseNameCase cases[] = {
      {R"(C:\work\my.app.cod)", "my.app"},
      {R"(C:\a.b\readme)", "readme"},
      {"x.", "x"},
      {"b.COD", "b"},
      {"C:game.jar", "game"},
      {"plain", "plain"},
      {R"(D:\游戏\贪吃蛇.cod)", "贪吃蛇"},
      {R"(C:\dir\)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractBaseName(c.path), c.base);
  }
}

TEST(ExtractFileNameAndPath, SplitAfterTheLastBackslashOrColon) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // The folder keeps its trailing separator, so folder plus name gives the path back. With no
  // separator the folder is empty, and with a trailing backslash the name is empty.
  const Case cases[] = {
      {R"(D:\dev\Game.jar)", R"(D:\dev\)", "Game.jar"},
      {R"(C:\my dev\my.game.jar)", R"(C:\my dev\)", "my.game.jar"},
      {"C:App.COD", "C:", "App.COD"},
      {"plain", "", "plain"},
      {R"(C:\dir\)", R"(C:\dir\)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFilePath(c.path), c.folder);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
  }
}

// The count is of characters: two Chinese characters of three bytes each come back as six bytes. A
// text shorter than the count comes back whole.
TEST(FirstCharacters, CountsCharactersNotBytes) {
  EXPECT_EQ(FirstCharacters(R"(D:\cod)", 2), "D:");
  EXPECT_EQ(FirstCharacters("0", 2), "0");
  EXPECT_EQ(FirstCharacters("", 2), "");
  EXPECT_EQ(FirstCharacters("游戏存档", 2), "游戏");
}

TEST(AccessKey, IsTheCharacterAfterTheFirstSingleAmpersand) {
  struct Case {
    const char* caption;
    char32_t key;
    const char* shown;
  };
  // A doubled ampersand is shown as one and never marks a key, and a lone ampersand at the end
  // marks nothing. The key is upper-cased, so &m gives M. No key is expected when the ampersand
  // comes before a Chinese character, yet (&S) after Chinese text still gives S.
  const Case cases[] = {
      {"&Read modules", U'R', "Read modules"},
      {"Read &modules", U'M', "Read modules"},
      {"Save && e&xit", U'X', "Save & exit"},
      {"-&f", U'F', "-f"},
      {"Make &ALX...", U'A', "Make ALX..."},
      {"&1 more", U'1', "1 more"},
      {"No key", 0, "No key"},
      {"...", 0, "..."},
      {"A && B", 0, "A & B"},
      {"ends with &", 0, "ends with &"},
      {"保存(&S)", U'S', "保存(S)"},
      {"&保存", 0, "保存"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(AccessKey(c.caption), c.key);
    EXPECT_EQ(WithoutAccessKey(c.caption), c.shown);
  }
}

TEST(TimeStampText, WritesFourteenDigitsYearFirst) {
  EXPECT_EQ(TimeStampText(2007, 9, 8, 14, 30, 5), "20070908143005");
  EXPECT_EQ(TimeStampText(2026, 12, 31, 0, 0, 59), "20261231000059");
}

TEST(Utf16Length, CountsSurrogatePairsAsTwo) {
  // Each BMP character is one UTF-16 unit, Chinese ones too, while a four-byte UTF-8 sequence is a
  // surrogate pair and counts as two.
  EXPECT_EQ(Utf16Length("abc"), 3u);
  EXPECT_EQ(Utf16Length("中文"), 2u);
  EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);
}

TEST(ShownControls, WritesControlCharactersAsHexEscapes) {
  // Bytes below 0x20, and 0x7F, become \x with two upper-case hex digits. The second call passes
  // the length 3 explicitly so the embedded NUL is not taken for the end of the text.
  EXPECT_EQ(ShownControls("a\nb\r\t\x7F\x1F c"), "a\\x0Ab\\x0D\\x09\\x7F\\x1F c");
  EXPECT_EQ(ShownControls(std::string_view("x\0y", 3)), "x\\x00y");
  EXPECT_EQ(ShownControls("中文 \\x"), "中文 \\x");  // other bytes stay as they are
}

TEST(CharacterEnd, TakesTheLeadByteAndItsContinuationBytes) {
  struct Case {
    std::string_view text;
    std::size_t at, end;
  };
  // CharacterEnd returns the offset just past the character starting at `at`. Its length comes
  // from the lead byte, capped at four bytes and at the end of the text. A stray continuation byte
  // also takes the continuation bytes after it, so 80 80 61 from offset 0 ends at 2.
  const Case cases[] = {
      {"ab", 0, 1},
      {"ab", 1, 2},
      {"\xC3\xA9\x78", 0, 2},          // two bytes, then "x"
      {"x中", 1, 4},                   // three
      {"\xF0\x9F\x98\x80\x78", 0, 4},  // four
      {"\xE4\xB8", 0, 2},              // cut off at the end of the text
      {"\xF0\x80\x80\x80\x80", 0, 4},  // never more than four bytes
      {"\x80\x80\x61", 0, 2},          // a stray continuation: one character
  };
  for (const Case& c : cases) EXPECT_EQ(CharacterEnd(c.text, c.at), c.end) << c.text;
  // Utf16Units judges by the lead byte alone: only a four-byte lead gives two units.
  EXPECT_EQ(Utf16Units('a'), 1u);
  EXPECT_EQ(Utf16Units('\xE4'), 1u);
  EXPECT_EQ(Utf16Units('\xF0'), 2u);
}

TEST(Strip, RemovesBlanksAndControlsAtBothEnds) {
  EXPECT_EQ(Strip(" \t C:\\My Files \r\n"), "C:\\My Files");
  EXPECT_EQ(Strip("   "), "");
  EXPECT_EQ(Strip("中文 "), "中文");
}

// A full stop is added only when the last character sorts after '.'. '?' gets one, while ')', '-'
// and '.' itself get none. A Chinese last character also gets one, and an empty text stays empty.
TEST(ErrorBoxText, AddsFullStopOnlyAfterCharactersSortingAfterIt) {
  EXPECT_EQ(ErrorBoxText("Cannot create D:\\shots"), "Cannot create D:\\shots.");
  EXPECT_EQ(ErrorBoxText("done."), "done.");
  EXPECT_EQ(ErrorBoxText("what?"), "what?.");
  EXPECT_EQ(ErrorBoxText("(x)"), "(x)");  // ")" sorts before "."
  EXPECT_EQ(ErrorBoxText("a-"), "a-");    // so does "-"
  EXPECT_EQ(ErrorBoxText("文件不存在"), "文件不存在.");
  EXPECT_EQ(ErrorBoxText(""), "");
}

// A long path breaks into lines the box can show, after a backslash where
// one fits; blanks and wide characters are breaks of the box's own.
TEST(ErrorBoxText, BreaksRunsLongerThanTheBoxShowsIntoLines) {
  // A run of exactly kErrorBoxRunLimit characters stays on one line, and one more character goes
  // to the next line. Where a backslash fits, the break comes after it. A blank, a CRLF or a wide
  // character already ends a run. The curly quote counts into the run, so the last 'a' moves down,
  // and é counts as one character although it takes two bytes.
  const std::size_t limit = kErrorBoxRunLimit;
  const std::string a(limit, 'a'), b(limit - 10, 'b'), c(30, 'c');
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {a, a + "."},
      {a + "x", a + "\nx."},
      {a + a + "x", a + "\n" + a + "\nx."},
      {"D:\\" + b + "\\" + c, "D:\\" + b + "\\\n" + c + "."},
      {"D:\\" + b + "\\" + c + "\\" + a, "D:\\" + b + "\\\n" + c + "\\\n" + a + "."},
      {a + " " + a + "x", a + " " + a + "\nx."},
      // Quotation marks are no wide characters.
      {"无法创建“" + a + "”。", "无法创建“" + a.substr(1) + "\na”。."},
      {"无法创建" + a + "。", "无法创建" + a + "。."},
      {a + "\r\n" + a, a + "\r\n" + a + "."},
      {a + "\u00E9\u00E9", a + "\n\u00E9\u00E9."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ErrorBoxText(c.text), c.shown);
  }
}

TEST(OpenDialogFilter, EndsEachPartWithNulAndTheWholeWithOneMore) {
  using namespace std::string_literals;
  // Each | becomes a NUL and the whole text ends with one more NUL. The s suffix makes the
  // expected values std::strings, so their embedded NULs are kept.
  EXPECT_EQ(OpenDialogFilter("cod files (*.cod)|*.cod"), "cod files (*.cod)\0*.cod\0\0"s);
  EXPECT_EQ(OpenDialogFilter("jar files (*.jar)|*.jar|全部 (*.*)|*.*"),
            "jar files (*.jar)\0*.jar\0全部 (*.*)\0*.*\0\0"s);
}

}  // namespace
}  // namespace korvane
