// The stand-in Java runtime's rules without Windows: command line, class
// path, response files, which tool runs, and the tools' texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime.h"
#include "tools.h"

namespace jsim {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Words = std::vector<std::string>;

// Each case gives the runtime's arguments and an optional CLASSPATH value. Options before the main
// class are the runtime's; everything after it goes to the tool, even what looks like an option
// (-Xmx1m) or an @ file. Without -classpath or -cp the CLASSPATH value is used, and without both
// the class path is ".". For "C:\k;;" the two empty entries each become ".".
TEST(JavaCommandLine, SplitsOptionsClassPathMainClassAndToolArguments) {
  struct Case {
    const char* what;
    Words args;
    std::optional<std::string> classpath_env;
    Words class_path;
    std::string main_class;
    Words tool_args;
  };
  const Case cases[] = {
      // What brox starts: the quoted entries and "\;" reach the runtime as
      // C:\x\brox.jar\;tools.jar after the usual Windows parsing.
      {"brox's vector",
       {"-Xmx256m", "-classpath", R"(C:\a b\api\brox.jar\;C:\jdk\lib\tools.jar)",
        "net.qor.tools.compiler.Compiler", R"(-exepath=C:\a b\api)", "import=C:\\x.jar", "App.jar"},
       std::nullopt,
       {R"(C:\a b\api\brox.jar)", R"(C:\jdk\lib\tools.jar)"},
       "net.qor.tools.compiler.Compiler",
       {R"(-exepath=C:\a b\api)", "import=C:\\x.jar", "App.jar"}},
      {"runtime options of any kind",
       {"-Xmx512m", "-Djava.ext.dirs=C:\\jh\\lib", "-ea", "-verbose:gc", "-server", "-cp", "x.jar",
        "Main", "-Xmx1m"},
       std::nullopt,
       {"x.jar"},
       "Main",
       {"-Xmx1m"}},
      {"korvane's signature script: no class path",
       {"Program", "C:\\c\\app.cod"},
       std::nullopt,
       {"."},
       "Program",
       {"C:\\c\\app.cod"}},
      {"CLASSPATH when no option is given",
       {"Program"},
       "C:\\k;;",
       {"C:\\k", ".", "."},
       "Program",
       {}},
      {"the option before CLASSPATH",
       {"-classpath", "C:\\o", "Program"},
       "C:\\k",
       {"C:\\o"},
       "Program",
       {}},
      {"korvane's API script: a trailing separator",
       {"-classpath", R"(C:\app\api\brox.jar;)", "Program1", "C:\\c\\app.cod"},
       std::nullopt,
       {R"(C:\app\api\brox.jar)", "."},
       "Program1",
       {"C:\\c\\app.cod"}},
      {"an @ file after the main class is the tool's",
       {"-classpath", "b.jar", "C", "@C:\\t\\brox_2"},
       std::nullopt,
       {"b.jar"},
       "C",
       {"@C:\\t\\brox_2"}},
  };
  for (const Case& c : cases) {
    Invocation got = ParseInvocation(c.args, c.classpath_env);
    EXPECT_EQ(got.error, "") << c.what;
    EXPECT_EQ(got.class_path, c.class_path) << c.what;
    EXPECT_EQ(got.main_class, c.main_class) << c.what;
    EXPECT_EQ(got.tool_args, c.tool_args) << c.what;
  }
}

// With no main class, the usage message is given. A -classpath with nothing after it, an option
// the parser does not know, and -jar all give an error. -version gives no error and sets
// show_version.
TEST(JavaCommandLine, RefusesWhatARuntimeRefuses) {
  const std::pair<Words, const char*> cases[] = {
      {{}, "Usage"},
      {{"-Xmx256m"}, "Usage"},
      {{"-classpath"}, "requires a class path"},
      {{"-bogus", "Main"}, "Unrecognized option: -bogus"},
      {{"-jar", "x.jar"}, "-jar"},
  };
  for (const auto& [args, message] : cases) {
    EXPECT_THAT(ParseInvocation(args, std::nullopt).error, HasSubstr(message));
  }
  EXPECT_TRUE(ParseInvocation({"-version"}, std::nullopt).show_version);
}

TEST(JavaClassPath, EntriesAsARuntimeReadsThem) {
  const std::pair<const char*, Words> cases[] = {
      {"", {"."}},
      {";", {".", "."}},
      {"a.jar", {"a.jar"}},
      {R"(C:\x\brox.jar\;C:\j\tools.jar)", {R"(C:\x\brox.jar)", R"(C:\j\tools.jar)"}},
      {R"(C:\x\brox.jar\\;tools.jar)", {R"(C:\x\brox.jar)", "tools.jar"}},
      {R"(C:\classes\)", {R"(C:\classes)"}},
      {R"(C:\)", {R"(C:\)"}},
      {R"(;C:\k\中文 目录\b.jar)", {".", R"(C:\k\中文 目录\b.jar)"}},
  };
  for (const auto& [text, entries] : cases) EXPECT_EQ(SplitClassPath(text), entries) << text;
}

// Each non-empty line is one argument, whether lines end in CRLF or LF. A pair of double quotes
// around the whole line is removed, while a lone opening quote stays.
TEST(JavaResponseFile, OneArgumentALineWithoutBroxsQuotes) {
  const std::pair<const char*, Words> cases[] = {
      {"", {}},
      {"-noloadtool\r\nimport=C:\\a.jar\r\n", {"-noloadtool", "import=C:\\a.jar"}},
      {"\"codename=C:\\a b\\Game\"\r\nGame.jar\r\n", {"codename=C:\\a b\\Game", "Game.jar"}},
      {"a\nb", {"a", "b"}},            // LF only, and no line end at the end
      {"a\r\n\r\nb\r\n", {"a", "b"}},  // an empty line holds no argument
      {"\"\"\r\n", {""}},
      {"\"half\r\n", {"\"half"}},
      {"x y z\r\n", {"x y z"}},  // a line is one argument, blanks and all
  };
  for (const auto& [text, args] : cases) EXPECT_EQ(ParseResponseFile(text), args) << text;
}

// The read function stands in for the file system and knows one response file. Each @ argument is
// replaced where it stands by that file's arguments, in order; an unreadable one makes expansion
// fail, with the path in the error.
TEST(JavaResponseFile, ExpandsEachAtArgumentAndReportsAnUnreadableOne) {
  std::map<std::string, std::string> files{{"C:\\t\\brox_2", "-noloadtool\r\n\"a b.jar\"\r\n"}};
  ReadText read = [&files](const std::string& path) -> std::optional<std::string> {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
  Words args{"x", "@C:\\t\\brox_2", "y"};
  std::string error;
  ASSERT_TRUE(ExpandResponseFiles(&args, read, &error)) << error;
  EXPECT_THAT(args, ElementsAre("x", "-noloadtool", "a b.jar", "y"));
  Words missing{"@C:\\t\\gone"};
  EXPECT_FALSE(ExpandResponseFiles(&missing, read, &error));
  EXPECT_THAT(error, HasSubstr("C:\\t\\gone"));
}

// The probe maps each listed path to its kind, and anything unlisted reads as missing. Judging by
// the cases, brox.jar is matched ignoring case, and a missing entry is passed over for a later
// one. A brox.jar of another kind is refused. Program and Program1 need their .class file in a
// class path folder, and one of another kind found first (C:\old) is refused. Every failure
// mentions the simulator.
TEST(JavaMainClass, RunsAToolOnlyWhenItsFileIsOnTheClassPath) {
  const std::map<std::string, FileKind> files{
      {R"(C:\app\api\brox.jar)", FileKind::kStandIn}, {R"(C:\real\brox.jar)", FileKind::kOther},
      {R"(C:\UP\BROX.JAR)", FileKind::kStandIn},      {R"(.\Program.class)", FileKind::kStandIn},
      {R"(.\Program1.class)", FileKind::kStandIn},    {R"(C:\old\Program.class)", FileKind::kOther},
  };
  Probe probe = [&files](const std::string& path) {
    auto it = files.find(path);
    return it == files.end() ? FileKind::kMissing : it->second;
  };
  struct Case {
    Words class_path;
    std::string main_class;
    std::optional<Tool> tool;
    const char* error;
  };
  const std::string compiler = "net.qor.tools.compiler.Compiler";
  const Case cases[] = {
      {{R"(C:\app\api\brox.jar)", "tools.jar"}, compiler, Tool::kCompiler, ""},
      {{"tools.jar", R"(C:\UP\BROX.JAR)"}, compiler, Tool::kCompiler, ""},
      {{"tools.jar", R"(C:\gone\brox.jar)", R"(C:\app\api\brox.jar)"},
       compiler,
       Tool::kCompiler,
       ""},
      {{"tools.jar"}, compiler, std::nullopt, "no existing brox.jar"},
      {{R"(C:\real\brox.jar)"}, compiler, std::nullopt, "not the simulator's"},
      {{R"(C:\app\api\brox.jar)"}, "net.qor.tools.dumpcodfile.DumpCodfile", Tool::kDumpCodfile, ""},
      {{R"(C:\app\api\brox.jar)"}, "net.qor.tools.dumpsigner.DumpSigner", Tool::kOtherDump, ""},
      {{"."}, "Program", Tool::kProgram, ""},
      {{R"(C:\app\api\brox.jar)", "."}, "Program1", Tool::kProgram1, ""},
      {{R"(C:\app\api\brox.jar)"}, "Program1", std::nullopt, "no Program1.class"},
      {{R"(C:\old)", "."}, "Program", std::nullopt, "not one of the simulator's"},
      {{"."}, "Hex", std::nullopt, "ClassNotFoundException: Hex"},
      {{R"(C:\app\api\brox.jar)"}, "com.example.Main", std::nullopt, "find or load main class"},
  };
  for (const Case& c : cases) {
    Invocation invocation;
    invocation.class_path = c.class_path;
    invocation.main_class = c.main_class;
    Resolution got = ResolveMainClass(invocation, probe);
    // front() needs a non-empty class path, and every case gives at least one entry.
    EXPECT_EQ(got.tool, c.tool) << c.main_class << " " << c.class_path.front();
    std::string error;
    for (const std::string& line : got.error) error += line + "\n";
    EXPECT_THAT(error, HasSubstr(c.error)) << c.main_class;
    if (!c.tool) {
      EXPECT_THAT(error, HasSubstr("simulator"));
    }
  }
}

// The arguments take the forms -flag, key=value and the bare JAR path; import is split on
// semicolons.
TEST(Compiler, ReadsItsArguments) {
  CompilerOptions options;
  std::string error;
  ASSERT_TRUE(ParseCompilerArgs({"-exepath=C:\\a", "-noloadtool", "import=C:\\a\\x.jar;C:\\y.jar",
                                 "codename=D:\\dev dir\\Game", "-midlet",
                                 "jad=D:\\dev dir\\Game.jad", "D:\\dev dir\\Game.jar"},
                                &options, &error))
      << error;
  EXPECT_THAT(options.imports, ElementsAre("C:\\a\\x.jar", "C:\\y.jar"));
  EXPECT_EQ(options.codename, "D:\\dev dir\\Game");
  EXPECT_TRUE(options.midlet);
  EXPECT_EQ(options.jad, "D:\\dev dir\\Game.jad");
  EXPECT_EQ(options.jar, "D:\\dev dir\\Game.jar");

  // A code name ending in a backslash has an empty last component, so it counts as no code name.
  const std::pair<Words, const char*> refused[] = {
      {{"codename=C:\\G"}, "no JAR"},
      {{"codename=C:\\G", "C:\\a", "b\\G.jar"}, "more than one input"},
      {{"G.jar"}, "no code name"},
      {{"codename=C:\\dev\\", "G.jar"}, "no code name"},
      {{"codename=G", "-fast", "G.jar"}, "unknown option -fast"},
  };
  for (const auto& [args, message] : refused) {
    EXPECT_FALSE(ParseCompilerArgs(args, &options, &error));
    EXPECT_THAT(error, HasSubstr(message));
  }
}

TEST(Compiler, ReadsJadAndManifestAttributes) {
  // The input starts with a UTF-8 byte order mark, which must not end up in the first key. Blanks
  // around the value are trimmed, a line beginning with a space continues the previous value after
  // one space, and lines with no colon or an empty key are dropped, which leaves four attributes.
  auto attributes = ParseAttributes(
      "\xEF\xBB\xBFMIDlet-Name: 你好 Hello \r\nMIDlet-Version:1.0\r\nMIDlet-Description: a long\r\n"
      "  text\r\nnot an attribute\r\n: empty key\r\nMIDlet-Vendor: R&D <beta>");
  EXPECT_EQ(attributes["MIDlet-Name"], "你好 Hello");
  EXPECT_EQ(attributes["MIDlet-Version"], "1.0");
  EXPECT_EQ(attributes["MIDlet-Description"], "a long text");
  EXPECT_EQ(attributes["MIDlet-Vendor"], "R&D <beta>");
  EXPECT_EQ(attributes.size(), 4u);
}

// Copies each char of the text into a byte.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The explicit length of 130 copies the first literal with its embedded NUL instead of stopping
// there. Names are found in slash and dot form in any entry, whatever its extension, and merged
// per class and member. Screen.add counts 3: two in a.class and one in b.class. The expected list
// is ordered by class name.
TEST(Compiler, FindsPlatformCallsInTheEntries) {
  std::vector<ArchiveEntry> entries{
      {"a.class",
       Bytes(std::string("\x01\x00net/qor/api/ui/Screen.add\x01net/qor/api/ui/Screen.add;"
                         "(net.qor.api.io.Connector.open)net/qor/api/ui/component/"
                         "LabelField.<init>()V",
                         130))},
      {"b.class", Bytes("net/qor/api/ui/Screen.add subnet.qor.x.Y.z net/qor/api/ui net.qor.a.B.c")},
      {"c.txt", Bytes("net/qor/api/ui/Screen net.qor.tools.compiler.Compiler net/qor/Ab.cd\n")},
  };
  std::vector<cod::Call> calls = ScanCalls(entries);
  std::vector<std::string> got;
  for (const cod::Call& c : calls) {
    got.push_back(c.class_name + " " + c.member + " " + std::to_string(c.sites));
  }
  EXPECT_THAT(got, ElementsAre("net.qor.Ab cd 1", "net.qor.a.B c 1",
                               "net.qor.api.io.Connector open 1", "net.qor.api.ui.Screen add 3",
                               "net.qor.api.ui.component.LabelField <init> 1"));
}

TEST(Compiler, BuildsTheModuleFromArchiveAndJad) {
  CompilerOptions options;
  options.codename = "D:\\dev\\Game";
  options.midlet = true;
  std::vector<ArchiveEntry> entries{
      {"META-INF/MANIFEST.MF",
       Bytes("MIDlet-Name: Game\r\nMIDlet-Version: 1.0\r\nMIDlet-Vendor: Acme\r\n")},
      {"g/Game.class", Bytes("net/qor/api/ui/Screen.add")},
  };
  cod::Module m;
  std::string error;
  // The passed JAD attributes win over the manifest's, so the version is 2.0. The name comes from
  // the last part of the code name. The module's one signature must match the payload's check.
  ASSERT_TRUE(BuildModule(options, entries, {{"MIDlet-Version", "2.0"}}, &m, &error)) << error;
  EXPECT_EQ(m.name, "Game");
  EXPECT_EQ(m.title, "Game");
  EXPECT_EQ(m.version, "2.0");  // the JAD's over the manifest's
  EXPECT_EQ(m.vendor, "Acme");
  EXPECT_EQ(m.kind, cod::Kind::kApplication);
  ASSERT_EQ(m.calls.size(), 1u);
  ASSERT_EQ(m.signatures.size(), 1u);
  EXPECT_EQ(m.signatures[0].check, cod::PayloadCheck(m.payload));

  options.midlet = false;
  ASSERT_TRUE(BuildModule(options, entries, {}, &m, &error)) << error;
  // Without -midlet the module is a library. With no JAD attributes, the manifest's version 1.0 is
  // used.
  EXPECT_EQ(m.kind, cod::Kind::kLibrary);
  EXPECT_EQ(m.version, "1.0");

  options.codename = "D:\\dev\\My Game";
  // A code name containing a blank is refused, and so is a tab in the vendor.
  EXPECT_FALSE(BuildModule(options, entries, {}, &m, &error));
  EXPECT_THAT(error, HasSubstr("not a module name"));
  options.codename = "D:\\dev\\Game";
  EXPECT_FALSE(BuildModule(options, entries, {{"MIDlet-Vendor", "a\tb"}}, &m, &error));
  EXPECT_THAT(error, HasSubstr("vendor"));
}

// Cases: the file name's last extension becomes .xml, or .xml is added when there is none. Dots in
// folder names are left alone, and a trailing dot is replaced too.
TEST(Inspection, CallTableBesideTheCodFile) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(c:\x\app.1.cod)", R"(c:\x\app.1.xml)"},
      {R"(c:\x\app)", R"(c:\x\app.xml)"},
      {R"(c:\x.y\App.COD)", R"(c:\x.y\App.xml)"},
      {R"(c:\中文 目录\天气.cod)", R"(c:\中文 目录\天气.xml)"},
      {"app.cod", "app.xml"},
      {"c:app.cod", "c:app.xml"},
      {R"(c:\x\x.)", R"(c:\x\x.xml)"},
  };
  for (const auto& [cod_path, xml] : cases) EXPECT_EQ(CallTablePath(cod_path), xml) << cod_path;
}

