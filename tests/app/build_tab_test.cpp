// The tab "java2cod": the ALX maker and the JAR-to-COD conversion, run
// against a recording launcher double in application folders with plain
// and awkward names.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include "AppFixture.h"
#include "FormAccess.h"
#include "Files.h"
#include "kwin/text.h"
#include "system_text.h"

namespace korvane::testing {
namespace {

using systemtext::Local;

// The text as one argument of the interpreter's line: quoted only when it
// needs it, a trailing backslash doubled inside the quotes.
std::string Quoted(const std::string& text) {
  if (text.find_first_of(" &%()^,;=!<>|") == std::string::npos) return text;
  return "\"" + text + (text.ends_with('\\') ? "\\" : "") + "\"";
}

// Each test gets its own application folder, named by the suite's parameter. The folder holds
// api\brox.exe, a copy of the recording double, and the form's two open dialogs answer from a
// queue instead of showing.
class BuildTab : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    // The expected lines name app + "api\brox.exe" and app + "api\net_qor_api.jar", so the double
    // must sit in exactly this subfolder.
    ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "api").c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "brox_double.exe").c_str(),
                          kwin::Widen(app + "api\\brox.exe").c_str(), FALSE));
    // The double is a child process and reads these variables from the environment it inherits
    // from the test process. Tests set them without restoring them, so a value left by an earlier
    // test would otherwise change this test's output and exit code.
    for (const wchar_t* name : {L"BROX_DOUBLE_OUT", L"BROX_DOUBLE_ERR", L"BROX_DOUBLE_EXIT"})
      SetEnvironmentVariableW(name, nullptr);
    // Each showing records its filter and takes the oldest queued choice. A test therefore queues
    // one entry before each dispatch that opens a dialog, and std::nullopt stands for a cancelled
    // dialog.
    for (TOpenDialog* dialog : {&form->OpenDialog1, &form->OpenDialog2})
      dialog->Show = [this](HWND, const std::string& filter) {
        filters.push_back(filter);
        std::optional<std::string> chosen = choices.front();
        choices.pop_front();
        return chosen;
      };
  }

  // A folder under the application folder, created; ends with a backslash.
  std::string Folder(const std::string& name) const {
    // The result of the creation is not checked, so asking twice for the same name just returns
    // the existing folder.
    std::string folder = app + name + "\\";
    CreateDirectoryW(kwin::Widen(folder).c_str(), nullptr);
    return folder;
  }

  // Button14Click opens the JAR dialog, which takes the path queued here; the ChoosingAJar test
  // shows this also fills Edit6 with the JAR's base name.
  void ChooseJar(const std::string& path) {
    choices.push_back(path);
    form->Dispatch(&TForm1::Button14Click);
  }

  struct BroxRun {
    std::string commandLine;
    std::vector<std::string> args;  // without the program's own
  };
  // The record holds, per run, the double's whole command line on one line, then one tab-led line
  // per argument. A line without a tab starts a new run, and each tab line is added to the latest
  // run with its tab removed.
  std::vector<BroxRun> BroxRuns() const {
    std::vector<BroxRun> runs;
    for (const std::string& line : SplitLines(ReadBytes(app + "api\\brox.record"))) {
      if (line.starts_with("\t"))
        runs.back().args.push_back(line.substr(1));
      else
        runs.push_back({line, {}});
    }
    return runs;
  }

  // The conversion's line as the pane shows it: the launcher,
  // the API archive always in quotes, the code name, "-midlet", the JAD when
  // given, the JAR.
  std::string ExpectedLine(const std::string& codeName, const std::string& jad,
                           const std::string& jar) const {
    // The import archive is quoted whether it needs it or not, while every other path goes through
    // Quoted. The JAD part, with its trailing blank, appears only when a JAD is given.
    return Quoted(app + "api\\brox.exe") + " import=\"" + app +
           "api\\net_qor_api.jar\" codename=" + Quoted(codeName) + " -midlet " +
           (jad.empty() ? "" : "jad=" + Quoted(jad) + " ") + Quoted(jar);
  }

  std::vector<std::string> ExpectedArgs(const std::string& codeName, const std::string& jad,
                                        const std::string& jar) const {
    // These are the arguments as the launcher parses them, with the quotes of the line already
    // removed. So the import argument holds the bare path even though the line quotes it.
    std::vector<std::string> args = {"import=" + app + "api\\net_qor_api.jar",
                                     "codename=" + codeName, "-midlet"};
    if (!jad.empty()) args.push_back("jad=" + jad);
    args.push_back(jar);
    return args;
  }

  // The double returns this number as its exit code; the tests use it to simulate a failing
  // compiler.
  void SetExitCodeOfBrox(int code) {
    SetEnvironmentVariableW(L"BROX_DOUBLE_EXIT", std::to_wstring(code).c_str());
  }

  // Each showing of either dialog consumes one entry from the front of choices and appends its
  // filter to filters, so both follow the order in which the dialogs open.
  std::deque<std::optional<std::string>> choices;
  std::vector<std::string> filters;
};

