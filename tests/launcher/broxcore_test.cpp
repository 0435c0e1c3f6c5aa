// The launcher's decisions, against a machine made of a few files, folders
// and variables.
#include "broxcore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>

namespace {

using ::testing::ElementsAreArray;

using Env = std::map<std::string, std::string>;
using Names = std::set<std::string>;
using Words = std::vector<std::string>;

// Host implementation held wholly in memory, so each test builds its machine from a few sets and
// maps. Files and folders are separate sets, so a path listed only as a folder is never reported
// as a file. The environment map is changed by unset_env, so a later get_env shows the removal.
// identify returns a default ProgramIdentity for any path that set_identity was not given.
class FakeHost final : public brox::Host {
 public:
  // With every argument left out, the machine has no files, folders or variables, and the current
  // folder is C:\work. Many expected messages and names contain that folder.
  FakeHost(Names files = {}, Env env = {}, Names folders = {}, std::string cwd = "C:\\work")
      : files_(std::move(files)),
        folders_(std::move(folders)),
        env_(std::move(env)),
        cwd_(std::move(cwd)) {}

  // The match is exact, with no case folding and no slash conversion. A test therefore lists each
  // file spelled just as the code under test builds the path, for example "C:/jdk/bin\\javac.exe".
  bool file_exists(const std::string& path) const override { return files_.count(path) > 0; }
  bool folder_exists(const std::string& path) const override { return folders_.count(path) > 0; }
  // An unset variable gives nullopt, while a variable set to "" gives an empty string. The runtime
  // cases depend on this difference, for example where an empty BROX_VM still counts as set.
  std::optional<std::string> get_env(const std::string& name) const override {
    auto it = env_.find(name);
    return it == env_.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // Erasing a name that is not there changes nothing.
  void unset_env(const std::string& name) override { env_.erase(name); }
  std::string current_folder() const override { return cwd_; }
  brox::ProgramIdentity identify(const std::string& path) const override {
    auto it = identities_.find(path);
    return it == identities_.end() ? brox::ProgramIdentity{} : it->second;
  }

  // A later call for the same path replaces the earlier identity.
  void set_identity(const std::string& path, brox::ProgramIdentity identity) {
    identities_[path] = std::move(identity);
  }

 private:
  // Consulted only by file_exists, and filled from the constructor's first argument.
  Names files_;
  // Consulted only by folder_exists, so a folder of a given name never satisfies a file lookup.
  Names folders_;
  Env env_;
  std::string cwd_;
  // Empty unless set_identity is called; identify falls back to a default-built ProgramIdentity.
  std::map<std::string, brox::ProgramIdentity> identities_;
};

// The cases expect this main class whenever no tool word is recognised, including when no
// arguments are given at all.
constexpr char compiler[] = "net.qor.tools.compiler.Compiler";

// A folder path of exactly `length` characters.
std::string folder_of_length(std::size_t length) {
  // Starts at three characters, so a length below 3 still returns "C:\" unchanged. A length of 250
  // gives "C:\" followed by 247 'd's.
  std::string folder = "C:\\";
  while (folder.size() < length) folder += 'd';
  return folder;
}

// `count` copies of `text`.
std::string repeated(const std::string& text, std::size_t count) {
  // A count of zero returns an empty string.
  std::string result;
  for (std::size_t i = 0; i < count; ++i) result += text;
  return result;
}

// The same text is longer in bytes than in UTF-16 units, which lets the tests check that path
// limits count characters. The second string needs a surrogate pair, so it counts as two.
const std::string han = "\u6C49";         // one UTF-16 unit, three bytes
const std::string beyond = "\U00020000";  // two UTF-16 units, four bytes

// One case for choose_tool. args are the words after the launcher's path, and consumed counts the
// launcher's path plus each word the launcher takes for itself.
struct ToolCase {
  Words args;
  std::string main_class;
  bool debugger;
  std::size_t consumed;
};

// The cases show that a tool word is matched without regard to case, with or without one leading
// '-' but never with "--". A tool word is looked for only first, or right after a leading -jswat.
// "jswat" without a dash is no debugger switch, and a -jswat after the tool word is not taken. For
// example, {"-JSWAT", "dumpdebug", "x"} consumes 3: the path, -JSWAT and dumpdebug, and leaves "x"
// to the tool.
TEST(ChooseTool, PicksTheToolAndWhatIsConsumed) {
  const ToolCase cases[] = {
      {{}, compiler, false, 1},
      {{"import=C:\\a.jar", "x"}, compiler, false, 1},
      {{"DumpCodFile"}, "net.qor.tools.dumpcodfile.DumpCodfile", false, 2},
      {{"-dumpcodfile", "a.cod"}, "net.qor.tools.dumpcodfile.DumpCodfile", false, 2},
      {{"--dumpcodfile"}, compiler, false, 1},
      {{"DUMPPERSISTABLE"}, "net.qor.tools.dumppersistable.DumpPersistable", false, 2},
      {{"dumpsigner"}, "net.qor.tools.dumpsigner.DumpSigner", false, 2},
      {{"dumpclassfile"}, "net.qor.tools.dumpclassfile.DumpClassfile", false, 2},
      {{"dumpdebug"}, "net.qor.tools.dumpdebug.DumpDebug", false, 2},
      {{"dumpdepend"}, "net.qor.tools.dumpdepend.DumpDepend", false, 2},
      {{"-EviscerateClass"}, "net.qor.tools.eviscerateclass.EviscerateClass", false, 2},
      {{"dumpmethodrefs"}, "net.qor.tools.dumpmethodrefs.DumpMethodRefs", false, 2},
      {{"-JSWAT", "dumpdebug", "x"}, "net.qor.tools.dumpdebug.DumpDebug", true, 3},
      {{"-jswat", "import=C:\\a.jar"}, compiler, true, 2},
      {{"-jswat"}, compiler, true, 2},
      {{"jswat", "dumpdebug"}, compiler, false, 1},
      {{"dumpdebug", "-jswat"}, "net.qor.tools.dumpdebug.DumpDebug", false, 2},
  };
  for (const ToolCase& c : cases) {
    // choose_tool receives the full argument vector with the launcher's path at index 0, so every
    // case puts a path first.
    Words args{"C:\\tools\\api\\brox"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Prints the whole vector, so a failure names the case it came from.
    SCOPED_TRACE(::testing::PrintToString(args));
    brox::ToolChoice choice = brox::choose_tool(args);
    EXPECT_EQ(choice.main_class, c.main_class);
    EXPECT_EQ(choice.debugger, c.debugger);
    EXPECT_EQ(choice.consumed, c.consumed);
  }
}

// One case for find_on_path. folders defaults to empty and cwd to the host's usual current folder.
struct LookupCase {
  const char* what;
  Names files;
  Env env;
  std::string expected;
  Names folders = {};
  std::string cwd = "C:\\work";
};

// The cases expect the current folder to be tried before PATH, and empty PATH entries to be
// skipped. A trailing separator or a drive colon is joined without an added backslash. A quoted
// entry may hold semicolons and loses its quotes, and an unclosed quote runs to the end of PATH.
// With no PATH set, the result is "".
TEST(FindOnPath, CurrentFolderThenPathEntries) {
  // 250 characters plus "\javac.exe" (10 characters) make 260, and 249 make 259. The cases pin the
  // boundary: a candidate of 260 characters is skipped and one of 259 is taken.
  const std::string long_entry = folder_of_length(250);  // + "\javac.exe" = 260 characters
  const std::string longest_entry = folder_of_length(249);
  const LookupCase cases[] = {
      {"current folder first",
       {"C:\\work\\javac.exe", "C:\\a\\javac.exe"},
       {{"PATH", "C:\\a"}},
       "C:\\work\\javac.exe"},
      {"current folder at a drive's root", {"C:\\javac.exe"}, {}, "C:\\javac.exe", {}, "C:\\"},
      {"first entry that has it",
       {"C:\\b\\javac.exe", "C:\\c\\javac.exe"},
       {{"PATH", ";;C:\\a;C:\\b\\;C:\\c;"}},
       "C:\\b\\javac.exe"},
      {"entry ending in a slash",
       {"C:/jdk/bin/javac.exe"},
       {{"PATH", "C:/jdk/bin/"}},
       "C:/jdk/bin/javac.exe"},
      {"entry ending in a colon", {"D:javac.exe"}, {{"PATH", "D:"}}, "D:javac.exe"},
      {"quoted entry holding a semicolon",
       {"C:\\a;b\\jre\\bin\\javac.exe"},
       {{"PATH", "C:\\x;\"C:\\a;b\\jre\\bin\";C:\\y"}},
       "C:\\a;b\\jre\\bin\\javac.exe"},
      {"unclosed quote runs to the end",
       {"C:\\a;b\\javac.exe"},
       {{"PATH", "\"C:\\a;b"}},
       "C:\\a;b\\javac.exe"},
      {"no PATH", {"C:\\a\\javac.exe"}, {}, ""},
      {"a folder of that name is no file", {}, {{"PATH", "C:\\a"}}, "", {"C:\\a\\javac.exe"}},
      {"candidate of 260 characters skipped",
       {long_entry + "\\javac.exe", "C:\\b\\javac.exe"},
       {{"PATH", long_entry + ";C:\\b"}},
       "C:\\b\\javac.exe"},
      {"candidate of 259 characters taken",
       {longest_entry + "\\javac.exe"},
       {{"PATH", longest_entry}},
       longest_entry + "\\javac.exe"},
      {"current folder too long for the name",
       {long_entry + "\\javac.exe", "C:\\b\\javac.exe"},
       {{"PATH", "C:\\b"}},
       "C:\\b\\javac.exe",
       {},
       long_entry},
  };
  // Each case gets a new host, so no files or variables carry over between cases.
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host(c.files, c.env, c.folders, c.cwd);
    EXPECT_EQ(brox::find_on_path(host, "javac.exe"), c.expected);
  }
}

// One case for make_plan. launcher is argv[0], path is PATH's value, with empty meaning PATH is
// unset, and the last two fields are the expected plan fields.
struct DiscoveryCase {
  const char* what;
  std::string launcher;
  Names files;
  std::string path;
  std::string class_path;
  std::string tool_dir_arg;
};

// In each class path, the launcher's archive is quoted, followed by the two characters \; and then
// tools.jar from the lib folder beside the bin that holds javac.exe. A piece that cannot be found,
// or that would not fit, falls back to a bare quoted name. The tool folder is the launcher's own
// folder. When the launcher has no usable folder, it is the folder where preverify.exe is found on
// PATH, as in "started through PATH", where it is C:\pell\bin.
TEST(MakePlan, FindsClassPathAndToolFolder) {
  // javac.exe in C:\jdk\bin leads to this archive, as the first case shows.
  const std::string jdk = "\"C:\\jdk\\lib\\tools.jar\"";
  // 250 characters. Adding "\brox.jar" gives 259 characters and two quotes give 261, so the
  // archive falls back. The quoted folder alone is 252 characters and still fits.
  const std::string deep = folder_of_length(250);
  const DiscoveryCase cases[] = {
      {"launcher with a folder",
       "C:\\tools\\api\\brox",
       {"C:\\jdk\\bin\\javac.exe"},
       "C:\\jdk\\bin",
       "\"C:\\tools\\api\\brox.jar\"\\;\"C:\\jdk\\lib\\tools.jar\"",
       "-exepath=\"C:\\tools\\api\""},
      {"forward slashes",
       "C:/tools/api/brox",
       {"C:/jdk/bin\\javac.exe"},
       "C:/jdk/bin",
       "\"C:\\tools\\api\\brox.jar\"\\;" + jdk,
       "-exepath=\"C:\\tools\\api\""},
      {"a backslash wins over a later slash",
       "C:\\tools\\api/brox",
       {},
       "",
       "\"C:\\tools\\brox.jar\"\\;\"tools.jar\"",
       "-exepath=\"C:\\tools\""},
      {"started through PATH",
       "brox",
       {"C:\\x y\\api\\brox.exe", "C:\\pell\\bin\\preverify.exe", "C:\\jdk\\bin\\javac.exe"},
       "C:\\x y\\api;C:\\jdk\\bin;C:\\pell\\bin",
       "\"C:\\x y\\api\\brox.jar\"\\;" + jdk,
       "-exepath=\"C:\\pell\\bin\""},
      {"nothing found", "brox", {}, "C:\\a", "\"brox.jar\"\\;\"tools.jar\"", ""},
      {"javac.exe at a drive's root",
       "C:\\t\\brox",
       {"C:\\javac.exe"},
       "C:\\",
       "\"C:\\t\\brox.jar\"\\;\"tools.jar\"",
       "-exepath=\"C:\\t\""},
      {"launcher path of 260 characters is not used",
       deep + "x\\brox.exe",
       {"C:\\api\\brox.exe", "C:\\api\\preverify.exe"},
       "C:\\api",
       "\"C:\\api\\brox.jar\"\\;\"tools.jar\"",
       "-exepath=\"C:\\api\""},
      {"quoted archive would not fit",
       deep + "\\b",
       {},
       "",
       "\"brox.jar\"\\;\"tools.jar\"",
       "-exepath=\"" + deep + "\""},
      {"quoted tool folder would not fit",
       folder_of_length(258) + "\\",
       {},
       "",
       "\"brox.jar\"\\;\"tools.jar\"",
       ""},
  };
  for (const DiscoveryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // When the case's path is empty, no PATH variable exists at all, which differs from a PATH set
    // to "".
    FakeHost host(c.files, c.path.empty() ? Env{} : Env{{"PATH", c.path}});
    // "import=a.jar" selects the compiler without a debugger, so no environment variable is
    // required and the error must stay empty.
    brox::PlanResult result = brox::make_plan(host, {c.launcher, "import=a.jar"});
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.plan.class_path, c.class_path);
    EXPECT_EQ(result.plan.tool_dir_arg, c.tool_dir_arg);
  }
}

// folder is made of wide characters, and the two flags state whether each piece should survive the
// length limit when counted in UTF-16 units.
struct WideFolderCase {
  const char* what;
  std::string folder;  // the launcher is C:\<folder>\b
  bool jar_fits;       // "C:\<folder>\brox.jar" quoted: 14 characters more
  bool folder_fits;    // the launcher and the quoted "C:\<folder>": 5 more
};

// With 245 characters, the quoted archive is 245 + 14 = 259 and is kept; with 246 it is 260 and
// falls back. With 254 characters, both the launcher and the quoted folder are 259; with 255 the
// launcher is 260 and is not used, so no -exepath appears. Each character above U+FFFF counts as
// two units: 122 of them plus one han make 245, and 123 of them make 246. In bytes, every one of
// these would be far over the limit.
TEST(MakePlan, CountsChineseFoldersInCharactersNotBytes) {
  const WideFolderCase cases[] = {
      {"archive of 259 characters", repeated(han, 245), true, true},
      {"archive of 260 characters", repeated(han, 246), false, true},
      {"launcher and tool folder of 259 characters", repeated(han, 254), false, true},
      {"launcher of 260 characters", repeated(han, 255), false, false},
      {"characters beyond U+FFFF count twice, 259", repeated(beyond, 122) + han, true, true},
      {"characters beyond U+FFFF count twice, 260", repeated(beyond, 123), false, true},
  };
  for (const WideFolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // No PATH and no files, so tools.jar always falls back to its bare name.
    FakeHost host;
    brox::PlanResult result = brox::make_plan(host, {"C:\\" + c.folder + "\\b"});
    std::string jar = c.jar_fits ? "\"C:\\" + c.folder + "\\brox.jar\"" : "\"brox.jar\"";
    EXPECT_EQ(result.plan.class_path, jar + "\\;\"tools.jar\"");
    EXPECT_EQ(result.plan.tool_dir_arg, c.folder_fits ? "-exepath=\"C:\\" + c.folder + '"' : "");
  }
}

// The cases pin the total at 519 characters. 259 + 2 + 258 = 519 keeps both archives whole, while
// 259 + 2 + 259 = 520 replaces the second with a bare "tools.jar". The first archive is never
// shortened here.
TEST(MakeClassPath, TwoLongestArchivesKeepBothWholeOrTheJdkGivesWay) {
  // One quote, 257 characters and one quote make 259.
  const std::string longest = '"' + folder_of_length(257) + '"';  // 259 characters
  const std::string shorter = '"' + folder_of_length(256) + '"';
  EXPECT_EQ(brox::make_class_path(longest, shorter), longest + "\\;" + shorter);
  EXPECT_EQ(brox::make_class_path(longest, longest), longest + "\\;\"tools.jar\"");
  // The same in Chinese: 519 characters are more than 1,500 bytes.
  const std::string wide = "\"C:\\" + repeated(han, 254) + '"';  // 259 characters
  const std::string narrower = "\"C:\\" + repeated(han, 253) + '"';
  EXPECT_EQ(brox::make_class_path(wide, narrower), wide + "\\;" + narrower);
  EXPECT_EQ(brox::make_class_path(wide, wide), wide + "\\;\"tools.jar\"");
}

struct RuntimeCase {
  const char* what;
  bool debugger;
  Env env;
  std::string command;
  std::string error;
};

// Without the debugger, BROX_VM is used verbatim when set, even when empty, and the default is
// "java.exe -Xmx256m". The debugger ignores BROX_VM and builds its command from JAVA_HOME and
// QOR_PELL_DIR; the forward slash in C:/pell comes out as backslashes. JAVA_HOME is checked first,
// and an empty JAVA_HOME counts as defined, as the last case shows.
TEST(RuntimeCommand, DefaultVmOrDebuggerAndItsErrors) {
  const Env debug_env{{"JAVA_HOME", "C:\\jdk"}, {"QOR_PELL_DIR", "C:/pell"}};
  const RuntimeCase cases[] = {
      {"default", false, {}, "java.exe -Xmx256m", ""},
      {"BROX_VM",
       false,
       {{"BROX_VM", "C:\\jdk\\bin\\java.exe -Xmx512m"}},
       "C:\\jdk\\bin\\java.exe -Xmx512m",
       ""},
      {"empty BROX_VM counts as set", false, {{"BROX_VM", ""}}, "", ""},
      {"debugger ignores BROX_VM",
       true,
       {{"JAVA_HOME", "C:\\jdk"}, {"QOR_PELL_DIR", "C:/pell"}, {"BROX_VM", "x.exe"}},
       "java.exe -Xmx256m -Djava.ext.dirs=C:\\jdk\\lib -jar C:\\pell\\tools\\jswat\\jswat.jar "
       "load -Xmx256m",
       ""},
      {"no JAVA_HOME",
       true,
       {{"QOR_PELL_DIR", "C:\\pell"}},
       "",
       "JAVA_HOME environment variable not defined"},
      {"neither: JAVA_HOME is reported",
       true,
       {},
       "",
       "JAVA_HOME environment variable not defined"},
      {"no QOR_PELL_DIR",
       true,
       {{"JAVA_HOME", ""}},
       "",
       "QOR_PELL_DIR environment variable not defined"},
  };
  for (const RuntimeCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host({}, c.env);
    brox::RuntimeCommand runtime = brox::runtime_command(host, c.debugger);
    EXPECT_EQ(runtime.command, c.command);
    EXPECT_EQ(runtime.error, c.error);
  }
}

// With -jswat and no environment, make_plan passes runtime_command's error through in its result.
TEST(MakePlan, EnvironmentErrorComesBackWithTheLine) {
  FakeHost host;
  brox::PlanResult result = brox::make_plan(host, {"brox", "-jswat", "dumpdebug", "x"});
  EXPECT_EQ(result.error, "JAVA_HOME environment variable not defined");
}

// Only the space character separates words. Each space splits, so two spaces yield an empty word,
// and empty text yields one empty word. Tabs and quotes are not special, so a quoted path
// containing a blank is cut in two.
TEST(SplitWords, CutsAtEverySpaceOnly) {
  const std::pair<std::string, Words> cases[] = {
      {"", {""}},
      {"java.exe", {"java.exe"}},
      {"java.exe -Xmx256m", {"java.exe", "-Xmx256m"}},
      {"a  b", {"a", "", "b"}},
      {" a ", {"", "a", ""}},
      {"a\tb", {"a\tb"}},
      {"\"C:\\My Files\\j.exe\" -x", {"\"C:\\My", "Files\\j.exe\"", "-x"}},
  };
  for (const auto& [text, words] : cases) {
    SCOPED_TRACE(text);
    EXPECT_THAT(brox::split_words(text), ElementsAreArray(words));
  }
}

// One case for build_command. tool_part is the expected argv from the main class on, following the
// runtime's words, -classpath and the class path.
struct CommandCase {
  const char* what;
  std::string runtime;
  Words args;  // after the launcher's path
  Env env;
  Words tool_part;  // the vector from the main class on
};

// The cases expect -exepath after the main class, followed by -noloadtool when the runtime's first
// word is not exactly "java.exe" (compared with its case) or when the debugger runs. BROX_OPTIONS
// words, split at single spaces, come before -exepath in the debugger case. A dump tool gets
// neither. Tool arguments pass through quote_argument, and -jswat itself is not passed on.
TEST(BuildCommand, AssemblesTheRuntimesArguments) {
  const std::string cp = "\"C:\\tools\\api\\brox.jar\"\\;\"C:\\jdk\\lib\\tools.jar\"";
  const std::string exepath = "-exepath=\"C:\\tools\\api\"";
  const Words jar_to_cod{"import=C:\\tools\\api\\net_qor_api.jar", "codename=D:\\dev\\Game",
                         "-midlet", "jad=D:\\dev\\Game.jad", "D:\\dev\\Game.jar"};
  auto with = [](Words front, const Words& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
  };
  const CommandCase cases[] = {
      {"JAR to COD", "java.exe -Xmx256m", jar_to_cod, {}, with({compiler, exepath}, jar_to_cod)},
      {"another runtime gets -noloadtool",
       "C:\\jdk\\bin\\java.exe -Xmx512m",
       jar_to_cod,
       {},
       with({compiler, exepath, "-noloadtool"}, jar_to_cod)},
      {"runtime name compared with its case",
       "JAVA.EXE",
       {},
       {},
       {compiler, exepath, "-noloadtool"}},
      {"debugger",
       "java.exe -Xmx256m",
       {"-jswat", "a"},
       {{"BROX_OPTIONS", "-q  -w"}},
       {compiler, "-q", "", "-w", exepath, "-noloadtool", "a"}},
      {"dump tool gets neither options nor tool folder",
       "x.exe",
       {"dumpcodfile", "a.cod"},
       {{"BROX_OPTIONS", "-q"}},
       {"net.qor.tools.dumpcodfile.DumpCodfile", "a.cod"}},
      {"arguments are written for the runtime to read them back whole",
       "java.exe",
       {"C:\\My Files\\a.jar", "a\tb", "", "say \"hi\""},
       {},
       {compiler, exepath, "\"C:\\My Files\\a.jar\"", "\"a\tb\"", "\"\"", "\"say \\\"hi\\\"\""}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    Env env = c.env;
    // Every case sets CLASSPATH so that the final check can show build_command removes it from the
    // host.
    env["CLASSPATH"] = "C:\\elsewhere";
    FakeHost host({}, env);
    Words args = with({"C:\\tools\\api\\brox"}, c.args);
    // A Plan is the tool choice, the class path, the tool-folder argument and the runtime command,
    // in that order.
    brox::Plan plan{brox::choose_tool(args), cp, exepath, c.runtime};
    brox::Command command = brox::build_command(host, plan, args);
    Words expected = with(brox::split_words(c.runtime), {"-classpath", cp});
    expected = with(expected, c.tool_part);
    EXPECT_THAT(command.argv, ElementsAreArray(expected));
    // first indexes the word after the main class: the runtime's words, plus -classpath, the class
    // path and the main class. For "java.exe -Xmx256m" that is 2 + 3 = 5.
    EXPECT_EQ(command.first, brox::split_words(c.runtime).size() + 3);
    EXPECT_EQ(host.get_env("CLASSPATH"), std::nullopt);
  }
}

// The cases show that an argument is enclosed in quotes only when it is empty or holds a blank (a
// space or a tab). Backslashes are doubled only before a double quote, which is then escaped, or
// before the closing quote that was added. For example, x \\"y has a blank, so it is enclosed; its
// two backslashes before the quote become four, the quote becomes \" and the result is "x
// \\\\\"y".
TEST(QuoteArgument, WritesWhatThePlatformsRulesReadBackWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(D:\dev\Game.jar)", R"(D:\dev\Game.jar)"},
      {R"(C:\My Files\a.jar)", R"("C:\My Files\a.jar")"},
      {"", R"("")"},
      {"a\tb", "\"a\tb\""},
      {"模块 文件.cod", R"("模块 文件.cod")"},
      // A trailing backslash would escape the closing quote.
      {R"(codename=C:\My Jars\x\)", R"("codename=C:\My Jars\x\\")"},
      {R"(C:\a b\\)", R"("C:\a b\\\\")"},
      // Without a blank nothing encloses it, so nothing needs doubling.
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(\\server\share)", R"(\\server\share)"},
      // Backslashes before a double quote are doubled and the quote escaped.
      {R"(a\"b)", R"(a\\\"b)"},
      {R"("q")", R"(\"q\")"},
      {R"(x \\"y)", R"("x \\\\\"y")"},
      // Backslashes before anything else stay as they are.
      {R"(C:\a b\c)", R"("C:\a b\c")"},
  };
  for (const auto& [arg, written] : cases) {
    SCOPED_TRACE(arg);
    EXPECT_EQ(brox::quote_argument(arg), written);
  }
}

// Builds program, -classpath, cp and Main, with first = 4, then appends tool_args words named
// arg0, arg1 and so on, so first points at the first of them.
brox::Command command_with(const std::string& program, std::size_t tool_args) {
  brox::Command command{{program, "-classpath", "cp", "Main"}, 4};
  for (std::size_t i = 0; i < tool_args; ++i) command.argv.push_back("arg" + std::to_string(i));
  return command;
}

// The debugger always needs a response file. Otherwise one is needed only when the program is not
// exactly "java.exe", compared with its case, and there are at least 10 tool arguments: 9 is not
// enough, 10 is, and "Java.exe" counts as another runtime.
TEST(NeedsResponseFile, DebuggerOrTenArgumentsForAnotherRuntime) {
  EXPECT_FALSE(brox::needs_response_file(command_with("java.exe", 40), false));
  EXPECT_FALSE(brox::needs_response_file(command_with("javaw.exe", 9), false));
  EXPECT_TRUE(brox::needs_response_file(command_with("javaw.exe", 10), false));
  EXPECT_TRUE(brox::needs_response_file(command_with("Java.exe", 10), false));
  EXPECT_TRUE(brox::needs_response_file(command_with("java.exe", 0), true));
}

TEST(ResponseFile, HoldsTheToolArgumentsAndReplacesThem) {
  brox::Command command{{"j.exe", "-classpath", "cp", "Main", "-noloadtool", "\"C:\\My F\\a.jar\""},
                        4};
  // Each word from first on is followed by CRLF, and no tool words give empty text.
  EXPECT_EQ(brox::response_file_text(command), "-noloadtool\r\n\"C:\\My F\\a.jar\"\r\n");
  EXPECT_EQ(brox::response_file_text(command_with("j.exe", 0)), "");
  // The words before first are kept and the tool words are replaced by one "@name" word, so first
  // stays at 4.
  brox::Command used = brox::use_response_file(command, "C:\\t\\brox_2");
  EXPECT_EQ(brox::command_line(used), "j.exe -classpath cp Main @C:\\t\\brox_2");
  EXPECT_EQ(used.first, 4u);
  // A name containing a blank makes the whole @ word quoted, as quote_argument would do.
  EXPECT_EQ(brox::command_line(brox::use_response_file(command, "C:\\my tmp\\brox_2")),
            "j.exe -classpath cp Main \"@C:\\my tmp\\brox_2\"");
}

// A tool argument holding a CR or LF is refused, because the file holds one argument per line. The
// message shows the argument with each line break written as a \x escape. A tab is accepted.
TEST(ResponseFile, RefusesAToolArgumentWithALineBreak) {
  const std::string refused = "含有换行符，不能写进响应文件（每行一个参数）";
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb", R"(参数“a\x0Ab”)" + refused},
      {"\"x y\r\n\"", R"(参数“"x y\x0D\x0A"”)" + refused},
      {"a\tb", ""},
  };
  for (const auto& [arg, line] : cases) {
    SCOPED_TRACE(arg);
    brox::Command command = command_with("j.exe", 2);
    command.argv.push_back(arg);
    EXPECT_EQ(brox::response_file_error(command), line);
  }
  // The runtime's own words and the class path never go into the file.
  brox::Command command = command_with("j.exe", 2);
  // This word lies before first, so it is never written to the file and is not checked.
  command.argv[1] = "-x\n";
  EXPECT_EQ(brox::response_file_error(command), "");
}