// Only a module in the current format gets signatures and calls. The first signature's check
// matches the payload; the second's check is a fixed number.
cod::Module Sample(std::uint16_t format) {
  cod::Module m;
  m.name = "Game";
  m.version = "1.0";
  m.vendor = "R&D <beta>";
  m.kind = cod::Kind::kApplication;
  m.payload = {1, 2, 3};
  m.format = format;
  if (format == cod::kFormatVersion) {
    m.signatures = {{"QOR-DEV", cod::PayloadCheck(m.payload)}, {"OTHER", 42}};
    m.calls = {{"net.qor.api.ui.Screen", "add", 3}, {"net.qor.api.io.Connector", "open", 1}};
  }
  return m;
}

// The report's first line mentions the simulator. The second-to-last line judges the matching
// signature valid, and the last line judges the other one invalid. A format 1 module's report ends
// with a line naming its format version.
TEST(Inspection, ReportsSignaturesAndCalls) {
  Words signatures = SignatureReport("C:\\g.cod", Sample(2));
  EXPECT_THAT(signatures[0], HasSubstr("simulator"));
  EXPECT_THAT(signatures, ::testing::Contains(HasSubstr("QOR-DEV  check")));
  EXPECT_THAT(signatures.back(), HasSubstr("INVALID"));
  EXPECT_THAT(signatures[signatures.size() - 2], HasSubstr("valid"));
  EXPECT_THAT(SignatureReport("C:\\g.cod", Sample(1)).back(), HasSubstr("format version 1"));

  Words calls = CallReport("C:\\g.cod", Sample(2));
  // Two members with 3 and 1 call sites make 4 call sites.
  EXPECT_THAT(calls, ::testing::Contains("Calls: 2 members, 4 call sites"));
  EXPECT_THAT(calls.back(), "  net.qor.api.io.Connector.open  (1)");
  EXPECT_THAT(CallReport("C:\\g.cod", Sample(1)).back(), HasSubstr("format version 1"));
}

