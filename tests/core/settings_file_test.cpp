/*
 * Checks two settings-file helpers against case tables. SettingValueProblem gives an empty string
 * for a value it accepts and a message for one it refuses. IniValue looks up a key in one section
 * of INI text and gives nothing when the key is absent there.
 */
#include "korvane/settings_file.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(SettingValueProblem, RefusesWhatWouldNotReadBackUnchanged) {
  struct Case {
    std::string value;
    bool refused;
  };
  // Up to 2047 plain characters pass and 2048 fail. Line breaks, tabs, a leading or trailing blank
  // and a value wrapped whole in quotes are refused. A lone quote, quotes inside the value and the
  // empty value all pass.
  const Case cases[] = {
      {R"(D:\cod)", false},
      {R"(D:\我的 模块\)", false},
      {"", false},
      {"\"", false},
      {"a\"b\"", false},
      {std::string(2047, 'x'), false},
      {std::string(2048, 'x'), true},
      {R"(C:\a)"
       "\r\n"
       R"(b)",
       true},
      {"a\tb", true},
      {" D:\\cod", true},
      {"D:\\cod ", true},
      {"\"D:\\cod\"", true},
      {"'x'", true},
  };
  for (const Case& c : cases) {
    // The trace is cut to 20 bytes so that the 2048-character cases do not flood the failure
    // output.
    SCOPED_TRACE(c.value.substr(0, 20));
    EXPECT_EQ(!SettingValueProblem(c.value).empty(), c.refused);
  }
  // Counted as the platform counts: 2047 Chinese characters fit, 1024 beyond
  // U+FFFF (2048 units) do not.
  std::string chinese;
  for (int i = 0; i < 2047; ++i) chinese += "游";
  EXPECT_EQ(SettingValueProblem(chinese), "");
  std::string astral;
  for (int i = 0; i < 1024; ++i) astral += "😀";
  // The message is compared exactly, so rewording it breaks this check.
  EXPECT_EQ(SettingValueProblem(astral), "长于 2047 个字符");
}

TEST(IniValue, FindsTheKeyOfItsSectionAsThePlatformReadsIt) {
  // Lines end in CRLF, and the P2 line has blanks around both its key and its value.
  const std::string text =
      "[guanlian]\r\ngl=1\r\n[Path]\r\np1=D:\\in\r\n P2 =  D:\\我的 模块  \r\n"
      "p3=\"q\"\r\n[other]\r\np4=x\r\n";
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // Section and key match without regard to case ("path" finds [Path], "p2" finds P2). Blanks
  // around the value are trimmed and p3's quotes are dropped. A key is found only in its own
  // section, so p4 under [other] and p1 under guanlian give nothing.
  const Case cases[] = {
      {"path", "p1", "D:\\in"},
      {"path", "p2", "D:\\我的 模块"},
      {"path", "p3", "q"},
      {"guanlian", "gl", "1"},
      {"path", "p4", std::nullopt},
      {"duqucod", "dq", std::nullopt},
      {"guanlian", "p1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(IniValue(text, c.section, c.key), c.value);
  }
  // A file cut short in the middle of a value gives what is there.
  EXPECT_EQ(IniValue("[path]\r\np2=D:\\co", "path", "p2"), "D:\\co");
  // A lone "p" with no "=" is not the key p2, so nothing is found.
  EXPECT_EQ(IniValue("[path]\r\np", "path", "p2"), std::nullopt);
}

}  // namespace
}  // namespace korvane