// Besides the plain name, the other two folder names carry a blank and an ampersand, and non-ASCII
// letters and a percent sign. All of these are characters that Quoted must wrap for the
// interpreter.
INSTANTIATE_TEST_SUITE_P(AppFolders, BuildTab,
                         ::testing::Values("korvane", "Program Files & Co", "工具 100%"));

// This is the descriptor expected for MyApp.cod with the default fields, written with CR LF. It
// has twelve lines, which is why the other ALX tests assert a size of 12 and index into lines such
// as [1], [3], [4] and [9].
const std::string kMyAppAlx =
    "<loader version=\"1.0\">\r\n"
    "<application id=\"MyApp\">\r\n"
    "<name>MyApp</name>\r\n"
    "<description>korvane alx maker</description>\r\n"
    "<version>1.0</version>\r\n"
    "<vendor>korvane</vendor>\r\n"
    "<copyright>Copyright (C) 2007  Korvane</copyright>\r\n"
    "<fileset Java=\"1.0\">\r\n"
    "<directory ></directory>\r\n"
    "<files>MyApp.cod</files></fileset>\r\n"
    "</application>\r\n"
    "</loader>\r\n";

// The ALX maker is checked end to end: it uses the COD filter and writes the descriptor byte for
// byte. No rich-text copy is left behind, the pane shows the descriptor followed by the done line,
// and no message box appears.
TEST_P(BuildTab, AlxMakerWritesTheDescriptorBesideTheChosenFile) {
  std::string work = Folder("work");
  choices.push_back(work + "MyApp.cod");
  form->Dispatch(&TForm1::Button2Click);
  EXPECT_EQ(filters, (std::vector<std::string>{"cod files (*.cod)|*.cod"}));
  EXPECT_EQ(ReadBytes(work + "MyApp.alx"), kMyAppAlx);
  EXPECT_FALSE(Exists(work + "MyApp.rtf"));
  std::vector<std::string> pane = SplitLines(kMyAppAlx);
  // SplitLines leaves the CR on each line, as the later tests' "\r" endings show, while the pane's
  // lines carry none.
  for (std::string& line : pane) line.pop_back();  // the CR
  pane.push_back("MyApp.alx 生成！！");
  EXPECT_EQ(form->RichEdit1.Lines(), pane);
  EXPECT_TRUE(asked.empty());
}