struct NotFoundCase {
  const char* what;
  std::string name;
  bool debugger;
  Env env;
  std::string line;
};

// The cases expect the message to name the program and where it was sought: the current folder and
// each non-empty PATH entry, or that PATH is unset or holds no folders. A name from BROX_VM is
// marked as such. A name containing a folder reports the extensions that were also tried. An empty
// BROX_VM, or one starting with a blank, names no program. Line breaks are escaped so the message
// stays on one line.
TEST(RuntimeNotFound, NamesWhatWasLookedForAndWhere) {
  const std::string missing = "找不到 Java 运行环境";
  const NotFoundCase cases[] = {
      {"current folder and each PATH entry",
       "java.exe",
       false,
       {{"PATH", "C:\\a;;C:\\中 文\\"}},
       missing +
           "“java.exe”：当前文件夹“C:\\work”和 PATH 中的文件夹“C:\\a”、“C:\\中 文\\”中都没有"},
      {"no PATH",
       "java.exe",
       false,
       {},
       missing + "“java.exe”：当前文件夹“C:\\work”中没有，也没有设置 PATH"},
      {"PATH without folders",
       "java.exe",
       false,
       {{"PATH", ";"}},
       missing + "“java.exe”：当前文件夹“C:\\work”中没有，PATH 中没有文件夹"},
      {"BROX_VM with a folder and no extension",
       "C:\\vm\\jvm",
       false,
       {{"BROX_VM", "C:\\vm\\jvm -Xmx512m"}, {"PATH", "C:\\a"}},
       missing + "“C:\\vm\\jvm”（环境变量 BROX_VM 指定），也试过加上 .com、.exe、.bat 和 "
                 ".cmd：没有这个文件"},
      {"BROX_VM with a bare name",
       "jvm.exe",
       false,
       {{"BROX_VM", "jvm.exe"}, {"PATH", "C:\\a"}},
       missing + "“jvm.exe”（环境变量 BROX_VM 指定）：当前文件夹“C:\\work”和 PATH "
                 "中的文件夹“C:\\a”中都没有"},
      {"empty BROX_VM",
       "",
       false,
       {{"BROX_VM", ""}},
       missing + "：环境变量 BROX_VM 的值“”没有指定程序"},
      {"BROX_VM starting with a blank",
       "",
       false,
       {{"BROX_VM", " -x"}},
       missing + "：环境变量 BROX_VM 的值“ -x”没有指定程序"},
      {"the debugger does not read BROX_VM",
       "java.exe",
       true,
       {{"BROX_VM", "x.exe"}},
       missing + "“java.exe”：当前文件夹“C:\\work”中没有，也没有设置 PATH"},
      {"a line break in a folder stays on one line",
       "java.exe",
       false,
       {{"PATH", "C:\\a\nb"}},
       missing + "“java.exe”：当前文件夹“C:\\work”和 PATH 中的文件夹“C:\\a\\x0Ab”中都没有"},
  };
  for (const NotFoundCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host({}, c.env);
    EXPECT_EQ(brox::runtime_not_found(host, c.name, c.debugger), c.line);
  }
}

