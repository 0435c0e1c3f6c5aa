#include "korvane/script_lines.h"

#include <gtest/gtest.h>

#include "korvane/error.h"

namespace korvane {
namespace {

using Lines = std::vector<std::string>;

TEST(ToolLines, KeepsOneLineWhileItFits) {
  EXPECT_EQ(ToolLines("zemblor -u save", {}), Lines{"zemblor -u save"});
  EXPECT_EQ(ToolLines("zemblor -usb erase ", {"a.cod", "b.cod"}),
            Lines{"zemblor -usb erase  a.cod b.cod"});
  // Exactly at the limit is still one line.
  EXPECT_EQ(ToolLines("head", {"aa", "bbb"}, 11), Lines{"head aa bbb"});
}

TEST(ToolLines, SplitsBeyondTheLimitKeepingEveryArgumentOnceInOrder) {
  EXPECT_EQ(ToolLines("head", {"aa", "bbb", "c", "dd"}, 10),
            (Lines{"head aa", "head bbb c", "head dd"}));
  // Characters, not bytes: each of these names is three bytes a character.
  EXPECT_EQ(ToolLines("h", {"甲乙", "丙丁"}, 6), (Lines{"h 甲乙", "h 丙丁"}));
  EXPECT_EQ(ToolLines("h", {"甲乙", "丙丁"}, 7), (Lines{"h 甲乙 丙丁"}));
}

TEST(ToolLines, TenThousandNamesStayWithinTheInterpretersLimit) {
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) names.push_back("module_" + std::to_string(i) + ".cod");
  Lines lines = ToolLines(R"(C:\korvane\zemblor -u save)", names);
  ASSERT_GT(lines.size(), 1u);
  std::vector<std::string> seen;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), kBatchLineLimit);
    std::string rest = line.substr(std::string(R"(C:\korvane\zemblor -u save)").size());
    for (size_t at = 0; at < rest.size();) {
      ASSERT_EQ(rest[at], ' ');
      size_t end = rest.find(' ', at + 1);
      if (end == std::string::npos) end = rest.size();
      seen.push_back(rest.substr(at + 1, end - at - 1));
      at = end;
    }
  }
  EXPECT_EQ(seen, names);
}

TEST(ToolLines, RefusesAnArgumentThatCannotFitOnAnyLine) {
  EXPECT_THROW(ToolLines("head", {"ok", std::string(8, 'x')}, 12), Error);
}

}  // namespace
}  // namespace korvane
