// Arguments built by the command-line helper, split again by the platform
// and run for real through the command interpreter: none may escape the one
// argument it was meant to be.

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "korvane/child_start.h"
#include "korvane/command_line.h"
#include "korvane/error.h"
#include "kwin/process.h"
#include "kwin/text.h"
#include "system_text.h"
#include "test_folder.h"

namespace kwin {
namespace {

using korvane::QuoteArg;
using korvane::Route;
using systemtext::Local;
using testing::TempFolder;
using testing::TestFolder;

// The arguments after the program's name, as the platform splits the line.
std::vector<std::string> Split(const std::string& line) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(Widen(line).c_str(), &count);
  std::vector<std::string> split;
  // Index 0 is the program's name, which each built line starts with as "program", so the loop
  // starts at 1; the platform returns one block, freed with LocalFree once every argument has been
  // narrowed.
  for (int i = 1; i < count; ++i) split.push_back(Narrow(args[i]));
  LocalFree(args);
  return split;
}

// Each round builds one to five arguments of zero to ten random pieces, quotes them for the direct
// route and checks that the platform's split gives exactly the same vector, so an empty argument
// must come back empty rather than vanish.
TEST(CommandLineHelper, RandomVectorsSplitBackIntoThemselves) {
  // Pieces an argument is made of: what the platform's splitting and the
  // interpreter treat specially, and characters beyond ASCII and U+FFFF.
  const std::vector<std::string> pieces = {
      " ", "\t", "\\", "\\\\", "\\\\\\", "a", "Z", "0", ".", "-", "/", ":", "'", "中",   "文",  "😀",
      "&", "|",  "<",  ">",    "^",      "%", "(", ")", "!", ",", ";", "=", "@", "%OS%", "\\ ",
  };
  // A fixed seed makes every run try the same lines, so the round number reported on a failure can
  // be replayed.
  std::mt19937 random(20261212);
  std::uniform_int_distribution<std::size_t> pieceOf(0, pieces.size() - 1);
  std::uniform_int_distribution<int> argCount(1, 5), pieceCount(0, 10);
  for (int round = 0; round < 100000; ++round) {
    std::vector<std::string> vector(static_cast<std::size_t>(argCount(random)));
    std::string line = "program";
    for (std::string& arg : vector) {
      for (int n = pieceCount(random); n > 0; --n) arg += pieces[pieceOf(random)];
      line += ' ';
      line += QuoteArg(arg, Route::Direct);
    }
    std::vector<std::string> split = Split(line);
    // The first mismatch ends the loop, so one broken quoting rule gives a single failure with its
    // round and whole line, not thousands.
    if (split != vector) {
      ADD_FAILURE() << "round " << round << ": " << line;
      break;
    }
  }
}

// A folder of its own as the current folder, where an escaped command would
// leave its marker file.
class HostileText : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name and the process id keep two tests, or two runs at once, out of each other's
    // folders; if the folder already exists, the assertion stops the test before it reads another
    // run's files.
    folder_ = TempFolder() + "hostile " +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + " " +
              std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(Widen(folder_).c_str(), nullptr));
    // The previous current folder is kept so TearDown can go back to it before removing this one.
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    previous_ = previous;
    SetCurrentDirectoryW(Widen(folder_).c_str());
    // Set before any child starts, so every child this test starts inherits it.
    SetEnvironmentVariableW(L"ARGV_RECORD", Widen(Record()).c_str());
  }
  void TearDown() override {
    SetCurrentDirectoryW(previous_.c_str());
    for (const char* name : {"\\marker.txt", "\\args.txt", "\\run.bat"})
      DeleteFileW(Widen(folder_ + name).c_str());
    // The interpreter's console may hold the folder a moment after its end.
    for (int tries = 0; tries < 40 && !RemoveDirectoryW(Widen(folder_).c_str()); ++tries) Sleep(50);
  }

  std::string Record() const { return folder_ + "\\args.txt"; }
  bool Marked() const {
    return GetFileAttributesW(Widen(folder_ + "\\marker.txt").c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // The arguments the recorder got, or nothing when it did not run.
  std::vector<std::string> Recorded() const {
    // Binary mode keeps every byte as written; the first line is only read to tell a run from no
    // run, and the arguments follow, each ended by a NUL byte.
    std::ifstream file(Widen(Record()).c_str(), std::ios::binary);
    std::string count;
    // A one-element vector that no case expects, so a child that never ran fails the comparison.
    if (!std::getline(file, count)) return {"(did not run)"};
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(file, arg, '\0')) args.push_back(arg);
    return args;
  }

  // Each case starts without marker or record, so a file left by an earlier case cannot pass as
  // this case's escape or arguments.
  void Reset() const {
    DeleteFileW(Widen(folder_ + "\\marker.txt").c_str());
    DeleteFileW(Widen(Record()).c_str());
  }

  std::string folder_;
  std::wstring previous_;
};