// The id is the chosen name without its last extension: my.app.cod gives my.app, and App.COD gives
// App, so the extension is matched case-insensitively. A name without an extension, such as
// readme, is kept whole. The files element always keeps the name exactly as chosen.
TEST_P(BuildTab, AlxMakerTakesIdAndFileFromTheNameAsChosen) {
  struct Case {
    const char* folder;
    const char* chosen;
    const char* id;
  };
  const Case cases[] = {
      {"work", "my.app.cod", "my.app"},     {"work", "App.COD", "App"},
      {"work", "readme", "readme"},         {"my dev", "Game.cod", "Game"},
      {"R&D 游戏", "贪吃蛇.cod", "贪吃蛇"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    // Names in the system's letters.
    const std::string chosen = Local(c.chosen), id = Local(c.id);
    std::string folder = Folder(Local(c.folder));
    choices.push_back(folder + chosen);
    form->Dispatch(&TForm1::Button2Click);
    std::vector<std::string> lines =
        SplitLines(kwin::FromCodePage(ReadBytes(folder + id + ".alx"), CP_ACP));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1], "<application id=\"" + id + "\">\r");
    EXPECT_EQ(lines[9], "<files>" + chosen + "</files></fileset>\r");
    EXPECT_FALSE(Exists(folder + id + ".rtf"));
    EXPECT_EQ(form->RichEdit1.Lines().back(), id + ".alx 生成！！");
  }
}

// Each run rewrites the same MyApp.alx from the current Edit2 and Edit3. Blanks are trimmed only
// at the ends, and &, <, > and " become XML entities: R&D <beta> is written as R&amp;D
// &lt;beta&gt;.
TEST_P(BuildTab, AlxMakerWritesTheCurrentFieldsOverAnEarlierFile) {
  std::string work = Folder("work");
  struct Case {
    const char* label;
    const char* description;
    const char* version;
    const char* line4;
    const char* line5;
  };
  const Case cases[] = {
      {"defaults", "korvane alx maker", "1.0", "<description>korvane alx maker</description>",
       "<version>1.0</version>"},
      {"stripped, inner blanks kept", "  two  words \t", "",
       "<description>two  words</description>", "<version></version>"},
      {"escaped for XML", "R&D <beta>", "\"2\"", "<description>R&amp;D &lt;beta&gt;</description>",
       "<version>&quot;2&quot;</version>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    form->Edit2.SetText(c.description);
    form->Edit3.SetText(c.version);
    choices.push_back(work + "MyApp.cod");
    form->Dispatch(&TForm1::Button2Click);
    std::vector<std::string> lines = SplitLines(ReadBytes(work + "MyApp.alx"));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[3], std::string(c.line4) + "\r");
    EXPECT_EQ(lines[4], std::string(c.line5) + "\r");
  }
}

// Cancelling still clears the pane, removing the "old" line. Exactly one dialog is shown and no
// message box appears.
TEST_P(BuildTab, AlxMakerCancelledWritesNothing) {
  form->RichEdit1.AppendLine("old");
  choices.push_back(std::nullopt);
  form->Dispatch(&TForm1::Button2Click);
  EXPECT_TRUE(form->RichEdit1.Lines().empty());
  EXPECT_EQ(filters.size(), 1u);
  EXPECT_TRUE(asked.empty());
}

// In the first case, a directory named Busy.alx makes creating the file fail, and the message must
// start with the system's "Cannot create file" wording naming that path.
TEST_P(BuildTab, AlxMakerRefusesWhatCannotBeWritten) {
  std::string work = Folder("work");
  // A folder in the way of the ALX: the error names it, and the transient
  // rich-text copy is gone again.
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(work + "Busy.alx").c_str(), nullptr));
  choices.push_back(work + "Busy.cod");
  form->Dispatch(&TForm1::Button2Click);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text.rfind("Cannot create file \"" + work + "Busy.alx\". ", 0), 0u)
      << asked[0].text;
  EXPECT_TRUE(FindNames(work + "*.rtf").empty());
  // Checking only the last pane line confirms that the failure was not reported as success.
  EXPECT_NE(form->RichEdit1.Lines().back(), "Busy.alx 生成！！");

  // A character the ANSI code page cannot hold is refused before any file.
  form->Edit4.SetText("korvane \xF0\x9F\x98\x80");
  choices.push_back(work + "Smile.cod");
  form->Dispatch(&TForm1::Button2Click);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[1].text.find("ALX"), std::string::npos) << asked[1].text;
  EXPECT_TRUE(FindNames(work + "*.rtf").empty());
  EXPECT_FALSE(Exists(work + "Smile.alx"));
}

