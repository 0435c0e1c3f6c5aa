/*
 * Checks the helpers that prepare a child process start. ProgramFile takes a command line's first
 * word and returns the full program file it names, adding ".exe" when no extension is given; it
 * resolves bare cmd names into the given system folder and refuses any other word that would need
 * a folder search. IsFullPath decides which paths count as full. ScriptCommandLine wraps a batch
 * script in a quiet cmd.exe call. WithPathTail appends a folder to the PATH entry of an
 * environment list, or adds that entry when none exists.
 */
#include "korvane/child_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane/error.h"

namespace korvane {
namespace {

// Bare "cmd", "CMD" or "cmd.exe", quoted or not, resolve into the system folder that is passed in.
// A full path without an extension gains ".exe", and a dot in a folder name, as in "My.Tools",
// does not count as an extension.
TEST(ProgramFile, NamesEveryProgramSoThatNoFolderIsSearched) {
  struct Case {
    const char* line;
    const char* file;
  };
  const Case cases[] = {
      {"cmd.exe /c dir", R"(C:\windows\system32\cmd.exe)"},
      {"CMD /d /q /c x.bat", R"(C:\windows\system32\cmd.exe)"},
      {R"("cmd.exe" /c dir)", R"(C:\windows\system32\cmd.exe)"},
      {R"(C:\K\zemblor -u dir)", R"(C:\K\zemblor.exe)"},
      {R"("C:\Program Files\K\zemblor" -u dir)", R"(C:\Program Files\K\zemblor.exe)"},
      {R"(C:\K\jre\bin\java.exe -version)", R"(C:\K\jre\bin\java.exe)"},
      {R"(C:\My.Tools\brox x)", R"(C:\My.Tools\brox.exe)"},
      {R"(\\server\share\k\zemblor -u dir)", R"(\\server\share\k\zemblor.exe)"},
      {R"(C:\Windows\system32\cmd.exe /c dir)", R"(C:\Windows\system32\cmd.exe)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ProgramFile(c.line, R"(C:\windows\system32)"), c.file);
  }
  // A system folder that ends in a backslash still gives a single separator before cmd.exe.
  EXPECT_EQ(ProgramFile("cmd /c", R"(C:\windows\system32\)"), R"(C:\windows\system32\cmd.exe)");
}

// Refused: bare names, relative paths, drive-relative "C:brox", root-relative "\K\zemblor", a UNC
// server with no share, empty text and a path ending in a folder; "cmd.com" and "mycmd" are not
// bare cmd.
TEST(ProgramFile, RefusesEveryWordThatWouldBeLookedFor) {
  for (const char* line : {"zemblor -u dir", "java.exe -version", R"(api\brox x)", R"(C:brox x)",
                           R"(\K\zemblor)", R"(\\server)", R"(\\server\)", "0", "sa", "",
                           R"(C:\K\)", "cmd.com /c dir", "mycmd /c dir"}) {
    SCOPED_TRACE(line);
    try {
      ProgramFile(line, R"(C:\windows\system32)");
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      // Every refusal in this loop must carry that phrase from the Chinese catalogue, which is the
      // default language.
      EXPECT_NE(std::string(error.what()).find("完整路径"), std::string::npos) << error.what();
    }
  }
  // A batch script is refused even by full path and in any letter case. This includes a name whose
  // trailing dot and blank would be stripped, leaving ".bat". Only the error type is checked here.
  for (const char* line : {R"(C:\K\tempb.bat)", R"("C:\a b\run.CMD" x)", R"("C:\K\t.bat. " x)"}) {
    SCOPED_TRACE(line);
    EXPECT_THROW(ProgramFile(line, R"(C:\windows\system32)"), Error);
  }
}

// "\\?\" paths pass. "C:" and "C:cods" are relative to a drive's current folder, "\\srv" lacks a
// share, "\\\x" has an empty server and "1:\x" has no drive letter.
TEST(IsFullPath, TakesDrivePathsAndUncPathsOnly) {
  for (const char* path : {R"(C:\)", R"(d:\cods)", R"(\\srv\share)", R"(\\?\C:\x)"})
    EXPECT_TRUE(IsFullPath(path)) << path;
  for (const char* path :
       {"0", "saves", "C:", "C:cods", R"(\cods)", R"(\\srv)", R"(\\\x)", "/D", "1:\\x", ""})
    EXPECT_FALSE(IsFullPath(path)) << path;
}

// A plain path stays bare. A path with a blank or "&" is quoted, and the whole tail gets a second
// pair of outer quotes for cmd to strip.
TEST(ScriptCommandLine, RunsTheScriptQuietlyAndWholeWhateverItsPath) {
  EXPECT_EQ(ScriptCommandLine(R"(C:\K\tempb.bat)"), R"(cmd.exe /d /q /c C:\K\tempb.bat)");
  EXPECT_EQ(ScriptCommandLine(R"(C:\Program Files & Co\tempb.bat)"),
            R"(cmd.exe /d /q /c ""C:\Program Files & Co\tempb.bat"")");
  // The second argument reports which variables are defined. With none defined, the "%" passes.
  EXPECT_EQ(ScriptCommandLine(R"(C:\工具 100%\tempb.bat)", [](std::string_view) { return false; }),
            R"(cmd.exe /d /q /c ""C:\工具 100%\tempb.bat"")");
  // Without that argument every variable counts as defined, so "%OS%" is refused.
  EXPECT_THROW(ScriptCommandLine(R"(C:\%OS%\tempb.bat)"), Error);
}

// Each case maps an environment list and a folder to the list expected back.
TEST(WithPathTail, AppendsTheFolderAfterWhatPathHolds) {
  using Env = std::vector<std::string>;
  struct Case {
    const char* label;
    Env in;
    const char* folder;
    Env out;
  };
  // The PATH name matches in any letter case ("Path", "path"), but "PATHEXT" and the hidden
  // "=PATH" do not match. A missing PATH is inserted in name order, a folder holding ";" is
  // quoted, and an empty folder changes nothing.
  const Case cases[] = {
      {"appended last",
       {"=C:=C:\\K", "OS=Windows_NT", "Path=C:\\Java\\bin;C:\\windows", "TEMP=C:\\t"},
       "C:\\K\\jre\\bin",
       {"=C:=C:\\K", "OS=Windows_NT", "Path=C:\\Java\\bin;C:\\windows;C:\\K\\jre\\bin",
        "TEMP=C:\\t"}},
      {"ends with a separator", {"PATH=C:\\windows;"}, "C:\\K", {"PATH=C:\\windows;C:\\K"}},
      {"empty", {"PATH="}, "C:\\K", {"PATH=C:\\K"}},
      {"missing: added in name order",
       {"=C:=C:\\K", "OS=Windows_NT", "TEMP=C:\\t"},
       "C:\\K",
       {"=C:=C:\\K", "OS=Windows_NT", "PATH=C:\\K", "TEMP=C:\\t"}},
      {"missing from an empty environment", {}, "C:\\K", {"PATH=C:\\K"}},
      {"a hidden entry or a longer name is no PATH",
       {"=PATH=x", "PATHEXT=.EXE", "path=C:\\w"},
       "C:\\K",
       {"=PATH=x", "PATHEXT=.EXE", "path=C:\\w;C:\\K"}},
      {"a folder with a separator in quotes",
       {"PATH=C:\\w"},
       "C:\\a;b\\jre\\bin",
       {"PATH=C:\\w;\"C:\\a;b\\jre\\bin\""}},
      {"no folder", {"PATH=C:\\w"}, "", {"PATH=C:\\w"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(WithPathTail(c.in, c.folder), c.out);
  }
}

}  // namespace
}  // namespace korvane