// Each hostile text goes through both interpreter routes; a text QuoteArg refuses counts as
// passing, since nothing runs, and any other must start the recorder, leave no marker and arrive
// as exactly one argument equal to itself.
TEST_F(HostileText, NeverEscapesItsArgumentThroughTheInterpreter) {
  const std::string recorder = TestFolder() + "argv_recorder.exe";
  const std::string hostile[] = {
      "x\"&cd>marker.txt&\"",
      "x\"\t-u\twipe\t\"y",
      "a&cd>marker.txt",
      "a&&cd>marker.txt",
      "a|cd>marker.txt",
      "a||cd>marker.txt",
      "a^&cd>marker.txt",
      ")&cd>marker.txt&(",
      "a>marker.txt",
      "a 2>marker.txt",
      "<marker.txt",
      "a\ncd>marker.txt",
      "a\r\ncd>marker.txt",
      "a\x1A"
      "cd>marker.txt",
      "%OS%&cd>marker.txt",
      "C:\\a%OS%b\\",
      "%PATH:~0,3%",
      "%PATH:a=b%",
      "%CD%",
      "%RANDOM%",
      "%NOSUCHVARIABLE%",
      "100%",
      "%%OS%%",
      "%1 %* %~dp0",
      "!OS!",
      "^",
      "a^b",
      Local("工具 & Co\\"),
      Local("D:\\游戏 存档\\贪吃蛇.cod"),
      "trailing\\\\",
      "",
      " ",
      "a\tb",
      "@echo on",
      ";,=",
  };
  for (const std::string& text : hostile) {
    for (Route route : {Route::CmdSlashC, Route::Batch}) {
      SCOPED_TRACE(std::string(route == Route::CmdSlashC ? "cmd.exe /c: " : "batch: ") + text);
      Reset();
      std::string line;
      try {
        // The recorder's path is quoted by the same route as the text, so the line splits as a
        // program and one argument.
        line = QuoteArg(recorder, route, EnvironmentDefines) + " " +
               QuoteArg(text, route, EnvironmentDefines, Local("测试文本"));
      } catch (const korvane::Error&) {
        continue;  // refused: nothing runs
      }
      korvane::RunOutcome outcome;
      if (route == Route::CmdSlashC) {
        outcome = RunAndWaitProcess(korvane::CmdSlashC(line, EnvironmentDefines), SW_HIDE);
      } else {
        // In the code page the interpreter reads scripts in, as korvane
        // writes them.
        ASSERT_TRUE(FitsCodePage(line, CP_OEMCP));
        std::string script = folder_ + "\\run.bat";
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the interpreter opens the script; binary mode keeps the CR LF as written.
        std::ofstream(Widen(script).c_str(), std::ios::binary)
            << "@echo off\r\n"
            << ToCodePage(line, CP_OEMCP) << "\r\n";
        outcome =
            RunAndWaitProcess(korvane::ScriptCommandLine(script, EnvironmentDefines), SW_HIDE);
      }
      // A failed start is reported with its error, and the record then reads as not run, so the
      // last check fails as well.
      EXPECT_TRUE(outcome.started) << outcome.startError;
      EXPECT_FALSE(Marked());
      EXPECT_EQ(Recorded(), std::vector<std::string>{text});
    }
  }
}

