/*
 * Tests DeleteQuestion, which lists the names of the modules to delete on lines under a question.
 * It shows at most twenty names and then a line with the total count. Numbered and Lines build the
 * names and the matching expected lines.
 */
#include "korvane/questions.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back("m" + std::to_string(i));
  return names;
}

std::string Lines(int first, int last) {
  std::string text;
  // Each name is preceded by "\n", the same way names follow the question line.
  for (int i = first; i <= last; ++i) text += "\nm" + std::to_string(i);
  return text;
}

TEST(DeleteQuestion, NamesTheModulesBelowTheQuestionUpToTwenty) {
  struct Case {
    std::vector<std::string> names;
    std::string text;
  };
  const Case cases[] = {
      {{"游戏 一"}, "确定要删除吗？\n游戏 一"},
      {{"a", "b"}, "确定要删除吗？\na\nb"},
      {Numbered(20), "确定要删除吗？" + Lines(1, 20)},
      {Numbered(21), "确定要删除吗？" + Lines(1, 20) + "\n…等 21 个模块"},
      {Numbered(300), "确定要删除吗？" + Lines(1, 20) + "\n…等 300 个模块"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.size());
    // At 21 names only the first twenty are listed, and the last line gives the full count of 21,
    // not the number left out.
    EXPECT_EQ(DeleteQuestion(c.names), c.text);
  }
}

}  // namespace
}  // namespace korvane
