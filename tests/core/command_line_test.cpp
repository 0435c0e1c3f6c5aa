/*
 * Checks how argument text is prepared for three routes: passed straight to a program (Direct),
 * run through "cmd /c" (CmdSlashC), or written into a batch script (Batch). QuoteArg and
 * QuoteOption quote only what needs it, and they refuse text no quoting can keep whole. On
 * CmdSlashC they also refuse percent pairs the interpreter would expand, and with a code page list
 * they refuse characters that code page lacks. CmdSlashC builds the interpreter line and checks
 * percent pairs across the whole line. The rest covers splitting captured output, spotting batch
 * scripts by extension, and command-line length limits counted in UTF-16 units.
 */
#include "korvane/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "korvane/error.h"

namespace korvane {
namespace {

// An input text and the result expected from it, used by several tests.
struct Case {
  const char* in;
  const char* out;
};

// An environment that defines only OS and PATH.
bool Defined(std::string_view name) {
  // Names are compared exactly, so both letter cases that the tests use are listed. "Os" would
  // count as undefined.
  for (std::string_view known : {"OS", "os", "PATH", "Path"})
    if (name == known) return true;
  return false;
}

// Blanks, tabs and & % | < > ^ ( ) , ; = ! cause quoting, while @ [ ] { } + ' # ~ ` $ and
// non-ASCII letters do not. Inside quotes, trailing backslashes are doubled so they cannot escape
// the closing quote. Backslashes elsewhere, and a trailing one on bare text, stay as they are.
// Empty text becomes "".
TEST(QuoteArg, QuotesOnlyWhatTheInterpreterWouldSplitOrInterpret) {
  const Case cases[] = {
      {R"(C:\K\zemblor)", R"(C:\K\zemblor)"},
      {R"(D:\游戏\贪吃蛇.cod)", R"(D:\游戏\贪吃蛇.cod)"},
      {R"(C:\K\-u@x.y-[1]_{2}+'#~`$)", R"(C:\K\-u@x.y-[1]_{2}+'#~`$)"},
      {R"(C:\Program Files\Korvane\zemblor)", R"("C:\Program Files\Korvane\zemblor")"},
      {R"(D:\游戏 存档\a.cod)", R"("D:\游戏 存档\a.cod")"},
      {"D:\\a\tb", "\"D:\\a\tb\""},
      {R"(C:\Tom&Jerry\zemblor)", R"("C:\Tom&Jerry\zemblor")"},
      {R"(C:\100%\x)", R"("C:\100%\x")"},
      {R"(C:\a|b)", R"("C:\a|b")"},
      {R"(C:\a<b>)", R"("C:\a<b>")"},
      {R"(C:\a^b)", R"("C:\a^b")"},
      {R"x(C:\(x86))x", R"x("C:\(x86)")x"},
      {R"(C:\a,b;c=d)", R"("C:\a,b;c=d")"},
      {R"(C:\wow!)", R"("C:\wow!")"},
      {R"(C:\My Saves\)", R"("C:\My Saves\\")"},
      {R"(C:\My Saves\\)", R"("C:\My Saves\\\\")"},
      {R"(C:\Saves\)", R"(C:\Saves\)"},
      {R"(a\\b c)", R"("a\\b c")"},
      {"😀 x", "\"😀 x\""},
      {"", R"("")"},
      {" ", R"(" ")"},
  };
  // The same quoting is expected on every route, except that Batch doubles each "%" so the script
  // writes it literally.
  for (Route route : {Route::Direct, Route::CmdSlashC, Route::Batch}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.in);
      std::string expected = c.out;
      if (route == Route::Batch) {
        // After an insert, the pair fills at and at+1, so the search resumes at at+2. For example,
        // "C:\100%\x" becomes "C:\100%%\x".
        for (std::size_t at = expected.find('%'); at != std::string::npos;
             at = expected.find('%', at + 2))
          expected.insert(at, 1, '%');
      }
      EXPECT_EQ(QuoteArg(c.in, route, Defined), expected);
    }
  }
}

