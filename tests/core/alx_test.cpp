/*
 * Tests how AlxLines builds the twelve lines of a loader file from an application id, a file name
 * and four text fields, and the escaping it relies on. The fields are trimmed of surrounding
 * blanks and XML-escaped, while the id and file are only escaped. The expected lines are compared
 * whole or picked out by index, so a change in line order shows at once.
 */
#include "korvane/alx.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

const AlxFields kDefaults = {"korvane alx maker", "1.0", "korvane", "Copyright (C) 2007  Korvane "};

TEST(AlxLines, DefaultFieldsForMyAppGiveTheTwelveLines) {
  EXPECT_EQ(AlxLines("MyApp", "MyApp.cod", kDefaults),
            (std::vector<std::string>{
                "<loader version=\"1.0\">",
                "<application id=\"MyApp\">",
                "<name>MyApp</name>",
                "<description>korvane alx maker</description>",
                "<version>1.0</version>",
                "<vendor>korvane</vendor>",
                "<copyright>Copyright (C) 2007  Korvane</copyright>",
                "<fileset Java=\"1.0\">",
                "<directory ></directory>",
                "<files>MyApp.cod</files></fileset>",
                "</application>",
                "</loader>",
            }));
}

TEST(AlxLines, FieldsAreStrippedAndEscapedIdAndFileOnlyEscaped) {
  struct Case {
    const char* label;
    const char* id;
    const char* file;
    AlxFields fields;
    size_t line;
    const char* expected;
  };
  // Each case checks one line by zero-based index: 1 holds the id, 2 the name (taken from the id),
  // 3 the description, 4 the version, 5 the vendor and 9 the file.
  const Case cases[] = {
      {"inner blanks kept",
       "A",
       "A.cod",
       {"\t two  words \r\n", "", "", ""},
       3,
       "<description>two  words</description>"},
      {"empty field", "A", "A.cod", {"", "", "", ""}, 4, "<version></version>"},
      {"blank field", "A", "A.cod", {"", "   ", "", ""}, 4, "<version></version>"},
      {"markup in a field",
       "A",
       "A.cod",
       {"R&D <beta>", "", "", ""},
       3,
       "<description>R&amp;D &lt;beta&gt;</description>"},
      {"quote in a field",
       "A",
       "A.cod",
       {"", "", "\"Q\" Ltd", ""},
       5,
       "<vendor>&quot;Q&quot; Ltd</vendor>"},
      {"ampersand in the id", "R&D", "R&D.cod", kDefaults, 1, "<application id=\"R&amp;D\">"},
      {"ampersand in the name", "R&D", "R&D.cod", kDefaults, 2, "<name>R&amp;D</name>"},
      {"ampersand in the file", "R&D", "R&D.cod", kDefaults, 9,
       "<files>R&amp;D.cod</files></fileset>"},
      {"id not stripped", " my.app", "my.app.cod", kDefaults, 2, "<name> my.app</name>"},
      {"non-ASCII as it is",
       "贪吃蛇",
       "贪吃蛇.cod",
       {"游戏", "", "", ""},
       3,
       "<description>游戏</description>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> lines = AlxLines(c.id, c.file, c.fields);
    // This is an ASSERT so that a result of the wrong length stops the case before lines[c.line]
    // reads past its end.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[c.line], c.expected);
  }
}

TEST(XmlEscape, WritesTheFourMarkupCharactersAsEntities) {
  // The single quote stays as it is; only &, <, > and " become entities.
  EXPECT_EQ(XmlEscape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
  // Escaping twice escapes the ampersand of an existing entity again, so a text must be escaped
  // exactly once.
  EXPECT_EQ(XmlEscape("&amp;"), "&amp;amp;");
  EXPECT_EQ(XmlEscape("plain text"), "plain text");
}

}  // namespace
}  // namespace korvane
