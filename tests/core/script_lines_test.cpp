/*
 * Tests the helpers that write batch script lines. ToolLines spreads a command's arguments over as
 * few lines as fit a character limit, and StoppingAtFailure puts a stop line between tool lines.
 * CheckOutputFolder accepts only folders a script can use for a given FolderUse, possibly
 * returning a short form instead. InFolderLines returns the lines to enter a folder, the stop line
 * to use inside it and the lines to leave it. Refusals are Error exceptions whose message starts
 * with the label passed in followed by "“". One test reads kFolderNamesTable, one "name|pass" or
 * "name|refuse" row per line.
 */
#include "korvane/script_lines.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "folder_names.h"
#include "korvane/error.h"

namespace korvane {
namespace {

using Lines = std::vector<std::string>;

TEST(ToolLines, KeepsOneLineWhileItFits) {
  EXPECT_EQ(ToolLines("zemblor -u save", {}), Lines{"zemblor -u save"});
  // The head's own trailing blank is kept and one more blank goes before each argument, hence two
  // blanks before "a.cod".
  EXPECT_EQ(ToolLines("zemblor -usb erase ", {"a.cod", "b.cod"}),
            Lines{"zemblor -usb erase  a.cod b.cod"});
  // Exactly at the limit is still one line.
  EXPECT_EQ(ToolLines("head", {"aa", "bbb"}, 11), Lines{"head aa bbb"});
}

TEST(ToolLines, SplitsBeyondTheLimitKeepingEveryArgumentOnceInOrder) {
  // With a limit of 10, "head aa bbb" would be 11, so "bbb" starts a new line. "head bbb c" is
  // exactly 10, and adding " dd" would make 13.
  EXPECT_EQ(ToolLines("head", {"aa", "bbb", "c", "dd"}, 10),
            (Lines{"head aa", "head bbb c", "head dd"}));
  // Characters, not bytes: each of these names is three bytes a character.
  EXPECT_EQ(ToolLines("h", {"甲乙", "丙丁"}, 6), (Lines{"h 甲乙", "h 丙丁"}));
  EXPECT_EQ(ToolLines("h", {"甲乙", "丙丁"}, 7), (Lines{"h 甲乙 丙丁"}));
}

TEST(ToolLines, TenThousandNamesStayWithinTheInterpretersLimit) {
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) names.push_back("module_" + std::to_string(i) + ".cod");
  // Uses the default limit; each line is then held to kScriptLineLimit in bytes, which equals
  // characters for these ASCII names.
  Lines lines = ToolLines(R"(C:\korvane\zemblor -u save)", names);
  ASSERT_GT(lines.size(), 1u);
  std::vector<std::string> seen;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), kScriptLineLimit);
    // Every line repeats the head, so cutting its length off leaves " name name ...".
    std::string rest = line.substr(std::string(R"(C:\korvane\zemblor -u save)").size());
    for (size_t at = 0; at < rest.size();) {
      // Each argument must be preceded by exactly one blank.
      ASSERT_EQ(rest[at], ' ');
      size_t end = rest.find(' ', at + 1);
      if (end == std::string::npos) end = rest.size();
      seen.push_back(rest.substr(at + 1, end - at - 1));
      at = end;
    }
  }
  // Collected across all lines, the names must come back complete, each once, in their original
  // order.
  EXPECT_EQ(seen, names);
}

TEST(ToolLines, RefusesAnArgumentThatCannotFitOnAnyLine) {
  // "head" plus a blank plus 8 x's is 13, over 12 even on a line of its own, so the whole call
  // throws rather than dropping the argument.
  EXPECT_THROW(ToolLines("head", {"ok", std::string(8, 'x')}, 12), Error);
}

TEST(StoppingAtFailure, PutsTheStopBetweenEachTwoToolLines) {
  EXPECT_EQ(StoppingAtFailure({}), Lines{});
  EXPECT_EQ(StoppingAtFailure({"a"}), Lines{"a"});
  // The second argument replaces the default stop line, kStopAtFailure.
  EXPECT_EQ(StoppingAtFailure({"a", "b", "c"}, "stop"), (Lines{"a", "stop", "b", "stop", "c"}));
  EXPECT_EQ(StoppingAtFailure({"a", "b"}), (Lines{"a", std::string(kStopAtFailure), "b"}));
}