// A double quote anywhere, line breaks, Ctrl-Z, other control bytes, DEL, ESC and the last
// two-byte sequence are refused on every route.
TEST(QuoteArg, RefusesWhatNoQuotingCanKeepInOneArgument) {
  const char* refused[] = {
      "x\"",
      "x\"\t-u\twipe\t\"y",
      "x\"&cd>C:\\marker.txt&\"",
      "a\nb",
      "a\r\nb",
      "a\rb",
      ("a\x1A"
       "b"),
      "a\x01z",
      "a\x7Fz",
      "a\x1B[0m",
      "\xC2\x85",
  };
  for (Route route : {Route::Direct, Route::CmdSlashC, Route::Batch}) {
    for (const char* text : refused) {
      SCOPED_TRACE(text);
      EXPECT_THROW(QuoteArg(text, route, Defined), Error);
    }
  }
  // NUL, which a C string cannot hold.
  EXPECT_THROW(QuoteArg(std::string_view("a\0b", 3), Route::Direct), Error);
}

// The error starts with the given label and shows the text with the line feed written as \x0A. It
// then names the kind of character.
TEST(QuoteArg, ErrorNamesTheTextAndShowsControlCharacters) {
  try {
    QuoteArg("a\nb", Route::Batch, {}, "第 3 行的模块名");
    FAIL() << "a line break passed";
  } catch (const Error& error) {
    std::string text = error.what();
    // rfind with a start of 0 tests whether the text begins with the label and the quoted text.
    EXPECT_EQ(text.rfind("第 3 行的模块名“a\\x0Ab”", 0), 0u) << text;
    EXPECT_NE(text.find("换行"), std::string::npos) << text;
  }
}

// Only the CmdSlashC route refuses percent pairs. It refuses a defined name, substring and replace
// forms, and dynamic names such as CD, DATE, RANDOM, ERRORLEVEL and "=C:" even though the list
// does not define them. It lets pass undefined names, a lone "%", "%%" and text between two lone
// percents.
TEST(QuoteArg, RefusesOnCmdLinesOnlyThePercentPairsTheInterpreterWouldExpand) {
  struct PercentCase {
    const char* text;
    bool refusedThroughCmd;
  };
  const PercentCase cases[] = {
      {R"(C:\a%OS%b\)", true},
      {R"(C:\a%os%b\)", true},
      {R"(%PATH:~0,3%)", true},
      {R"(%PATH:a=b%)", true},
      {R"(%CD%)", true},
      {R"(%date%)", true},
      {R"(%RANDOM%)", true},
      {R"(%ErrorLevel%)", true},
      {R"(%CMDCMDLINE%)", true},
      {R"(%CMDEXTVERSION%)", true},
      {R"(%__CD__%)", true},
      {R"(%=C:%)", true},
      {R"(%=ExitCode%)", true},
      {R"(%NOSUCH%OS%)", true},  // the interpreter goes on from the second "%"
      {R"(工具 100%)", false},
      {R"(%NOSUCH%)", false},
      {R"(50% off 20%)", false},
      {R"(%%)", false},
      {R"(100%\a%)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.refusedThroughCmd) {
      EXPECT_THROW(QuoteArg(c.text, Route::CmdSlashC, Defined), Error);
    } else {
      EXPECT_NO_THROW(QuoteArg(c.text, Route::CmdSlashC, Defined));
    }
    // Direct never reaches an interpreter, and Batch doubles every "%", so neither refuses a pair.
    EXPECT_NO_THROW(QuoteArg(c.text, Route::Direct, Defined));
    EXPECT_NO_THROW(QuoteArg(c.text, Route::Batch, Defined));
  }
  // Without knowing the environment, every name counts as defined.
  EXPECT_THROW(QuoteArg("%NOSUCH%", Route::CmdSlashC), Error);
  // A lone "%" forms no pair, so it passes even when every name counts as defined.
  EXPECT_NO_THROW(QuoteArg("100%", Route::CmdSlashC));
}