// Files of the user's that bear the names of the transient rich-text copy,
// beside the COD file the ALX maker is given and beside the JAR: they stay
// as they were, and the copy takes a name no file has.
TEST_P(BuildTab, TheUsersFilesBesideTheAlxSurviveByteForByte) {
  // In the empty case, the name of the copy is taken by a folder instead, which is why that case
  // expects the listing to hold exactly Report.rtf.
  struct Case {
    const char* label;
    std::vector<std::string> existing;  // in the folder before
  };
  const Case cases[] = {
      {"the copy's name", {"Report.rtf"}},
      {"its first alternative too", {"Report.rtf", "Report~1.rtf"}},
      {"a folder of that name", {}},
  };
  using Writer = std::function<void(const std::string& folder)>;
  // Both writers produce Report.alx next to Report.cod: the ALX maker directly, and the conversion
  // through CheckBox5, which asks for an ALX after a successful run.
  const std::pair<const char*, Writer> writers[] = {
      {"ALX maker",
       [this](const std::string& folder) {
         choices.push_back(folder + "Report.cod");
         form->Dispatch(&TForm1::Button2Click);
       }},
      {"conversion",
       [this](const std::string& folder) {
         WriteBytes(folder + "Game.jar", "PK");
         // The double makes no module, so the COD the conversion looks for is written beforehand.
         WriteBytes(folder + "Report.cod", "COD");  // as the compiler leaves it
         form->CheckBox5.SetChecked(true);
         ChooseJar(folder + "Game.jar");
         // The code name is typed after ChooseJar because choosing replaces Edit6 with the JAR's
         // base name, here Game.
         form->Edit6.SetText("Report");
         form->Dispatch(&TForm1::Button15Click);
       }},
  };
  int n = 0;
  for (const auto& [writer, write] : writers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(writer) + ": " + c.label);
      // The counter gives each writer-case pair a fresh folder, so files left by one pair cannot
      // affect the next.
      std::string folder = Folder("user " + std::to_string(++n));
      for (const std::string& name : c.existing)
        WriteBytes(folder + name, "{\\rtf1 the user's " + name + " \xB0\xA1}");
      if (c.existing.empty()) {
        ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder + "Report.rtf").c_str(), nullptr));
      }
      write(folder);
      EXPECT_TRUE(asked.empty()) << asked[0].text;
      EXPECT_NE(ReadBytes(folder + "Report.alx").find("<files>Report.cod</files>"),
                std::string::npos);
      std::vector<std::string> rtf = FindNames(folder + "*.rtf");
      std::sort(rtf.begin(), rtf.end());
      // Sorting makes the comparison independent of the order in which FindNames lists the files.
      EXPECT_EQ(rtf, c.existing.empty() ? std::vector<std::string>{"Report.rtf"} : c.existing);
      for (const std::string& name : c.existing)
        EXPECT_EQ(ReadBytes(folder + name), "{\\rtf1 the user's " + name + " \xB0\xA1}");
    }
  }
}

// Choosing stores the path, proposes the name without its last extension (my.game.jar gives
// my.game), and shows a file line. A later cancel clears the pane but keeps both the stored JAR
// and the typed code name.
TEST_P(BuildTab, ChoosingAJarProposesItsBaseNameAndCancellingKeepsTheChoice) {
  std::string dev = Folder("dev");
  ChooseJar(dev + "my.game.jar");
  EXPECT_EQ(filters, (std::vector<std::string>{"jar files (*.jar)|*.jar"}));
  EXPECT_EQ(TForm1Access::JarFileName(*form), dev + "my.game.jar");
  EXPECT_EQ(form->Edit6.Text(), "my.game");
  EXPECT_EQ(form->RichEdit1.Lines(), (std::vector<std::string>{"文件：" + dev + "my.game.jar"}));

  form->Edit6.SetText("Typed");
  choices.push_back(std::nullopt);
  form->Dispatch(&TForm1::Button14Click);
  EXPECT_EQ(TForm1Access::JarFileName(*form), dev + "my.game.jar");
  EXPECT_EQ(form->Edit6.Text(), "Typed");
  EXPECT_TRUE(form->RichEdit1.Lines().empty());
}

