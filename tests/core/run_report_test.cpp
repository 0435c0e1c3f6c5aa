#include "korvane/run_report.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(FailureLine, IsEmptyOnlyForAStartedProgramThatEndedWithZero) {
  struct Case {
    RunOutcome outcome;
    const char* line;
  };
  const Case cases[] = {
      {{true, 0, ""}, ""},
      {{true, 3, ""}, "命令执行失败，退出代码 3"},
      {{true, 0xFFFF, ""}, "命令执行失败，退出代码 65535"},
      {{true, 0xC0000005, ""}, "命令执行失败，退出代码 3221225477（0xC0000005）"},
      {{true, 0x10000, ""}, "命令执行失败，退出代码 65536（0x00010000）"},
      {{false, 0, "系统找不到指定的文件"}, "命令无法启动：系统找不到指定的文件"},
      {{false, 0, ""}, "命令无法启动"},
      // A stopped run or one whose exit code is unknown is never done,
      // whatever the code reads.
      {{true, 0, "", true}, "运行已被用户停止"},
      {{true, 9009, "", true}, "运行已被用户停止"},
      {{true, 0, "", false, "句柄无效"}, "无法得知命令的结果：句柄无效"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FailureLine(c.outcome), c.line);
  }
}

TEST(FailureLine, NamesTheLoaderToolTheInterpreterCouldNotFind) {
  const std::string tool = R"(C:\工具\zemblor.exe)";
  EXPECT_EQ(FailureLine({true, 9009, ""}, tool), "找不到装载工具：" + tool);
  // Without a tool the code is all there is to say; other codes stay codes.
  EXPECT_EQ(FailureLine({true, 9009, ""}), "命令执行失败，退出代码 9009");
  EXPECT_EQ(FailureLine({true, 1, ""}, tool), "命令执行失败，退出代码 1");
  EXPECT_EQ(FailureLine({true, 0, ""}, tool), "");
}

TEST(TrimSystemReason, DropsTrailingBlanksLineBreaksAndFullStops) {
  EXPECT_EQ(TrimSystemReason("系统找不到指定的文件。\r\n"), "系统找不到指定的文件");
  EXPECT_EQ(TrimSystemReason("Access is denied. \r\n"), "Access is denied");
  EXPECT_EQ(TrimSystemReason("a.b..\t"), "a.b");
  EXPECT_EQ(TrimSystemReason("。\r\n."), "");
  EXPECT_EQ(TrimSystemReason("The file exists"), "The file exists");
}

}  // namespace
}  // namespace korvane