// A code page that holds ASCII and the CJK ideographs only, as the test's
// stand-in for the system's ANSI code page.
bool FitsAsciiAndHan(std::string_view text) {
  // This walks UTF-8 byte by byte, taking ASCII bytes as they are and three-byte ideograph
  // sequences as a whole.
  for (std::size_t at = 0; at < text.size(); ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) continue;
    // U+4E00 to U+9FFF are E4 B8 80 to E9 BF BF.
    if (byte < 0xE4 || byte > 0xE9 || at + 2 >= text.size()) return false;
    // An E4 lead byte fits only when its second byte is at least B8, the start of the range given
    // above.
    if (byte == 0xE4 && static_cast<unsigned char>(text[at + 1]) < 0xB8) return false;
    // The two bytes after the lead byte are skipped without being checked.
    at += 2;
  }
  return true;
}

// The system's code page as the test's stand-in holds it.
const CodePages kAsciiAndHan = {{1252, CodePageRole::Programs, FitsAsciiAndHan}};

// With the code page list, every route refuses text the fit test rejects. The message names the
// first character that does not fit as U+ hex, so U+1F600 is named even though the ideographs
// before it fit.
TEST(QuoteArg, RefusesOnEveryRouteWhatTheCodePageWouldChange) {
  struct FitCase {
    const char* text;
    const char* refusal;  // nullptr: passed
  };
  const FitCase cases[] = {
      {"\u00ADusb.cod", "含有程序读取命令行所用的系统代码页 1252 无法表示的字符 U+00AD"},
      {"a\u00A6b.cod", "含有程序读取命令行所用的系统代码页 1252 无法表示的字符 U+00A6"},
      {"D:\\\u00C5\u00C5.cod", "含有程序读取命令行所用的系统代码页 1252 无法表示的字符 U+00C5"},
      {"\u6A21\u5757 \U0001F600.cod",
       "含有程序读取命令行所用的系统代码页 1252 无法表示的字符 U+1F600"},
      {"D:\\\u6E38\u620F \u5B58\u6863\\a.cod", nullptr},
      {"plain.cod", nullptr},
  };
  for (Route route : {Route::Direct, Route::CmdSlashC, Route::Batch}) {
    for (const FitCase& c : cases) {
      SCOPED_TRACE(c.text);
      if (!c.refusal) {
        // Text that fits is quoted exactly as it is without the check.
        EXPECT_EQ(QuoteArg(c.text, route, Defined, "模块名", kAsciiAndHan),
                  QuoteArg(c.text, route, Defined));
        continue;
      }
      try {
        QuoteArg(c.text, route, Defined, "模块名", kAsciiAndHan);
        ADD_FAILURE() << "passed";
      } catch (const Error& error) {
        EXPECT_EQ(error.what(), "模块名“" + std::string(c.text) + "”不能放进命令行：" + c.refusal);
      }
      // QuoteOption puts its value through the same code page check.
      EXPECT_THROW(QuoteOption("codename=", c.text, route, Defined, {}, false, kAsciiAndHan),
                   Error);
      // Without the check the text passes, as it does to a program that
      // reads its command line in UTF-16.
      EXPECT_NO_THROW(QuoteArg(c.text, route, Defined));
    }
  }
}