TEST_P(BuildTab, ConversionPassesTheWorkedExampleLineAndShowsOnlyTheCompilerOutput) {
  std::string dev = Folder("dev");
  WriteBytes(dev + "Game.jar", "PK");
  WriteBytes(dev + "Game.jad", "MIDlet-Name: Game\r\n");
  WriteBytes(dev + "Game.cod", "COD");  // as the compiler leaves it
  ChooseJar(dev + "Game.jar");
  SetEnvironmentVariableW(L"BROX_DOUBLE_OUT", L"Compiling Game");
  form->Dispatch(&TForm1::Button15Click);

  std::vector<BroxRun> runs = BroxRuns();
  ASSERT_EQ(runs.size(), 1u);
  std::string line = ExpectedLine(dev + "Game", dev + "Game.jad", dev + "Game.jar");
  // With the plain folder name nothing needs quoting, so the expected line must equal simple
  // concatenation; this guards ExpectedLine itself.
  if (std::string(GetParam()) == "korvane") {
    // Nothing to quote: the line as written with plain concatenation.
    EXPECT_EQ(line, app + "api\\brox.exe import=\"" + app + "api\\net_qor_api.jar\" codename=" +
                        dev + "Game -midlet jad=" + dev + "Game.jad " + dev + "Game.jar");
  }
  // The interpreter hands the launcher its part of the line as written.
  EXPECT_EQ(runs[0].commandLine.substr(0, line.size()), line);
  EXPECT_EQ(runs[0].args, ExpectedArgs(dev + "Game", dev + "Game.jad", dev + "Game.jar"));
  // The double ends each output line with CR LF, and the compiler's standard output is kept in
  // jarcod.txt in the application folder.
  EXPECT_EQ(ReadBytes(app + "jarcod.txt"), "Compiling Game\r\n");
  EXPECT_EQ(form->RichEdit1.Lines(), (std::vector<std::string>{"Compiling Game"}));
  // A run consumes the choice, so a further conversion needs a new JAR. CheckBox4 is checked
  // because a JAD named after the JAR was found.
  EXPECT_TRUE(TForm1Access::JarFileName(*form).empty());
  EXPECT_TRUE(form->CheckBox4.Checked());
  EXPECT_FALSE(Exists(dev + "Game.alx"));
  EXPECT_TRUE(asked.empty());
}

