/*
 * Tests the run-report helpers. FailureLine turns a RunOutcome into the one line shown after a
 * command, which is empty only for a started run that ended with zero, and it takes optional
 * loader-tool details for naming a missing program. UnreportedFiles finds the files no printed
 * line names, while TrimSystemReason and FillSystemInserts tidy system message text. Outcome,
 * Stopped, StoppedAlone and ExitUnknown build outcomes, each setting one more field on the one
 * before. The language test switches to English for its own scope and back to Chinese afterwards.
 */
#include "korvane/run_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/catalogue.h"

namespace korvane {
namespace {

// Sets only started, the exit code and the start error; every other field keeps RunOutcome's
// default.
RunOutcome Outcome(bool started, std::uint32_t exitCode, std::string startError = {}) {
  RunOutcome outcome;
  outcome.started = started;
  outcome.exitCode = exitCode;
  outcome.startError = std::move(startError);
  return outcome;
}

RunOutcome Stopped(std::uint32_t exitCode) {
  RunOutcome outcome = Outcome(true, exitCode);
  outcome.stopped = true;
  return outcome;
}

// Stopped without a job of its own: what it started was not ended with it.
RunOutcome StoppedAlone() {
  // Exit code 1 is set to show that the stopped line ignores the code.
  RunOutcome outcome = Stopped(1);
  outcome.alone = true;
  return outcome;
}

RunOutcome ExitUnknown(std::string reason) {
  // Started with code 0, which alone would read as success; setting exitError must make
  // FailureLine report the run anyway.
  RunOutcome outcome = Outcome(true, 0);
  outcome.exitError = std::move(reason);
  return outcome;
}

TEST(FailureLine, IsEmptyOnlyForAStartedProgramThatEndedWithZero) {
  struct Case {
    RunOutcome outcome;
    const char* line;
  };
  const Case cases[] = {
      {Outcome(true, 0, ""), ""},
      {Outcome(true, 3, ""), "命令执行失败，退出代码 3"},
      {Outcome(true, 0xFFFF, ""), "命令执行失败，退出代码 65535"},
      {Outcome(true, 0xC0000005, ""), "命令执行失败，退出代码 3221225477（0xC0000005）"},
      {Outcome(true, 0x10000, ""), "命令执行失败，退出代码 65536（0x00010000）"},
      {Outcome(false, 0, "系统找不到指定的文件"), "命令无法启动：系统找不到指定的文件"},
      {Outcome(false, 0, ""), "命令无法启动"},
      // A stopped run or one whose exit code is unknown is never done,
      // whatever the code reads.
      {Stopped(0), "运行已被用户停止"},
      {Stopped(9009), "运行已被用户停止"},
      {StoppedAlone(),
       "运行已被用户停止；只结束了命令本身：它启动的程序不在 korvane 的作业中，可能仍在运行"},
      {ExitUnknown("句柄无效"), "无法得知命令的结果：句柄无效"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Codes up to 0xFFFF are shown in decimal only; larger ones add an eight-digit hex form. So
    // 65535 stays plain, while 65536 reads "65536（0x00010000）".
    EXPECT_EQ(FailureLine(c.outcome), c.line);
  }
}

TEST(FailureLine, NamesAMissingProgramOnlyWhenItWasFoundMissing) {
  const std::string tool = R"(C:\工具\zemblor.exe)";
  const LoaderToolPlace loader{tool, "sim.zip"};
  // An exit code is the program's to give: the interpreter's 9009 for a
  // program it cannot find is 1 elsewhere, and a tool may give either.
  EXPECT_EQ(FailureLine(Outcome(true, 9009), loader), "命令执行失败，退出代码 9009");
  EXPECT_EQ(FailureLine(Outcome(true, 1), loader), "命令执行失败，退出代码 1");
  EXPECT_EQ(FailureLine(Outcome(true, 0), loader), "");
  RunOutcome missing;
  // This path equals the loader tool's, so the long message is expected, naming the tool's folder
  // and the zip.
  missing.missingProgram = tool;
  // The missing tool, where it goes, and the simulated handheld to try
  // korvane without it.
  EXPECT_EQ(FailureLine(missing, loader),
            "找不到装载工具：" + tool +
                "。请把平台的装载工具 zemblor.exe 放入程序文件夹 C:\\工具\\。没有手持设备时，可以用"
                "模拟手持设备试用全部功能：再次运行 Korvane 安装程序并勾选“模拟手持设备”组件，或把 "
                "sim.zip 解压到程序文件夹中。");
  missing.missingProgram = R"(C:\工具\jre\bin\java.exe)";
  // A missing program other than the loader tool gets only the short "not found" line.
  EXPECT_EQ(FailureLine(missing, loader), "找不到程序：" + missing.missingProgram);
}

TEST(FailureLine, SpeaksTheLanguageSet) {
  struct English {
    // The guard sets English when built and restores Chinese when destroyed. Later tests in the
    // same process therefore see Chinese again, even if this test returns early.
    English() { SetLanguage(Language::English); }
    ~English() { SetLanguage(Language::Chinese); }
  } english;
  const std::string tool = R"(C:\k\zemblor.exe)";
  RunOutcome missing;
  missing.missingProgram = tool;
  RunOutcome otherMissing;
  otherMissing.missingProgram = R"(C:\k\jre\bin\java.exe)";
  struct Case {
    RunOutcome outcome;
    std::string line;
  };
  const Case cases[] = {
      {Outcome(true, 3), "The command failed with exit code 3"},
      {Outcome(true, 0xC0000005), "The command failed with exit code 3221225477 (0xC0000005)"},
      {Outcome(false, 0, "Access is denied"), "The command could not be started: Access is denied"},
      {Outcome(false, 0), "The command could not be started"},
      {Stopped(1), "Stopped by the user"},
      {ExitUnknown("The handle is invalid"),
       "Cannot tell how the command ended: The handle is invalid"},
      {missing, "Loader tool not found: " + tool +
                    ". Put the platform's loader tool zemblor.exe into the program folder "
                    "C:\\k\\. To try every feature without a handheld, add the simulated "
                    "handheld: run the Korvane installer again and select its \"Simulated "
                    "handheld\" component, or unpack korvane-1.2.3-win64-simulated-handheld.zip "
                    "into the program folder."},
      {otherMissing, "Program not found: " + otherMissing.missingProgram},
      {Outcome(true, 9009), "The command failed with exit code 9009"},
      {StoppedAlone(),
       "Stopped by the user; only the command itself was ended: the programs it started are "
       "not in korvane's job and may still be running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Every case gets the same loader place, so only the outcome built from tool gets the long
    // message.
    EXPECT_EQ(FailureLine(c.outcome, {tool, "korvane-1.2.3-win64-simulated-handheld.zip"}), c.line);
  }
  // A system error number with no known text is reported by its number.
  EXPECT_EQ(UnknownSystemErrorText(1234), "System error 1234");
}

TEST(UnreportedFiles, AreTheFilesNoPrintedLineNamesWhole) {
  struct Case {
    const char* label;
    std::vector<std::string> printed;
    std::vector<std::string> unreported;
  };
  // The third file sits in a folder with a space, so it must be matched as a whole path.
  const std::vector<std::string> files = {"a.cod", "b.cod", R"(D:\装 COD\c.cod)"};
  const Case cases[] = {
      {"nothing printed", {}, files},
      {"each named",
       {"Saved A.COD (1 KiB)", "Saved b.cod", R"(Loaded module c from D:\装 COD\c.cod)"},
       {}},
      {"only within other names", {"Saved ba.cod", "Saved b.cods", "xD:\\装 COD\\c.cod"}, files},
      {"quoted and after a colon", {"\"a.cod\": cannot be written", "error:b.cod"}, {files[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A name counts only when it appears whole. "A.COD" matches "a.cod" regardless of case, and a
    // quote or colon may bound it. "ba.cod", "b.cods" or a leading "x" do not count.
    EXPECT_EQ(UnreportedFiles(files, c.printed), c.unreported);
  }
}

TEST(TrimSystemReason, DropsTrailingBlanksLineBreaksAndFullStops) {
  // Only trailing blanks, line breaks and full stops are dropped, including the ideographic "。".
  EXPECT_EQ(TrimSystemReason("系统找不到指定的文件。\r\n"), "系统找不到指定的文件");
  EXPECT_EQ(TrimSystemReason("Access is denied. \r\n"), "Access is denied");
  // Inner dots stay: only the trailing run "..\t" goes.
  EXPECT_EQ(TrimSystemReason("a.b..\t"), "a.b");
  // A text made only of such characters trims to empty.
  EXPECT_EQ(TrimSystemReason("。\r\n."), "");
  EXPECT_EQ(TrimSystemReason("The file exists"), "The file exists");
}

TEST(FillSystemInserts, PutsTheTextsInPlaceOfTheirSequences) {
  const std::string_view program[] = {R"(C:\韩 文\zemblor.exe)"};
  const std::string_view two[] = {"a", "b"};
  const std::string_view ten[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"};
  const std::string_view sequences[] = {"%2", "x"};
  struct Case {
    const char* label;
    std::string_view message;
    // Views into the arrays above, which outlive the table.
    std::span<const std::string_view> inserts;
    std::string_view filled;
  };
  const Case cases[] = {
      {"a program's path", "%1 不是有效的 Win32 应用程序", program,
       R"(C:\韩 文\zemblor.exe 不是有效的 Win32 应用程序)"},
      {"with a format part", "%1!s! and %2!ls!", two, "a and b"},
      {"out of order, twice", "%2 before %1, %2", two, "b before a, b"},
      {"a sequence without a text stays", "%1 %2 %3", two, "a b %3"},
      {"no texts at all", "%1 is not valid", {}, "%1 is not valid"},
      {"two digits", "%10, %1", ten, "ten, 1"},
      {"three digits are two and a digit", "%100", ten, "ten0"},
      {"escapes", "100%% sure%. %!%  end", {}, "100% sure. !  end"},
      {"%0 and a lone % at the end stay", "%0 %", two, "%0 %"},
      {"a format part that never closes", "%1!s", two, "a!s"},
      {"a text is not filled again", "%1 %2", sequences, "%2 x"},
      {"nothing to fill", "", two, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Worked: "%100" reads at most two digits, so %10 becomes "ten" and "0" stays. "%%", "%." and
    // "%!" give "%", "." and "!". A "!...!" part after a number is dropped, but if it never closes
    // only the number is replaced. %0, a lone % and numbers without a text stay, and inserted text
    // is not scanned again.
    EXPECT_EQ(FillSystemInserts(c.message, c.inserts), c.filled);
  }
}

}  // namespace
}  // namespace korvane