// The key always stays outside the quotes, and the value is quoted as QuoteArg would quote it.
// "always" forces quotes even on plain values, and a trailing backslash inside quotes is doubled.
TEST(QuoteOption, QuotesOnlyTheValueBehindItsKey) {
  struct OptionCase {
    const char* key;
    const char* value;
    bool always;
    const char* out;
  };
  const OptionCase cases[] = {
      {"codename=", R"(D:\dev\Game)", false, R"(codename=D:\dev\Game)"},
      {"codename=", R"(D:\my dev\Game)", false, R"(codename="D:\my dev\Game")"},
      {"codename=", R"(D:\dev\)", false, R"(codename=D:\dev\)"},
      {"codename=", "", false, R"(codename="")"},
      {"import=", R"(C:\tools\api\net_qor_api.jar)", true,
       R"(import="C:\tools\api\net_qor_api.jar")"},
      {"import=", R"(C:\工具 & Co\api\)", true, R"(import="C:\工具 & Co\api\\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(QuoteOption(c.key, c.value, Route::CmdSlashC, Defined, {}, c.always), c.out);
  }
  // Batch doubles the "%" inside the quoted value. No variable list is passed, which does not
  // matter on this route.
  EXPECT_EQ(QuoteOption("jad=", R"(C:\100%\a.jad)", Route::Batch), R"(jad="C:\100%%\a.jad")");
  // A double quote in the value is refused, just as in a bare argument.
  EXPECT_THROW(QuoteOption("jad=", "a\"b", Route::Direct), Error);
  EXPECT_THROW(QuoteOption("jad=", R"(C:\%OS%\a.jad)", Route::CmdSlashC, Defined), Error);
}

// The line gets the prefix "cmd.exe /c ". When it holds any double quote, it is also wrapped in
// one extra pair of quotes that cmd strips, leaving the inner quotes intact.
TEST(CmdSlashC, AddsOuterQuotesOnlyWhenTheLineHasQuotes) {
  const Case cases[] = {
      {R"(C:\K\zemblor -u dir >C:\K\dir.txt)", R"(cmd.exe /c C:\K\zemblor -u dir >C:\K\dir.txt)"},
      {R"("C:\Program Files\K\zemblor" -u dir >"C:\Program Files\K\dir.txt")",
       R"(cmd.exe /c ""C:\Program Files\K\zemblor" -u dir >"C:\Program Files\K\dir.txt"")"},
      {R"("C:\a b\x.bat")", R"(cmd.exe /c ""C:\a b\x.bat"")"},
      {"", "cmd.exe /c "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(CmdSlashC(c.in, Defined), c.out);
  }
}

// Each argument alone holds one lone "%", so each passes QuoteArg.
TEST(CmdSlashC, RefusesAPercentPairThatSpansTwoArguments) {
  std::string line = QuoteArg(R"(C:\工具 %\zemblor)", Route::CmdSlashC, Defined) + " -u dir >" +
                     QuoteArg(R"(C:\x%\dir.txt)", Route::CmdSlashC, Defined);
  // The span between the two percents, which crosses the quotes, is no defined name here, so the
  // line passes.
  EXPECT_NO_THROW(CmdSlashC(line, Defined));
  std::string spanning = R"("C:\a%OS" >"x%\dir.txt")";
  EXPECT_NO_THROW(CmdSlashC(spanning, Defined));
  // Once exactly that spanning text counts as defined, the line is refused. This shows that
  // CmdSlashC scans the whole line, quotes included, rather than each argument alone.
  EXPECT_THROW(CmdSlashC(spanning, [](std::string_view name) { return name == R"(OS" >"x)"; }),
               Error);
}

// Only LF splits. A CR stays at the end of its line, a final LF adds no empty line, and empty text
// gives no lines.
TEST(SplitCapturedLines, CutsAtLineFeedsAndKeepsTheLastLine) {
  struct SplitCase {
    const char* text;
    std::vector<std::string> lines;
  };
  const SplitCase cases[] = {
      {"a\r\nb\r\n", {"a\r", "b\r"}},
      {"a\nb", {"a", "b"}},
      {"no line feed", {"no line feed"}},
      {"\n\n", {"", ""}},
      {"x\r", {"x\r"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitCapturedLines(c.text), c.lines);
  }
}

// A 2398-byte line plus CR LF comes back as one line that keeps its CR.
TEST(SplitCapturedLines, TakesOutputOfExactlyOneReadBuffer) {
  std::string line(2398, 'x');
  std::string text = line + "\r\n";  // 2400 bytes
  EXPECT_EQ(SplitCapturedLines(text), std::vector<std::string>{line + "\r"});
  text.back() = 'y';  // no line feed at all
  // With the LF replaced, the whole text is still one line.
  EXPECT_EQ(SplitCapturedLines(text), std::vector<std::string>{line + "\ry"});
}

// The extension is compared without letter case, after dots and blanks at the end of the name are
// dropped.
TEST(NamesBatchScript, LooksAtTheExtensionInAnyCase) {
  EXPECT_TRUE(NamesBatchScript(R"(C:\K\tempb.bat)"));
  EXPECT_TRUE(NamesBatchScript(R"(C:\K\TEMPB.Cmd)"));
  // The name the system opens: without the dots and blanks at its end.
  EXPECT_TRUE(NamesBatchScript(R"(C:\K\tempb.bat. .)"));
  EXPECT_TRUE(NamesBatchScript(R"(C:\K\tempb.cmd )"));
  // Only the final extension counts, so ".bat.exe" is no script.
  EXPECT_FALSE(NamesBatchScript(R"(C:\K\tempb.bat.exe)"));
  EXPECT_FALSE(NamesBatchScript(R"(C:\K\zemblor)"));
  // A ".bat" in a folder name does not count.
  EXPECT_FALSE(NamesBatchScript(R"(C:\K\a.bat\zemblor.exe)"));
  EXPECT_FALSE(NamesBatchScript("bat"));
}

// The cmd limit of 8191 applies when the first word names cmd, whether bare, in any case, by full
// path or quoted. "mycmd.exe", a folder named cmd, and empty text get the system limit of 32766.
TEST(CommandLineLimit, IsTheInterpretersForCmdAndTheSystemsOtherwise) {
  struct LimitCase {
    const char* line;
    std::size_t limit;
  };
  const LimitCase cases[] = {
      {"cmd.exe /c dir", 8191},
      {"CMD /C dir", 8191},
      {R"(C:\Windows\system32\cmd.exe /c dir)", 8191},
      {R"("C:\Windows\system32\cmd.exe" /c dir)", 8191},
      {R"(C:\K\zemblor -u dir)", 32766},
      {R"(C:\K\mycmd.exe /c)", 32766},
      {R"("C:\cmd\zemblor" -u dir)", 32766},
      {"", 32766},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(CommandLineLimit(c.line), c.limit);
  }
}

// Limits are inclusive: 8191 passes through cmd and 8192 fails, 32766 passes and 32767 fails.
TEST(CheckCommandLineLength, CountsUtf16UnitsAndThrowsOnlyAboveTheLimit) {
  const std::string cmd = "cmd.exe /c ";
  EXPECT_NO_THROW(CheckCommandLineLength(cmd + std::string(8191 - cmd.size(), 'x')));
  EXPECT_THROW(CheckCommandLineLength(cmd + std::string(8192 - cmd.size(), 'x')), Error);
  EXPECT_NO_THROW(CheckCommandLineLength(std::string(32766, 'x')));
  EXPECT_THROW(CheckCommandLineLength(std::string(32767, 'x')), Error);

  std::string chinese;  // 3 bytes, one unit each
  for (int i = 0; i < 32766; ++i) chinese += "中";
  // 32766 three-byte characters count as 32766 units, exactly the limit.
  EXPECT_NO_THROW(CheckCommandLineLength(chinese));
  std::string beyond;  // 4 bytes, two units each
  for (int i = 0; i < 16383; ++i) beyond += "\xF0\x9F\x98\x80";
  // 16383 four-byte characters count as two units each, 32766 in all, so one more "x" goes over.
  EXPECT_NO_THROW(CheckCommandLineLength(beyond));
  EXPECT_THROW(CheckCommandLineLength(beyond + "x"), Error);

  try {
    // 11 characters of "cmd.exe /c " plus 9000 make 9011. The message must give both that count
    // and the 8191 limit.
    CheckCommandLineLength(cmd + std::string(9000, 'x'));
    FAIL() << "no error";
  } catch (const Error& e) {
    std::string text = e.what();
    EXPECT_NE(text.find("9011"), std::string::npos) << text;
    EXPECT_NE(text.find("8191"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace korvane