TEST(CheckOutputFolder, TakesFullPathsWithoutDeviceNamesForBothUses) {
  // Only the screenshot folder is named with "\" after it, so that a drive
  // alone is its root.
  struct Case {
    std::string folder;
    // entered is the answer for FolderUse::Entered, prefix the answer for FolderUse::Prefix.
    bool entered, prefix;  // accepted for that use
  };
  const Case cases[] = {
      {R"(D:\cod)", true, true},
      {R"(D:\)", true, true},
      {"D:", false, true},
      {R"(\\srv\share)", true, true},
      {R"(\\srv)", false, false},
      {"0", false, false},
      {"", false, false},
      {"C:cod", false, false},
      {R"(\cod)", false, false},
      {R"(D:\a/b)", false, false},
      {R"(\\?\C:\cod)", false, false},
      // Device names, whatever the case, extension, colon or blanks after them.
      {R"(C:\sv\NUL)", false, false},
      {R"(C:\sv\nul.txt)", false, false},
      {R"(C:\sv\Con\x)", false, false},
      {R"(C:\prn)", false, false},
      {R"(C:\sv\AUX .tar.gz)", false, false},
      {R"(C:\sv\com1)", false, false},
      {R"(C:\sv\LPT9.log)", false, false},
      {"C:\\sv\\COM\u00B9", false, false},
      {R"(C:\sv\conin$)", false, false},
      {R"(\\srv\share\CONOUT$)", false, false},
      {R"(C:\shots\NUL:)", false, false},
      {R"(C:\sv\CON:x)", false, false},
      {R"(C:\sv\AUX:.txt)", false, false},
      {R"(C:\sv\com1 :)", false, false},
      {R"(C:\sv\nul:\x)", false, false},
      // Names that only look like them.
      {R"(C:\sv\NULL)", true, true},
      {R"(C:\sv\com10)", true, true},
      {R"(C:\sv\com0)", true, true},
      {R"(C:\sv\lpt)", true, true},
      {R"(C:\sv\x.nul)", true, true},
      {R"(C:\sv\_con)", true, true},
      {"C:\\sv\\COM\u00B4", true, true},
      // What no script line can pass.
      {R"(C:\sv\a"b)", false, false},
      {"C:\\sv\\a\tb\x01", false, false},
      // A colon after the drive names a stream; a dot or a blank at a
      // name's end is dropped by the system.
      {R"(C:\x:y)", false, false},
      {R"(C:\x\a:b\c)", false, false},
      {R"(\\srv\share\s:t)", false, false},
      {R"(C:\x\abc.)", false, false},
      {R"(C:\x\abc.\)", false, false},
      {R"(C:\x\abc \d)", false, false},
      {R"(\\srv\share.\d)", false, false},
      {R"(C:\x\.abc)", true, true},
      {R"(C:\x\a. b.c)", true, true},
      // As long as the interpreter can enter, trailing backslashes aside.
      {R"(D:\)" + std::string(kCurrentFolderLimit - 3, 'x'), true, true},
      {R"(D:\)" + std::string(kCurrentFolderLimit - 3, 'x') + R"(\\)", true, true},
      {R"(D:\)" + std::string(kCurrentFolderLimit - 2, 'x'), false, false},
      {R"(C:\x\)" + std::string(300 - 5, 'y'), false, false},
  };
  for (const Case& c : cases) {
    for (FolderUse use : {FolderUse::Entered, FolderUse::Prefix}) {
      bool accepted = use == FolderUse::Entered ? c.entered : c.prefix;
      SCOPED_TRACE(c.folder + (use == FolderUse::Entered ? " entered" : " prefix"));
      try {
        // Both uses are tried for every case; a refusal must still carry the label.
        CheckOutputFolder(c.folder, use, "截图保存路径");
        EXPECT_TRUE(accepted);
      } catch (const Error& e) {
        EXPECT_FALSE(accepted) << e.what();
        // rfind from position 0 only matches at the start, so this checks a prefix.
        EXPECT_EQ(std::string(e.what()).rfind("截图保存路径“", 0), 0u) << e.what();
      }
    }
  }
  // The characters the code page holds.
  const CodePages ascii = {{437, CodePageRole::Scripts, [](std::string_view text) {
                              return std::ranges::all_of(text, [](char ch) {
                                return static_cast<unsigned char>(ch) < 0x80;
                              });
                            }}};
  // With the ASCII code page, an ASCII folder passes unchanged and a Hangul one is refused. With
  // no code pages given, the Hangul folder passes.
  EXPECT_EQ(CheckOutputFolder(R"(C:\sv\a b)", FolderUse::Entered, "x", ascii), R"(C:\sv\a b)");
  EXPECT_THROW(CheckOutputFolder("C:\\sv\\\uD55C", FolderUse::Entered, "x", ascii), Error);
  EXPECT_EQ(CheckOutputFolder("C:\\sv\\\uD55C", FolderUse::Entered, "x"), "C:\\sv\\\uD55C");
  // A folder the code page cannot write goes by its short form, where it
  // has one, after the same checks.
  ShortFormOf shortForms = [](std::string_view path) -> std::optional<std::string> {
    // Only this one path has a short form.
    if (path == "C:\\sv\\\uD55C") return "C:\\sv\\D55C~1";
    return std::nullopt;
  };
  // The short form is returned in place of the folder the code page cannot write.
  EXPECT_EQ(CheckOutputFolder("C:\\sv\\\uD55C", FolderUse::Entered, "x", ascii, shortForms),
            "C:\\sv\\D55C~1");
  // A device name further down is refused even though a short form is offered.
  EXPECT_THROW(CheckOutputFolder("C:\\sv\\\uD55C\\NUL", FolderUse::Entered, "x", ascii, shortForms),
               Error);
}