TEST(CommandLine, JoinsWithSingleSpacesAddingNoQuotes) {
  brox::Command command{{"java.exe", "", "-classpath", "\"a b\"\\;\"c\"", "M"}, 5};
  // An empty word still adds its separating space, which leaves two spaces in a row, and nothing
  // is quoted.
  EXPECT_EQ(brox::command_line(command), "java.exe  -classpath \"a b\"\\;\"c\" M");
}

// One case for create_response_file. taken becomes the host's files, raced are names the creation
// callback reports as already existing, and otherwise is its answer for every other name.
struct NameCase {
  const char* what;
  Env env;
  Names folders;
  Names taken;               // names that exist already
  Names raced;               // names someone else creates first
  brox::Creation otherwise;  // what creating any other name gives
  std::string expected;
  Words tried;
};

// The cases expect the folder to be TMP, with its quotes removed, when that folder exists.
// Otherwise it is the drive's root "\" if that exists, and otherwise ".". No extra separator is
// added after a trailing slash or backslash. Names run brox_2, brox_3 and so on. A name that
// already exists as a file or folder is skipped without any creation attempt, an "exists" answer
// moves to the next number, and "failed" gives "". A name of 260 characters is never tried.
TEST(CreateResponseFile, ChoosesAFreeNameAndCreatesItExclusively) {
  const auto made = brox::Creation::created;
  // 252 characters plus "\brox_2" (7 characters) make 259; the last case adds one more character
  // to reach 260.
  const std::string deep = folder_of_length(252);  // + "\brox_2" = 259 characters
  const NameCase cases[] = {
      {"TMP",
       {{"TMP", "C:\\tmp"}},
       {"C:\\tmp", "\\"},
       {},
       {},
       made,
       "C:\\tmp\\brox_2",
       {"C:\\tmp\\brox_2"}},
      {"TMP with its backslash",
       {{"TMP", "C:\\tmp\\"}},
       {"C:\\tmp\\"},
       {},
       {},
       made,
       "C:\\tmp\\brox_2",
       {"C:\\tmp\\brox_2"}},
      {"TMP with a slash",
       {{"TMP", "C:/tmp/"}},
       {"C:/tmp/"},
       {},
       {},
       made,
       "C:/tmp/brox_2",
       {"C:/tmp/brox_2"}},
      {"quoted TMP",
       {{"TMP", "\"C:\\my tmp\""}},
       {"C:\\my tmp"},
       {},
       {},
       made,
       "C:\\my tmp\\brox_2",
       {"C:\\my tmp\\brox_2"}},
      {"no TMP: the drive's root", {}, {"\\"}, {}, {}, made, "\\brox_2", {"\\brox_2"}},
      {"TMP missing, no root: current folder",
       {{"TMP", "C:\\gone"}},
       {},
       {},
       {},
       made,
       ".\\brox_2",
       {".\\brox_2"}},
      {"existing file and folder are passed over",
       {{"TMP", "C:\\t"}},
       {"C:\\t", "C:\\t\\brox_3"},
       {"C:\\t\\brox_2"},
       {},
       made,
       "C:\\t\\brox_4",
       {"C:\\t\\brox_4"}},
      {"a name taken in the meantime",
       {{"TMP", "C:\\t"}},
       {"C:\\t"},
       {},
       {"C:\\t\\brox_2"},
       made,
       "C:\\t\\brox_3",
       {"C:\\t\\brox_2", "C:\\t\\brox_3"}},
      {"creation fails",
       {{"TMP", "C:\\t"}},
       {"C:\\t"},
       {},
       {},
       brox::Creation::failed,
       "",
       {"C:\\t\\brox_2"}},
      {"name of 259 characters",
       {{"TMP", deep}},
       {deep},
       {},
       {},
       made,
       deep + "\\brox_2",
       {deep + "\\brox_2"}},
      {"name of 260 characters", {{"TMP", deep + "x"}}, {deep + "x"}, {}, {}, made, "", {}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host(c.taken, c.env, c.folders);
    Words tried;
    // Records each name that create_response_file tries to create, in order, so the test can check
    // which numbers were attempted.
    std::string name = brox::create_response_file(host, [&](const std::string& candidate) {
      tried.push_back(candidate);
      return c.raced.count(candidate) ? brox::Creation::exists : c.otherwise;
    });
    EXPECT_EQ(name, c.expected);
    EXPECT_THAT(tried, ElementsAreArray(c.tried));
  }
}

// Every attempt reports that the name exists, so the whole range is tried: brox_2 through
// brox_32768 is 32767 names, after which the result is "".
TEST(CreateResponseFile, GivesUpAfterAllNumbers) {
  FakeHost host({}, {{"TMP", "C:\\t"}}, {"C:\\t"});
  Words tried;
  std::string name = brox::create_response_file(host, [&](const std::string& candidate) {
    tried.push_back(candidate);
    return brox::Creation::exists;
  });
  EXPECT_EQ(name, "");
  ASSERT_EQ(tried.size(), 32767u);
  EXPECT_EQ(tried.back(), "C:\\t\\brox_32768");
}

struct ProgramCase {
  const char* what;
  std::string name;
  Names files;
  std::string expected;
};

// The cases expect each folder, the current one first and then the PATH entries, to be tried with
// every extension before the next folder. .com comes before .exe. A name that already has an
// extension gets none added. A name containing a folder is tried only as given, with extensions
// added, and never joined to PATH entries. An empty name resolves to "".
TEST(ResolveProgram, CurrentFolderThenPathWithExtensions) {
  const ProgramCase cases[] = {
      {"current folder",
       "java.exe",
       {"C:\\work\\java.exe", "C:\\a\\java.exe"},
       "C:\\work\\java.exe"},
      {"on PATH", "java.exe", {"C:\\b\\java.exe"}, "C:\\b\\java.exe"},
      {"extensions in order", "java", {"C:\\a\\java.exe", "C:\\a\\java.com"}, "C:\\a\\java.com"},
      {"folders before extensions",
       "java",
       {"C:\\work\\java.cmd", "C:\\a\\java.com"},
       "C:\\work\\java.cmd"},
      {"an extension is not added to", "java.exe", {"C:\\a\\java.exe.exe"}, ""},
      {"a name with a folder is not searched", "jdk\\java.exe", {"C:\\a\\jdk\\java.exe"}, ""},
      {"a name with a folder as given",
       "C:\\jdk\\bin\\java",
       {"C:\\jdk\\bin\\java.exe"},
       "C:\\jdk\\bin\\java.exe"},
      {"empty", "", {"C:\\work\\.exe"}, ""},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The empty middle entry checks that a blank PATH entry is skipped and not read as the current
    // folder.
    FakeHost host(c.files, {{"PATH", "C:\\a;;C:\\b"}});
    EXPECT_EQ(brox::resolve_program(host, c.name), c.expected);
  }
}

struct RefusalCase {
  const char* what;
  std::string program;
  Env env;
  bool debugger;
  std::string line;  // empty: the runtime may start
  // Always passed to set_identity, so a case that leaves this out is judged as a program with no
  // identity names and no copy.
  brox::ProgramIdentity identity = {};
};

// A copy of a program with a few bytes changed, put in or taken out is still
// a copy of it; another program of about its size, or a part of it, is not.
TEST(AlteredCopy, TellsCopiesWithFewChangesFromOtherPrograms) {
  std::string original;
  for (std::uint32_t i = 0, x = 7; i < 40 * brox::copy_block; ++i, x = x * 1103515245 + 12345)
    original += static_cast<char>(x >> 16);
  // Inverts every bit of bytes at through at + bytes - 1, so each of them surely differs from the
  // original.
  auto changed = [&](std::size_t at, std::size_t bytes) {
    std::string copy = original;
    for (std::size_t i = at; i < at + bytes; ++i) copy[i] = static_cast<char>(~copy[i]);
    return copy;
  };
  auto put_in = [&](std::size_t at, std::string_view bytes) {
    return std::string(original).insert(at, bytes);
  };
  // The same bytes reversed: equal in size, but not block for block.
  std::string other(original.rbegin(), original.rend());
  const std::size_t block = brox::copy_block;
  struct Case {
    const char* what;
    std::string candidate;
    bool copy;
  };
  const Case cases[] = {
      {"the same", original, true},
      {"one byte changed", changed(original.size() / 2, 1), true},
      {"a byte changed in each of ten blocks",
       [&] {
         std::string copy = original;
         // Flips one bit in blocks 0, 4, 8 and so on up to 36, which is ten distinct blocks.
         for (std::size_t i = 0; i < 10; ++i) copy[i * 4 * block + 5] ^= 1;
         return copy;
       }(),
       true},
      {"bytes put in the middle", put_in(original.size() / 2, "/c echo INJECTED"), true},
      {"bytes taken out of the middle", std::string(original).erase(original.size() / 3, 100),
       true},
      {"bytes put at the end", original + "/c echo INJECTED", true},
      {"more than a quarter of its blocks changed", changed(0, 10 * block + 1), false},
      {"another program of the same size", other, false},
      {"its first half", original.substr(0, original.size() / 2), false},
      {"shorter by a quarter, its blocks from the end", original.substr(original.size() / 4), true},
      {"shorter by more", original.substr(original.size() / 4 + 1), false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(brox::altered_copy(c.candidate, original), c.copy);
  }
  // Two empty inputs still do not make a copy.
  EXPECT_FALSE(brox::altered_copy("", ""));
}

// The cases expect a program to be refused when its last path component ends in .bat or .cmd in
// any case, after trailing dots and blanks are dropped. It is also refused when that component
// names the command interpreter or a script host, when an identity name matches one of these
// exactly, or when its identity says it is a copy of one. A matching folder name, or a name that
// only starts alike, passes. The BROX_VM note appears only when BROX_VM is set and the debugger is
// not in use.
TEST(RuntimeRefused, NeitherABatchFileNorTheCommandInterpreterIsStarted) {
  const std::string refused = "不启动 Java 运行环境";
  const std::string batch =
      "：这是批处理文件，系统会交给命令解释器运行，它解读参数的规则不同，参数无法安全传递";
  const std::string interpreter = "：这是命令解释器，它把参数当作命令解读，参数无法安全传递";
  const std::string reads = "，它把参数当作命令解读，参数无法安全传递";
  const std::string vm = "（环境变量 BROX_VM 指定）";
  // The first member lists names from the program's version information, and the second is the
  // path it is a copy of, empty when it is no copy.
  const brox::ProgramIdentity java{{"java.exe", "java"}, ""};
  const RefusalCase cases[] = {
      {"a program", "C:\\jdk\\bin\\java.exe", {}, false, "", java},
      {"a .com program", "C:\\a\\java.com", {}, false, ""},
      {".bat by BROX_VM",
       "C:\\vm\\rt.bat",
       {{"BROX_VM", "C:\\vm\\rt.bat"}},
       false,
       refused + "“C:\\vm\\rt.bat”" + vm + batch},
      {".cmd found on PATH", "C:\\a\\java.cmd", {}, false, refused + "“C:\\a\\java.cmd”" + batch},
      {"any case", "C:\\a\\RT.Cmd", {}, false, refused + "“C:\\a\\RT.Cmd”" + batch},
      {"trailing dots and blanks, which the platform drops",
       "C:\\a\\rt.bat. .",
       {},
       false,
       refused + "“C:\\a\\rt.bat. .”" + batch},
      {"forward slashes", "C:/a/rt.bat", {}, false, refused + "“C:/a/rt.bat”" + batch},
      {"the debugger does not read BROX_VM",
       "C:\\a\\java.bat",
       {{"BROX_VM", "x"}},
       true,
       refused + "“C:\\a\\java.bat”" + batch},
      {"a folder named like a batch file", "C:\\a.bat\\java.exe", {}, false, ""},
      {"no extension", "C:\\a\\bat", {}, false, ""},
      {"an extension that only starts alike", "C:\\a\\rt.bats", {}, false, ""},
      {"cmd.exe by BROX_VM",
       "C:\\Windows\\system32\\cmd.exe",
       {{"BROX_VM", "cmd /c C:\\bx\\java.bat"}},
       false,
       refused + "“C:\\Windows\\system32\\cmd.exe”" + vm + interpreter},
      {"command.com in capitals, trailing dot dropped",
       "C:\\dos\\COMMAND.COM.",
       {},
       false,
       refused + "“C:\\dos\\COMMAND.COM.”" + interpreter},
      {"cmd.exe after a forward slash",
       "C:/w/Cmd.Exe",
       {},
       false,
       refused + "“C:/w/Cmd.Exe”" + interpreter},
      {"named so by the version resource",
       "C:\\bx\\java.exe",
       {{"BROX_VM", "C:\\bx\\java.exe"}},
       false,
       refused + "“C:\\bx\\java.exe”" + vm + "：这是命令解释器（它的版本信息称它为“Cmd.Exe.MUI”）" +
           reads,
       {{"Cmd.Exe.MUI", "cmd"}, ""}},
      {"the internal name alone",
       "C:\\bx\\shell.exe",
       {},
       false,
       refused + "“C:\\bx\\shell.exe”：这是命令解释器（它的版本信息称它为“command”）" + reads,
       {{"shell.exe", "command"}, ""}},
      {"a copy of the system's interpreter",
       "C:\\bx\\java.exe",
       {},
       false,
       refused + "“C:\\bx\\java.exe”：这是命令解释器“C:\\Windows\\system32\\cmd.exe”的副本" + reads,
       {{}, "C:\\Windows\\system32\\cmd.exe"}},
      {"names that only start alike",
       "C:\\a\\cmd.exe.exe",
       {},
       false,
       "",
       {{"cmdx.exe", "cmd.exe.bak", "commander"}, ""}},
      {"a folder named like the interpreter", "C:\\cmd.exe\\java.exe", {}, false, ""},
      // Script hosts run what their arguments name.
      {"wscript by name",
       "C:\\Windows\\system32\\WScript.exe",
       {},
       false,
       refused + "“C:\\Windows\\system32\\WScript.exe”：这是脚本宿主“WScript.exe”" + reads},
      {"cscript, a trailing dot dropped",
       "C:\\w\\cscript.exe.",
       {},
       false,
       refused + "“C:\\w\\cscript.exe.”：这是脚本宿主“cscript.exe”" + reads},
      {"mshta",
       "C:\\w\\mshta.exe",
       {},
       false,
       refused + "“C:\\w\\mshta.exe”：这是脚本宿主“mshta.exe”" + reads},
      {"PowerShell",
       "C:\\ps\\powershell.exe",
       {},
       false,
       refused + "“C:\\ps\\powershell.exe”：这是脚本宿主“powershell.exe”" + reads},
      {"PowerShell 7 by its version resource",
       "C:\\bx\\java.exe",
       {},
       false,
       refused + "“C:\\bx\\java.exe”：这是脚本宿主（它的版本信息称它为“pwsh.dll”）" + reads,
       {{"pwsh.dll", "pwsh.dll"}, ""}},
      {"wscript by its version resource",
       "C:\\bx\\java.exe",
       {},
       false,
       refused + "“C:\\bx\\java.exe”：这是脚本宿主（它的版本信息称它为“wscript.exe.mui”）" + reads,
       {{"wscript.exe.mui"}, ""}},
      {"a copy of the system's cscript",
       "C:\\bx\\java.exe",
       {},
       false,
       refused + "“C:\\bx\\java.exe”：这是脚本宿主“C:\\Windows\\system32\\cscript.exe”的副本" +
           reads,
       {{}, "C:\\Windows\\system32\\cscript.exe"}},
      {"names of hosts that only start alike",
       "C:\\a\\wscripts.exe",
       {},
       false,
       "",
       {{"pwsh.exe.bak", "mshtax"}, ""}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeHost host({}, c.env);
    // Each program gets this case's identity, which is empty for most cases.
    host.set_identity(c.program, c.identity);
    EXPECT_EQ(brox::runtime_refused(host, c.program, c.debugger), c.line);
  }
}

// The cases expect only -1 to turn into 1. Every other code is returned unchanged, including codes
// above 255 and a large unsigned value cast to a negative int.
TEST(ExitCode, StartFailureBecomesOneEverythingElsePasses) {
  EXPECT_EQ(brox::exit_code(-1), 1);
  for (int code : {0, 3, 255, 70000, static_cast<int>(0xC0000005u)}) {
    EXPECT_EQ(brox::exit_code(code), code);
  }
}

}  // namespace