// One header row plus one row for each of the two calls gives 3 rows and 5 columns. A class name
// is split into its package and its simple name. Text in the name is escaped for XML. A module
// with no calls has only the header row.
TEST(Inspection, CallTableIsASpreadsheetWithAHeaderRowAndOneRowPerCall) {
  std::string xml = CallTableWorkbook(Sample(2));
  EXPECT_THAT(xml, HasSubstr("urn:schemas-microsoft-com:office:spreadsheet"));
  EXPECT_THAT(xml, HasSubstr("ss:ExpandedColumnCount=\"5\" ss:ExpandedRowCount=\"3\""));
  EXPECT_THAT(xml, HasSubstr("<Data ss:Type=\"String\">Member</Data>"));
  EXPECT_THAT(xml, HasSubstr("<Data ss:Type=\"String\">net.qor.api.ui</Data></Cell><Cell><Data "
                             "ss:Type=\"String\">Screen</Data>"));
  EXPECT_THAT(xml, HasSubstr("<Data ss:Type=\"Number\">3</Data>"));
  std::size_t rows = 0;
  // Each search starts one character past the previous match, so every "<Row>" is counted once.
  for (std::size_t at = xml.find("<Row>"); at != std::string::npos;
       at = xml.find("<Row>", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 3u);
  cod::Module hostile = Sample(2);
  hostile.name = "R&D<\"x\">";
  EXPECT_THAT(CallTableWorkbook(hostile), HasSubstr("R&amp;D&lt;&quot;x&quot;&gt;"));
  EXPECT_THAT(CallTableWorkbook(Sample(1)), HasSubstr("ss:ExpandedRowCount=\"1\""));
}

}  // namespace
}  // namespace jsim