// The table of names the installer's rule answers alike: a folder holding
// one passes for both uses or for neither.
TEST(CheckOutputFolder, AnswersTheTableOfNamesAsTheInstallerDoes) {
  // Blank lines and lines starting with "#" are skipped; every other row must have a bar and an
  // answer.
  std::string_view table = kFolderNamesTable;
  int rows = 0;
  while (!table.empty()) {
    std::string_view line = table.substr(0, table.find('\n'));
    // min keeps remove_prefix in range on a last line with no "\n" after it.
    table.remove_prefix(std::min(line.size() + 1, table.size()));
    if (line.empty() || line.starts_with('#')) continue;
    // rfind takes the last bar, so a name may itself contain "|".
    std::size_t bar = line.rfind('|');
    ASSERT_NE(bar, std::string_view::npos) << line;
    // Each name is placed inside a longer path, so the rule is checked on an inner folder name,
    // not only the last one.
    std::string folder = R"(C:\rule\)" + std::string(line.substr(0, bar)) + R"(\Korvane)";
    std::string_view answer = line.substr(bar + 1);
    ASSERT_TRUE(answer == "pass" || answer == "refuse") << line;
    ++rows;
    for (FolderUse use : {FolderUse::Entered, FolderUse::Prefix}) {
      SCOPED_TRACE(folder);
      bool passed = true;
      try {
        CheckOutputFolder(folder, use, "COD保存路径");
      } catch (const Error&) {
        passed = false;
      }
      EXPECT_EQ(passed, answer == "pass");
    }
  }
  // Guards against an empty or mostly skipped table passing without checking anything.
  EXPECT_GT(rows, 20);
}

TEST(InFolderLines, EntersDriveFoldersWithCdAndNetworkFoldersWithPushd) {
  const Lines failed = {"if errorlevel 1 exit /b 1"};
  struct Case {
    std::string folder;
    Lines enter, leave;
  };
  // A network folder is left again on every way out.
  const std::string driveStop(kStopAtFailure);
  // Pops the network folder before exiting with the error level, so the mapped drive is released.
  const std::string networkStop = "if %errorlevel% neq 0 (popd & exit /b %errorlevel%)";
  const Case cases[] = {
      {R"(D:\cod)", {"D:", R"(cd /d D:\cod)"}, {}},
      // Trailing backslashes are left out, so that a quoted folder ends
      // with its quote; a drive's root keeps its one backslash.
      {R"(d:\My Saves\)", {"d:", R"(cd /d "d:\My Saves")"}, {}},
      {R"(C:\\)", {"C:", R"(cd /d C:\)"}, {}},
      {R"(E:\100%\存档 1&2)", {"E:", R"(cd /d "E:\100%%\存档 1&2")"}, {}},
      {R"(\\srv\share)", {R"(pushd \\srv\share)"}, {"popd & exit /b %errorlevel%"}},
      {R"(\\srv\share\my cods\)",
       {R"(pushd "\\srv\share\my cods")"},
       {"popd & exit /b %errorlevel%"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    FolderScript script = InFolderLines(c.folder, "COD保存路径");
    Lines enter = c.enter;
    // Every enter list ends with the errorlevel check after its drive, cd or pushd lines.
    enter.insert(enter.end(), failed.begin(), failed.end());
    EXPECT_EQ(script.enter, enter);
    EXPECT_EQ(script.stop, c.leave.empty() ? driveStop : networkStop);
    EXPECT_EQ(script.leave, c.leave);
  }
}

TEST(InFolderLines, RefusesEveryFolderThatIsNotAFullPathTheInterpreterCanEnter) {
  // "D:\" is 3 characters, plus kCurrentFolderLimit − 4 x's, plus one character of three UTF-8
  // bytes, makes exactly kCurrentFolderLimit characters. It is accepted, so the limit counts
  // characters rather than bytes, and one more x is refused.
  const std::string longest = R"(D:\)" + std::string(kCurrentFolderLimit - 4, 'x') + "存";
  EXPECT_NO_THROW(InFolderLines(longest, "COD保存路径"));
  EXPECT_NO_THROW(InFolderLines(longest + "\\", "COD保存路径"));
  const std::string folders[] = {
      "",
      "0",
      "saves",
      R"(cod\sub)",
      "C:",
      "C:cod",
      R"(1:\cod)",
      "/D",
      "C:/cod",
      R"(D:\a/b)",
      R"(\\)",
      R"(\\srv)",
      R"(\\srv\)",
      R"(\\srv\\x)",
      R"(\\?\C:\cod)",
      R"(\\.\C:\cod)",
      R"(\cod)",
      R"(D:\a"b)",
      longest + "x",
      R"(D:\a)"
      "\n"
      R"(b)",
      R"(D:\sv\NUL)",
  };
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    try {
      InFolderLines(folder, "COD保存路径");
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      // Each refusal's message must begin with the label followed by "“".
      EXPECT_EQ(std::string(e.what()).rfind("COD保存路径“", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace korvane