TEST_P(BuildTab, ConversionArgumentsArriveWhole) {
  struct Case {
    const char* label;
    const char* folder;
    const char* jar;
    const char* jad;       // written beside the JAR when not empty
    const char* codeName;  // typed into Edit6 after the choice, unless null
    bool useJad;
    const char* jadPassed;  // in the JAR's folder; empty for none
    const char* codePassed;
    bool jadBoxAfter;
  };
  // The JAD is looked up by the JAR's base name and never by the code name, as the dev2 case
  // shows. The code name is passed as the JAR's folder plus Edit6 trimmed, so " " gives the bare
  // folder. CheckBox4 ends checked only when a JAD was passed.
  const Case cases[] = {
      {"JAD by the JAR's base name", "dev", "Game.jar", "Game.jad", "Demo", true, "Game.jad",
       "Demo", true},
      {"code name's JAD not used", "dev2", "Game.jar", "Demo.jad", "Demo", true, "", "Demo", false},
      {"several dots", "dev3", "my.game.jar", "my.game.jad", nullptr, true, "my.game.jad",
       "my.game", true},
      {"JAD ignored when not wanted", "dev4", "Game.jar", "Game.jad", nullptr, false, "", "Game",
       false},
      {"emptied code name", "dev5", "Game.jar", "", " ", true, "", "", false},
      {"blanks everywhere", "my dev", "my game.jar", "my game.jad", "My Game", true, "my game.jad",
       "My Game", true},
      {"non-ASCII and &", "R&D 游戏", "贪吃蛇.jar", "贪吃蛇.jad", nullptr, true, "贪吃蛇.jad",
       "贪吃蛇", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Names in the system's letters.
    const std::string jar = Local(c.jar);
    std::string folder = Folder(Local(c.folder));
    WriteBytes(folder + jar, "PK");
    if (*c.jad) WriteBytes(folder + Local(c.jad), "MIDlet-Name: x\r\n");
    form->CheckBox4.SetChecked(c.useJad);
    ChooseJar(folder + jar);
    if (c.codeName) form->Edit6.SetText(c.codeName);
    // Deleting the record leaves only this case's run in it, so exactly one run is expected.
    DeleteFileQuietly(app + "api\\brox.record");
    form->Dispatch(&TForm1::Button15Click);
    std::vector<BroxRun> runs = BroxRuns();
    ASSERT_EQ(runs.size(), 1u);
    std::string jad = *c.jadPassed ? folder + Local(c.jadPassed) : "";
    std::string codeName = folder + Local(c.codePassed);
    EXPECT_EQ(runs[0].args, ExpectedArgs(codeName, jad, folder + jar));
    std::string line = ExpectedLine(codeName, jad, folder + jar);
    EXPECT_EQ(runs[0].commandLine.substr(0, line.size()), line);
    EXPECT_EQ(form->CheckBox4.Checked(), c.jadBoxAfter);
    EXPECT_TRUE(asked.empty());
  }
}

// Before any choice, a press only prompts for a JAR. After one run, the choice is spent, so a
// second press prompts again, and the record holds just one run.
TEST_P(BuildTab, ConversionWithoutAChosenJarRunsNothing) {
  std::string dev = Folder("dev");
  WriteBytes(dev + "Game.jar", "PK");
  form->Dispatch(&TForm1::Button15Click);
  EXPECT_EQ(form->RichEdit1.Lines(), (std::vector<std::string>{"请选择要加载的JAR文件！"}));
  ChooseJar(dev + "Game.jar");
  form->Dispatch(&TForm1::Button15Click);
  form->Dispatch(&TForm1::Button15Click);  // a second one without a new choice
  EXPECT_EQ(form->RichEdit1.Lines(), (std::vector<std::string>{"请选择要加载的JAR文件！"}));
  EXPECT_EQ(BroxRuns().size(), 1u);
}

// The compiler's standard output comes first, then its standard error, then a failure line with
// the exit code. The JAR choice is cleared even though the run failed.
TEST_P(BuildTab, CompilerErrorsAndTheFailureAreShown) {
  std::string dev = Folder("dev");
  WriteBytes(dev + "Game.jar", "not a zip");
  ChooseJar(dev + "Game.jar");
  SetEnvironmentVariableW(L"BROX_DOUBLE_OUT", L"Compiling Game");
  SetEnvironmentVariableW(L"BROX_DOUBLE_ERR", L"Error!: Game.jar is not a ZIP archive");
  SetExitCodeOfBrox(2);
  form->Dispatch(&TForm1::Button15Click);
  EXPECT_EQ(form->RichEdit1.Lines(),
            (std::vector<std::string>{"Compiling Game", "Error!: Game.jar is not a ZIP archive",
                                      "命令执行失败，退出代码 2"}));
  EXPECT_TRUE(TForm1Access::JarFileName(*form).empty());
}

// Without the launcher the interpreter itself fails. Only the failure line's prefix is checked,
// along with the presence of a non-empty first line from the interpreter.
TEST_P(BuildTab, MissingLauncherIsReportedAfterTheInterpreterMessage) {
  std::string dev = Folder("dev");
  WriteBytes(dev + "Game.jar", "PK");
  DeleteFileQuietly(app + "api\\brox.exe");
  ChooseJar(dev + "Game.jar");
  form->Dispatch(&TForm1::Button15Click);
  std::vector<std::string> lines = form->RichEdit1.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back().rfind("命令执行失败，退出代码 ", 0), 0u) << lines.back();
  EXPECT_FALSE(lines.front().empty());  // what the interpreter said
}

