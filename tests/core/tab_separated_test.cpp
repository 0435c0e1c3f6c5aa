#include "korvane/tab_separated.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(TabSeparated, CellsPasteBackAsTheSameBlock) {
  struct Case {
    std::vector<std::vector<std::wstring>> rows;
    std::wstring text;
  };
  const Case cases[] = {
      {{}, L""},
      {{{L"a"}}, L"a\r\n"},
      {{{L"a", L"", L"c"}, {L"", L"中文 b", L""}}, L"a\t\tc\r\n\t中文 b\t\r\n"},
      // Tabs, line breaks and quotes would split or swallow cells: quoted.
      {{{L"x\ty", L"two\r\nlines", L"say \"hi\"", L"lf\n"}},
       L"\"x\ty\"\t\"two\r\nlines\"\t\"say \"\"hi\"\"\"\t\"lf\n\"\r\n"},
      // A quote inside plain text is quoted too, or a paste would take it as
      // the start of a quoted cell.
      {{{L"\"", L"it's"}}, L"\"\"\"\"\tit's\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(TabSeparated(c.rows), c.text);
  }
}

}  // namespace
}  // namespace korvane