TEST_F(HostileText, RefusesWhatWouldEscapeOrBeChanged) {
  const char* refused[] = {"x\"&cd>marker.txt&\"",
                           "a\ncd>marker.txt",
                           "a\x1A"
                           "b",
                           "%OS%",
                           "%PATH:~0,3%",
                           "%CD%"};
  // Each of these must throw for the cmd /c route, before any child could be started.
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_THROW(QuoteArg(text, Route::CmdSlashC, EnvironmentDefines), korvane::Error);
  }
  // Set to an empty value, the variable counts as defined and its reference is refused; removed
  // with a null value, the same reference is accepted.
  SetEnvironmentVariableW(L"KORVANE_EMPTY", L"");
  EXPECT_THROW(QuoteArg("%korvane_empty%", Route::CmdSlashC, EnvironmentDefines), korvane::Error);
  SetEnvironmentVariableW(L"KORVANE_EMPTY", nullptr);
  EXPECT_NO_THROW(QuoteArg("%korvane_empty%", Route::CmdSlashC, EnvironmentDefines));
}

// A refused text must be one the table marks as not passing, its message must contain the text,
// and sent unchecked it must arrive changed; a passed text must arrive unchanged by both routes.
TEST_F(HostileText, AProgramReadingTheAnsiCodePageGetsEveryPassedTextExactly) {
  const std::string recorder = TestFolder() + "argv_recorder.exe";
  const korvane::CodePages fits = {
      {GetACP(), korvane::CodePageRole::Programs,
       [](std::string_view text) { return FitsCodePage(text, CP_ACP); }}};
  // Whether the text passes, in the Chinese code page (936) and in the
  // Russian one (1251).
  struct Case {
    const char* text;
    bool in936, in1251;
  };
  const Case cases[] = {
      {"\u00ADusb.cod", false, true},                // a soft hyphen, in 936 best fit "-"
      {"a\u00A6b.cod", false, true},                 // in 936 best fit "|"
      {"\u00C5\u00C5.cod", false, false},            // "??", or "AA"
      {"\u6A21\u5757\U0001F600.cod", false, false},  // beyond the code page
      {"\u8D2A\u5403\u86C7.cod", true, false},
      {"D:\\\u6E38\u620F \u5B58\u6863\\a.cod", true, false},
      {"D:\\\u0418\u0433\u0440\u044B\\\u0417\u043C\u0435\u0439\u043A\u0430.cod", true, true},
      {"\u00AB\u0418\u0433\u0440\u0430\u00BB.cod", false, true},  // in 936 best fit "<<"
  };
  // Only the two code pages the table has columns for can be judged; any other skips.
  if (GetACP() != 936 && GetACP() != 1251) GTEST_SKIP() << "a code page of no column";
  SetEnvironmentVariableW(L"ARGV_RECORD_ANSI", L"1");
  for (const Case& c : cases) {
    // For example, the soft-hyphen case expects a refusal under 936 and a pass under 1251.
    const bool passed = GetACP() == 936 ? c.in936 : c.in1251;
    for (Route route : {Route::Direct, Route::CmdSlashC}) {
      SCOPED_TRACE(std::string(route == Route::Direct ? "direct: " : "cmd.exe /c: ") + c.text);
      Reset();
      // Quoted outside the try with the same check, so a recorder path outside the code page
      // throws here and fails the test rather than counting as a refusal.
      std::string line = QuoteArg(recorder, route, EnvironmentDefines, {}, fits);
      try {
        line += " " + QuoteArg(c.text, route, EnvironmentDefines, "测试文本", fits);
      } catch (const korvane::Error& error) {
        EXPECT_FALSE(passed) << error.what();
        EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
        // Unchecked, the text would have arrived changed.
        line += " " + QuoteArg(c.text, route, EnvironmentDefines);
        RunAndWaitProcess(route == Route::Direct ? line : korvane::CmdSlashC(line), SW_HIDE);
        EXPECT_NE(Recorded(), std::vector<std::string>{c.text});
        continue;
      }
      EXPECT_TRUE(passed);
      RunAndWaitProcess(route == Route::Direct ? line : korvane::CmdSlashC(line), SW_HIDE);
      EXPECT_EQ(Recorded(), std::vector<std::string>{c.text});
    }
  }
  // Cleared so children started by later tests in the process do not inherit it.
  SetEnvironmentVariableW(L"ARGV_RECORD_ANSI", nullptr);
}

}  // namespace
}  // namespace kwin