// With CheckBox5 set, the ALX follows only when the compiler exits with 0 and the module named by
// the code name exists. Otherwise the pane's second line reports why, and no ALX is written.
TEST_P(BuildTab, ConversionWritesTheAlxOnlyForAModuleItMade) {
  std::string dev = Folder("dev");
  WriteBytes(dev + "Game.jar", "PK");
  form->CheckBox5.SetChecked(true);
  struct Case {
    const char* label;
    const char* codeName;
    int exitCode;
    bool codMade;
    const char* failure;  // the pane's last line after the compiler's; empty for none
  };
  const Case cases[] = {
      {"code name", "MyApp", 0, true, ""},
      {"emptied code name", "", 0, true, ""},
      {"compiler failed", "MyApp", 1, true, "命令执行失败，退出代码 1"},
      {"no module made", "MyApp", 0, false, "编译没有生成COD文件："},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string alx = dev + c.codeName + ".alx";
    std::string cod = dev + c.codeName + ".cod";
    // Both files are removed first so each case decides for itself whether a COD exists and
    // whether an ALX was written.
    DeleteFileQuietly(alx);
    DeleteFileQuietly(cod);
    if (c.codMade) WriteBytes(cod, "COD");
    ChooseJar(dev + "Game.jar");
    form->Edit6.SetText(c.codeName);
    SetExitCodeOfBrox(c.exitCode);
    SetEnvironmentVariableW(L"BROX_DOUBLE_OUT", L"Compiling");
    form->Dispatch(&TForm1::Button15Click);
    std::vector<std::string> lines = form->RichEdit1.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Compiling");
    EXPECT_TRUE(FindNames(dev + "*.rtf").empty());
    if (!*c.failure) {
      std::string expected = kMyAppAlx;
      // With an empty code name the expected descriptor loses every MyApp. The quoted id (7
      // characters) becomes "", the name element becomes empty, and the files element becomes
      // <files>.cod</files>, which matches the files dev + ".alx" and dev + ".cod".
      if (!*c.codeName) {
        expected.replace(expected.find("\"MyApp\""), 7, "\"\"");
        expected.replace(expected.find("MyApp</name>"), 5, "");
        expected.replace(expected.find("MyApp.cod"), 5, "");
      }
      EXPECT_EQ(ReadBytes(alx), expected);
      EXPECT_EQ(lines, std::vector<std::string>{"Compiling"});
    } else {
      EXPECT_FALSE(Exists(alx));
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[1].rfind(c.failure, 0), 0u) << lines[1];
    }
  }
}

// A percent sign or a quote that would reach the interpreter's line produces a single error box
// before anything runs. The folder case is reported under the code name because the code name
// passed includes the JAR's folder.
TEST_P(BuildTab, HostileTextIsRefusedBeforeAnythingRuns) {
  struct Case {
    const char* label;
    const char* folder;
    const char* codeName;
  };
  const Case cases[] = {
      {"variable in the JAR's folder", "a%PATH%b", nullptr},
      {"quote in the code name", "dev", "Ga\"me"},
      {"variable in the code name", "dev", "%TEMP%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string folder = Folder(c.folder);
    WriteBytes(folder + "Game.jar", "PK");
    form->CheckBox4.SetChecked(true);
    ChooseJar(folder + "Game.jar");
    if (c.codeName) form->Edit6.SetText(c.codeName);
    // The box count is reset for each case so the assertion counts only this case's message.
    asked.clear();
    form->Dispatch(&TForm1::Button15Click);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(asked[0].text.rfind("COD名称“", 0), 0u) << asked[0].text;
    EXPECT_NE(asked[0].text.find("不能放进命令行"), std::string::npos) << asked[0].text;
    EXPECT_TRUE(form->RichEdit1.Lines().empty());
    // Refusing leaves the pane empty, keeps the JAD box as it was set, and never creates the
    // output file.
    EXPECT_TRUE(form->CheckBox4.Checked());
    EXPECT_FALSE(Exists(app + "jarcod.txt"));
  }
  // Across all three refused cases the double never ran, so its record holds no run.
  EXPECT_TRUE(BroxRuns().empty());
}

}  // namespace
}  // namespace korvane::testing
