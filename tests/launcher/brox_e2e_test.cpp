// brox.exe itself, started as a caller starts it, with a recording stand-in
// for the Java runtime. Every folder of the fixture lives below a temporary
// folder of its own; the launcher's, the JDK's and the runtime's names hold
// blanks and Chinese characters.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kwin/handle.h"
#include "kwin/text.h"
#include "system_text.h"
#include "unstartable.h"

namespace {

using systemtext::Local;
using ::testing::ElementsAreArray;
using Words = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// Replaces every occurrence from left to right. The search resumes after the inserted text, so a
// `to` that contains `from` is not replaced again.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Reads the whole file in 4096-byte chunks. A file that cannot be opened reads as empty, which
// parse_record takes to mean the runtime never ran.
std::string read_file(const std::string& path) {
  HANDLE file = CreateFileW(kwin::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return bytes;
}

// Creates the file or truncates it. If it cannot be opened, ASSERT_NE ends only this void helper,
// not the calling test.
void write_file(const std::string& path, const std::string& bytes) {
  HANDLE file =
      CreateFileW(kwin::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// The folder's entry names, without . and .., in the order the search returns them. A missing
// folder gives an empty list, which is also what finish_clean expects of TMP.
Words folder_entries(const std::string& folder) {
  Words names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(kwin::Widen(folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(kwin::Narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// Works depth first, because RemoveDirectoryW removes only empty folders. Failures are ignored, so
// SetUpTestSuite can call it on a root that does not exist yet.
void remove_tree(const std::string& folder) {
  for (const std::string& name : folder_entries(folder)) {
    std::string path = folder + "\\" + name;
    if (GetFileAttributesW(kwin::Widen(path).c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
      remove_tree(path);
    } else {
      DeleteFileW(kwin::Widen(path).c_str());
    }
  }
  RemoveDirectoryW(kwin::Widen(folder).c_str());
}

// The running test executable's folder, where the built launcher and the doubles are copied from.
// GetModuleFileNameW returns the length, which sizes the string.
std::string own_folder() {
  wchar_t path[MAX_PATH];
  std::wstring own(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  return kwin::Narrow(own.substr(0, own.rfind(L'\\')));
}

// What the stand-in wrote down; `ran` is false when it never started.
struct Record {
  bool ran = false;
  std::string module;
  std::string cmdline;
  Words args;
  // Set only by a "classpath set" line. The tests expect false: the launcher must not pass on the
  // CLASSPATH that environment_block sets.
  bool classpath = false;
  // The path the runtime got as its response file, or empty when none was named.
  std::string response;
  bool response_existed = false;
  // One entry for each "line" record, in order: the lines read from the response file.
  Words lines;
  std::string rest;
};

// Each line is a key, a blank and a value. A line without a blank has an empty value, and unknown
// keys are skipped. The keys arg and line add to their lists, and every other key keeps its last
// value.
Record parse_record(const std::string& text) {
  Record record;
  record.ran = !text.empty();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    // A last line without a line break runs to the end of the text and ends the loop.
    start = end == std::string::npos ? text.size() : end + 1;
    std::size_t space = line.find(' ');
    std::string key = line.substr(0, space);
    std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "module") record.module = value;
    if (key == "cmdline") record.cmdline = value;
    if (key == "arg") record.args.push_back(value);
    if (key == "classpath") record.classpath = value == "set";
    if (key == "response") {
      // The word after the last blank tells whether the file existed, so a path with blanks stays
      // whole. "response D:\r\临时 tmp\brox_2 exists" gives the path D:\r\临时 tmp\brox_2 and true.
      std::size_t last = value.rfind(' ');
      record.response = value.substr(0, last);
      record.response_existed = value.substr(last + 1) == "exists";
    }
    if (key == "line") record.lines.push_back(value);
    if (key == "rest") record.rest = value;
  }
  return record;
}

struct Outcome {
  DWORD exit_code = 0;
  std::string out;
  std::string err;  // standard error, read in the ANSI code page
  Record record;
};

// Reads until ReadFile fails or returns nothing, which on a pipe comes once every write end is
// closed, and then closes the read end it was given.
std::string read_all(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(pipe);
  return bytes;
}

// The variables the launcher reads, kept out of the inherited environment.
const char* const launcher_variables[] = {"PATH",
                                          "TMP",
                                          "BROX_VM",
                                          "BROX_OPTIONS",
                                          "JAVA_HOME",
                                          "CLASSPATH",
                                          "QOR_PELL_DIR",
                                          "BROX_DOUBLE_RECORD",
                                          "BROX_DOUBLE_EXIT",
                                          "BROX_DOUBLE_WAIT"};

// Compares environment names without regard to case, as Windows does. A "Path" inherited from the
// caller and the "PATH" set later land on one entry, and the block comes out sorted in that order.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return _stricmp(a.c_str(), b.c_str()) < 0;
  }
};

// The folder tree is built once for the whole suite and shared by every test, so all its helpers
// and its state are static.
class Brox : public ::testing::Test {
 protected:
  // A started launcher, its standard output and error on pipes of their own.
  struct Started {
    PROCESS_INFORMATION process{};
    // Read ends of the launcher's pipes. The write ends are closed in start_line once the child
    // holds them.
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    // One record file per started launcher, so launchers running together write to different
    // files.
    std::string record_file;
  };

  static void SetUpTestSuite() {
    wchar_t temp[MAX_PATH];
    std::string base = kwin::Narrow(std::wstring(temp, GetTempPathW(MAX_PATH, temp)));
    // The process id in the name keeps test processes apart, and remove_tree clears what an
    // earlier run with the same id left.
    root_ = base + "brox_e2e_" + std::to_string(GetCurrentProcessId());
    // BROX_VM is cut at blanks, so the folder its runtime lives in has none.
    ASSERT_EQ(root_.find(' '), std::string::npos) << root_;
    remove_tree(root_);
    // Parents come before their children because CreateDirectoryW makes one level at a time. The
    // empty name creates the root itself. The names go through Local as expand's do, so the
    // created folders match the paths expand gives.
    const std::string folders[] = {
        "",     "\\应用 目录", "\\应用 目录\\api", "\\J D K",          "\\J D K\\bin", "\\运行 时",
        "\\vm", "\\sh",        "\\pell 工具",      "\\pell 工具\\bin", "\\临时 tmp",   "\\work"};
    for (const std::string& name : folders) {
      const std::string folder = Local(name);
      ASSERT_TRUE(CreateDirectoryW(kwin::Widen(root_ + folder).c_str(), nullptr))
          << root_ + folder << " " << GetLastError();
    }
    std::string built = own_folder();
    copy(built + "\\" BROX_EXE_FROM_TEST, expand("{app}\\brox.exe"));
    // The double is java.exe in {rt}, which environment_block puts first on PATH, and jvm.exe is
    // the one that BROX_VM cases name.
    copy(built + "\\" JAVA_DOUBLE, expand("{rt}\\java.exe"));
    copy(built + "\\" JAVA_DOUBLE, expand("{vm}\\jvm.exe"));
    // The command interpreter under other names, and a Java runtime under its.
    copy(expand("{sys}\\cmd.exe"), expand("{vm}\\shell.exe"));
    copy(expand("{sys}\\cmd.exe"), expand("{sh}\\java.exe"));
    // And with one byte changed, which Wine's, without version information,
    // tells only by its content.
    std::string altered = read_file(expand("{sys}\\cmd.exe"));
    // Flipping the lowest bit of the middle byte keeps the size but changes the content. The
    // failure cases expect it to be called a copy of the interpreter all the same.
    altered[altered.size() / 2] ^= 1;
    write_file(expand("{vm}\\jv.exe"), altered);
    // The runtime double under the interpreter's old name. The "named command.com, whatever it is"
    // case expects it to be refused by name alone.
    copy(built + "\\" JAVA_DOUBLE, expand("{vm}\\COMMAND.COM"));
    copy(built + "\\" INTERPRETER_DOUBLE, expand("{vm}\\oldshell.exe"));
    // Empty files that only need to exist. With javac.exe in {jdk}\bin the class path ends in
    // {jdk}\lib\tools.jar, while the "no javac.exe on PATH" case gets a bare tools.jar. The PATH
    // case expects -exepath to name {pell}, the folder holding preverify.exe.
    write_file(expand("{jdk}\\bin\\javac.exe"), "");
    write_file(expand("{pell}\\preverify.exe"), "");
    // Batch files that leave a mark when they run.
    const std::string batch = "@echo ran>\"" + expand("{root}\\marker.txt") + "\"\r\n";
    for (const char* file : {"{vm}\\rt.cmd", "{rt}\\rtbat.bat", "{rt}\\batchvm.cmd"})
      write_file(expand(file), batch);
  }

  static void TearDownTestSuite() { remove_tree(root_); }

  static void copy(const std::string& from, const std::string& to) {
    // FALSE lets the copy overwrite an existing target.
    ASSERT_TRUE(CopyFileW(kwin::Widen(from).c_str(), kwin::Widen(to).c_str(), FALSE)) << from;
  }

  // Fills placeholders with the fixture's paths. None of the replacements holds a brace, so
  // nothing is replaced twice. {app/} gives the same folder with slashes, as root\应用 目录\api
  // becomes root/应用 目录/api with root's own backslashes turned too.
  static std::string expand(std::string text) {
    // The folders' names in the system's letters.
    const std::string app = root_ + Local("\\应用 目录\\api");
    text = replace_all(text, "{app/}", replace_all(app, "\\", "/"));
    text = replace_all(text, "{app}", app);
    text = replace_all(text, "{jdk}", root_ + "\\J D K");
    text = replace_all(text, "{rt}", root_ + Local("\\运行 时"));
    text = replace_all(text, "{vm}", root_ + "\\vm");
    text = replace_all(text, "{sh}", root_ + "\\sh");
    text = replace_all(text, "{sys}", system_folder());
    text = replace_all(text, "{pell}", root_ + Local("\\pell 工具\\bin"));
    text = replace_all(text, "{tmp}", root_ + Local("\\临时 tmp"));
    text = replace_all(text, "{work}", root_ + "\\work");
    return replace_all(text, "{root}", root_);
  }

  static std::string system_folder() {
    wchar_t folder[MAX_PATH];
    return kwin::Narrow(std::wstring(folder, GetSystemDirectoryW(folder, MAX_PATH)));
  }

  // Quotes only on a blank and escapes nothing, so arguments with quotes or trailing backslashes
  // are written whole through run_line.
  static std::string quoted_if_blank(const std::string& text) {
    return text.find(' ') == std::string::npos ? text : '"' + text + '"';
  }

  // The caller's environment without the launcher's variables, then a PATH
  // with the runtime and the JDK, TMP, a CLASSPATH for the launcher to
  // remove, and `env` on top.
  static std::wstring environment_block(const Env& env, const std::string& record_file) {
    // Keyed without regard to case, so erasing "PATH" also drops a "Path" the caller had.
    std::map<std::string, std::string, NoCase> vars;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
      std::string text = kwin::Narrow(entry);
      // The search for '=' starts at offset 1 because Windows keeps hidden entries whose names
      // begin with '=', such as the current folder of each drive.
      std::size_t equals = text.find('=', 1);
      vars[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(strings);
    for (const char* name : launcher_variables) vars.erase(name);
    // {rt} comes first so that java.exe is found there, and {jdk}\bin holds javac.exe.
    vars["PATH"] = expand("{rt};{jdk}\\bin");
    vars["TMP"] = expand("{tmp}");
    // The launcher must not pass this on, and HandsTheRuntimeItsCommandLine checks that the
    // runtime saw no CLASSPATH.
    vars["CLASSPATH"] = "C:\\elsewhere\\x.jar";
    vars["BROX_DOUBLE_RECORD"] = record_file;
    // `env` goes last and through expand, so a case can replace PATH, or set BROX_VM to an empty
    // value as "empty BROX_VM" does.
    for (const auto& [name, value] : env) vars[name] = expand(value);
    std::wstring block;
    // Each entry ends with a NUL and the block ends with one more.
    for (const auto& [name, value] : vars) block += kwin::Widen(name + "=" + value) + L'\0';
    return block + L'\0';
  }

  static Started start(const std::string& launcher, const Words& args, const Env& env,
                       const std::string& record_file) {
    // Builds the line from placeholders, quoting only the parts that hold a blank.
    std::string line = quoted_if_blank(expand(launcher));
    for (const std::string& arg : args) {
      line += ' ';
      line += quoted_if_blank(expand(arg));
    }
    return start_line(line, env, record_file);
  }

  // The launcher started with `line` as the caller wrote it.
  static Started start_line(const std::string& line, const Env& env,
                            const std::string& record_file) {
    Started started;
    started.record_file = record_file;
    // A record left from an earlier run is deleted first, so a runtime that never starts leaves no
    // record and reads as not run.
    DeleteFileW(kwin::Widen(record_file).c_str());
    std::wstring command = kwin::Widen(line);
    std::wstring block = environment_block(env, record_file);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out_end = nullptr;
    HANDLE err_end = nullptr;
    // The pipes are inheritable so the child gets the write ends, and the read ends are then made
    // non-inheritable. finish waits for the process before it reads, so the output must fit the 64
    // KiB buffer.
    CreatePipe(&started.out, &out_end, &inherit, 1 << 16);
    CreatePipe(&started.err, &err_end, &inherit, 1 << 16);
    SetHandleInformation(started.out, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(started.err, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out_end;
    startup.hStdError = err_end;
    // The program is named on its own while `command` keeps the line as the caller wrote it. This
    // puts the name brox sees for itself, whether a bare "brox" or one with forward slashes, under
    // the test's control.
    std::wstring program = kwin::Widen(expand("{app}\\brox.exe"));
    std::wstring folder = kwin::Widen(expand("{work}"));
    // CreateProcessW may write into the command line, hence command.data(). The block is wide,
    // hence CREATE_UNICODE_ENVIRONMENT. {work} becomes the current folder that the not-found
    // message names.
    BOOL ok = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, block.data(), folder.c_str(), &startup,
                             &started.process);
    // The parent's copies of the write ends are closed, so read_all sees the pipes end once the
    // launcher and its children have exited.
    CloseHandle(out_end);
    CloseHandle(err_end);
    // EXPECT rather than ASSERT, so a failed start still returns. finish then sees no process
    // handle and gives an empty Outcome.
    EXPECT_TRUE(ok) << line;
    return started;
  }

  // Waits up to a minute, and on a timeout ends the launcher with code 99 and fails the test. Then
  // it reads both pipes and the record. Without a process it returns an Outcome whose record has
  // ran false.
  static Outcome finish(Started& started) {
    Outcome run;
    if (!started.process.hProcess) return run;
    DWORD waited = WaitForSingleObject(started.process.hProcess, 60000);
    if (waited != WAIT_OBJECT_0) {
      TerminateProcess(started.process.hProcess, 99);
      ADD_FAILURE() << "brox did not end within a minute";
    }
    GetExitCodeProcess(started.process.hProcess, &run.exit_code);
    CloseHandle(started.process.hProcess);
    CloseHandle(started.process.hThread);
    run.out = read_all(started.out);
    // Standard error is decoded from the ANSI code page, so the expected messages can be written
    // in UTF-8.
    run.err = kwin::FromCodePage(read_all(started.err), CP_ACP);
    run.record = parse_record(read_file(started.record_file));
    return run;
  }

  static Outcome run(const std::string& launcher, const Words& args, const Env& env = {}) {
    Started started = start(launcher, args, env, expand("{root}\\record.txt"));
    return finish_clean(started);
  }

  static Outcome run_line(const std::string& line, const Env& env = {}) {
    // Unlike run, the whole line goes through expand, quotes and all, exactly as written.
    Started started = start_line(expand(line), env, expand("{root}\\record.txt"));
    return finish_clean(started);
  }

  // Nothing may be left in TMP afterwards, so the launcher must have removed any response file it
  // wrote.
  static Outcome finish_clean(Started& started) {
    Outcome result = finish(started);
    EXPECT_THAT(folder_entries(expand("{tmp}")), ::testing::IsEmpty()) << "left in TMP";
    return result;
  }

  static std::string root_;
};

std::string Brox::root_;

// The class path as the runtime must receive it on its command line, each jar quoted because {app}
// and {jdk} hold blanks. QuotesKeepBlankFoldersWholeForTheRuntime shows it parsed as one argument.
const std::string class_path = R"("{app}\brox.jar"\;"{jdk}\lib\tools.jar")";
// The import argument holds {app}'s blank, so the launcher has to quote it again; jar_to_cod_line
// is the text it should pass on.
const Words jar_to_cod{R"(import={app}\net_qor_api.jar)", R"(codename=D:\dev\Game)", "-midlet",
                       R"(jad=D:\dev\Game.jad)", R"(D:\dev\Game.jar)"};
const std::string jar_to_cod_line =
    R"("import={app}\net_qor_api.jar" codename=D:\dev\Game -midlet jad=D:\dev\Game.jad )"
    R"(D:\dev\Game.jar)";
// What comes before -classpath in debugger mode, taken from debugger_env. The C:/pell of
// QOR_PELL_DIR comes out as C:\pell.
const std::string debugger_vm =
    R"(java.exe -Xmx256m -Djava.ext.dirs=C:\jh\lib -jar C:\pell\tools\jswat\jswat.jar load )"
    R"(-Xmx256m)";
const Env debugger_env{{"JAVA_HOME", "C:\\jh"}, {"QOR_PELL_DIR", "C:/pell"}};
// A module named in the system's letters.
const std::string module_cod = Local("模块.cod");
// Ten tool arguments, one more than the case that keeps its command line, so these go into a
// response file. The blank in C:\My Files has its line quoted.
const Words ten{"dumpcodfile",          "1",       "2", "3", "4", "5", "6", "7", "8",
                R"(C:\My Files\a.jar)", module_cod};

// Where both name a variable, `more` wins.
Env with(Env base, const Env& more) {
  for (const auto& [name, value] : more) base[name] = value;
  return base;
}

struct VectorCase {
  const char* what;
  std::string launcher;
  Words args;
  Env env;
  std::string module;             // the runtime program that ran
  std::string cmdline;            // the command line it received
  std::optional<Words> response;  // the lines of its response file, if it got one
};

TEST_F(Brox, HandsTheRuntimeItsCommandLine) {
  // The runtime's options come first: -Xmx256m with the default java.exe, or the option BROX_VM
  // gives followed by -noloadtool. In debugger mode, or with more than nine tool arguments, the
  // arguments go into {tmp}\brox_2 and the command line names it with @. An argument the ANSI code
  // page cannot hold keeps everything on the command line.
  const VectorCase cases[] = {
      {"JAR to COD",
       R"({app}\brox)",
       jar_to_cod,
       {},
       R"({rt}\java.exe)",
       R"(java.exe -Xmx256m -classpath )" + class_path +
           R"( net.qor.tools.compiler.Compiler -exepath="{app}" )" + jar_to_cod_line,
       {}},
      {"BROX_VM with a path and an option",
       R"({app}\brox)",
       jar_to_cod,
       {{"BROX_VM", R"({vm}\jvm.exe -Xmx512m)"}},
       R"({vm}\jvm.exe)",
       R"({vm}\jvm.exe -Xmx512m -classpath )" + class_path +
           R"( net.qor.tools.compiler.Compiler -exepath="{app}" -noloadtool )" + jar_to_cod_line,
       {}},
      {"launcher path with forward slashes",
       "{app/}/brox",
       {"x"},
       {},
       R"({rt}\java.exe)",
       R"(java.exe -Xmx256m -classpath )" + class_path +
           R"( net.qor.tools.compiler.Compiler -exepath="{app}" x)",
       {}},
      {"launcher found through PATH",
       "brox",
       {"x"},
       {{"PATH", R"({rt};{app};{jdk}\bin;{pell})"}},
       R"({rt}\java.exe)",
       R"(java.exe -Xmx256m -classpath )" + class_path +
           R"( net.qor.tools.compiler.Compiler -exepath="{pell}" x)",
       {}},
      {"no javac.exe on PATH",
       R"({app}\brox)",
       {},
       {{"PATH", "{rt}"}},
       R"({rt}\java.exe)",
       R"(java.exe -Xmx256m -classpath "{app}\brox.jar"\;"tools.jar" )"
       R"(net.qor.tools.compiler.Compiler -exepath="{app}")",
       {}},
      {"debugger and a dump tool",
       R"({app}\brox)",
       {"-JSWAT", "dumpdebug", "x"},
       with(debugger_env, {{"BROX_VM", "nothing.exe"}}),
       R"({rt}\java.exe)",
       debugger_vm + " -classpath " + class_path + R"( net.qor.tools.dumpdebug.DumpDebug )" +
           R"("@{tmp}\brox_2")",
       Words{"x"}},
      {"debugger alone",
       R"({app}\brox)",
       {"-jswat"},
       debugger_env,
       R"({rt}\java.exe)",
       debugger_vm + " -classpath " + class_path + R"( net.qor.tools.compiler.Compiler )" +
           R"("@{tmp}\brox_2")",
       Words{R"(-exepath="{app}")", "-noloadtool"}},
      {"nine tool arguments for another runtime",
       R"({app}\brox)",
       {"dumpcodfile", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
       {{"BROX_VM", R"({vm}\jvm.exe)"}},
       R"({vm}\jvm.exe)",
       R"({vm}\jvm.exe -classpath )" + class_path +
           " net.qor.tools.dumpcodfile.DumpCodfile 1 2 3 4 5 6 7 8 9",
       {}},
      {"ten tool arguments for another runtime",
       R"({app}\brox)",
       ten,
       {{"BROX_VM", R"({vm}\jvm.exe)"}},
       R"({vm}\jvm.exe)",
       R"({vm}\jvm.exe -classpath )" + class_path +
           R"( net.qor.tools.dumpcodfile.DumpCodfile "@{tmp}\brox_2")",
       Words{"1", "2", "3", "4", "5", "6", "7", "8", R"("C:\My Files\a.jar")", module_cod}},
      {"arguments the ANSI code page cannot hold stay on the command line",
       R"({app}\brox)",
       {"dumpcodfile", "1", "2", "3", "4", "5", "6", "7", "8", "9", Local("模块") + "😀.cod"},
       {{"BROX_VM", R"({vm}\jvm.exe)"}},
       R"({vm}\jvm.exe)",
       R"({vm}\jvm.exe -classpath )" + class_path +
           " net.qor.tools.dumpcodfile.DumpCodfile 1 2 3 4 5 6 7 8 9 " + Local("模块") + "😀.cod",
       {}},
  };
  for (const VectorCase& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome result = run(c.launcher, c.args, c.env);
    // Without a record the checks below would only repeat this failure, hence ASSERT.
    ASSERT_TRUE(result.record.ran);
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.record.module, expand(c.module));
    EXPECT_EQ(result.record.cmdline, expand(c.cmdline));
    EXPECT_FALSE(result.record.classpath);
    if (c.response) {
      // Each case starts alone in an empty TMP, so brox_2 is expected. The concurrent test shows
      // another name is chosen when that one is taken.
      EXPECT_EQ(result.record.response, expand(R"({tmp}\brox_2)"));
      EXPECT_TRUE(result.record.response_existed);
      Words lines;
      for (const std::string& line : *c.response) lines.push_back(expand(line));
      EXPECT_THAT(result.record.lines, ElementsAreArray(lines));
      // The response file holds the expected lines and nothing more.
      EXPECT_EQ(result.record.rest, "");
    } else {
      EXPECT_EQ(result.record.response, "");
    }
  }
}

TEST_F(Brox, QuotesKeepBlankFoldersWholeForTheRuntime) {
  Outcome result = run(R"({app}\brox)", jar_to_cod);
  // record.args are the command line split by the runtime double, quotes removed. The quoted class
  // path arrives as one argument, and -exepath arrives without its quotes.
  const Words parsed{"java.exe",
                     "-Xmx256m",
                     "-classpath",
                     expand(R"({app}\brox.jar\;{jdk}\lib\tools.jar)"),
                     "net.qor.tools.compiler.Compiler",
                     expand(R"(-exepath={app})"),
                     expand(R"(import={app}\net_qor_api.jar)"),
                     R"(codename=D:\dev\Game)",
                     "-midlet",
                     R"(jad=D:\dev\Game.jad)",
                     R"(D:\dev\Game.jar)"};
  EXPECT_THAT(result.record.args, ElementsAreArray(parsed));
  Outcome debug = run(R"({app}\brox)", {"-jswat", "dumpdebug", "x"}, debugger_env);
  // The response file argument is quoted because {tmp} holds a blank, and it arrives whole.
  EXPECT_EQ(debug.record.args.back(), expand(R"(@{tmp}\brox_2)"));
}

// An argument as a caller writes it on brox's command line, and the text
// the runtime must receive.
struct AwkwardCase {
  const char* what;
  std::string written;
  std::string received;
};

TEST_F(Brox, EveryArgumentReachesTheRuntimeWhole) {
  const AwkwardCase cases[] = {
      {"trailing backslash", R"("codename=C:\My Jars\x\\")", R"(codename=C:\My Jars\x\)"},
      {"trailing backslash without a blank", R"(C:\dir\)", R"(C:\dir\)"},
      {"backslashes before a quote", R"(a\\\"b)", R"(a\"b)"},
      {"quotes and a backslash at the end", R"("say \"hi\" \\")", R"(say "hi" \)"},
      {"tab", "\"a\tb\"", "a\tb"},
      {"empty", R"("")", ""},
      {"Chinese", "模块.cod", "模块.cod"},
      {"Chinese with a blank", R"("中文 目录\模块.cod")", R"(中文 目录\模块.cod)"},
      {"blanks only", R"("  ")", "  "},
  };
  // All cases go on one line after the tool name, so a miscounted quote or backslash in one case
  // shifts every later argument.
  std::string line = R"("{app}\brox" dumpcodfile)";
  Words received;
  for (const AwkwardCase& c : cases) {
    line += ' ' + c.written;
    received.push_back(c.received);
  }
  // The argument after them must not merge with any of them.
  line += " last";
  received.push_back("last");
  Outcome result = run_line(line);
  ASSERT_TRUE(result.record.ran) << result.err;
  // The runtime, its option, -classpath, the class path, the main class.
  const std::size_t first = 5;
  ASSERT_GE(result.record.args.size(), first);
  // The tool's class sits just before the arguments checked below.
  EXPECT_EQ(result.record.args[first - 1], "net.qor.tools.dumpcodfile.DumpCodfile");
  EXPECT_THAT(Words(result.record.args.begin() + static_cast<std::ptrdiff_t>(first),
                    result.record.args.end()),
              ElementsAreArray(received));
}

// What brox says, in the language it speaks: Chinese where its output is read
// in a code page that holds it on a Chinese system, English elsewhere.
struct Said {
  std::string chinese, english;
};

// 936 is the Chinese system's ANSI code page. The Russian system, on 1251, expects English.
bool speaks_chinese() { return GetACP() == 936; }

std::string spoken(const Said& said) { return speaks_chinese() ? said.chinese : said.english; }

struct FailureCase {
  const char* what;
  Words args;
  Env env;
  // What the launcher writes to standard output. The missing-variable cases report there and leave
  // standard error empty.
  std::string out;
  Said err;
};

TEST_F(Brox, FailsWithOneWithoutStartingTheRuntime) {
  const std::string missing = "找不到 Java 运行环境";
  const std::string batch = "不启动 Java 运行环境";
  const std::string vm = "（环境变量 BROX_VM 指定）";
  const std::string why = vm +
                          "：这是批处理文件，系统会交给命令解释器运行，它解读参数的规则不同，"
                          "参数无法安全传递\r\n";
  const std::string reads = "，它把参数当作命令解读，参数无法安全传递\r\n";
  const std::string en_vm = " (named by the environment variable BROX_VM)";
  const std::string en_why =
      " not started: it is a batch file, which Windows hands to the command "
      "interpreter, whose rules for reading arguments differ, so the "
      "arguments cannot be passed safely\r\n";
  const std::string en_reads =
      ", which reads its arguments as commands, so they cannot be passed safely\r\n";
  const Said not_found{
      missing + "“java.exe”：当前文件夹“{work}”和 PATH 中的文件夹“{jdk}\\bin”中都没有\r\n",
      "Java runtime \"java.exe\" not found: neither in the current folder \"{work}\" nor in "
      "PATH's folders \"{jdk}\\bin\"\r\n"};
  // Every case must end with exit code 1 before any runtime, batch file or interpreter starts.
  // Batch files are refused whether named by path, found on PATH, or given without an extension.
  // The interpreter is refused by its path, by the name command.com, by its version information,
  // or as a byte-for-byte or near copy, and the script hosts are refused too.
  const FailureCase cases[] = {
      {"debugger without JAVA_HOME",
       {"-jswat", "dumpdebug", "x"},
       {{"QOR_PELL_DIR", "C:\\p"}},
       "JAVA_HOME environment variable not defined\r\n",
       {}},
      {"debugger without either",
       {"-jswat"},
       {},
       "JAVA_HOME environment variable not defined\r\n",
       {}},
      {"debugger without QOR_PELL_DIR",
       {"-jswat"},
       {{"JAVA_HOME", "C:\\jh"}},
       "QOR_PELL_DIR environment variable not defined\r\n",
       {}},
      {"no java.exe", {"x"}, {{"PATH", "{jdk}\\bin"}}, "", not_found},
      {"empty BROX_VM",
       {"x"},
       {{"BROX_VM", ""}},
       "",
       {missing + "：环境变量 BROX_VM 的值“”没有指定程序\r\n",
        "Java runtime not found: the value \"\" of the environment variable BROX_VM names no "
        "program\r\n"}},
      {"BROX_VM naming nothing, with a response file written",
       ten,
       {{"BROX_VM", "{vm}\\nothing.exe"}},
       "",
       {missing + "“{vm}\\nothing.exe”（环境变量 BROX_VM 指定）：没有这个文件\r\n",
        "Java runtime \"{vm}\\nothing.exe\"" + en_vm + " not found: no such file\r\n"}},
      {"debugger runtime missing, with a response file written",
       {"-jswat"},
       with(debugger_env, {{"PATH", "{jdk}\\bin"}}),
       "",
       not_found},
      // The command interpreter would run a batch file, and read its
      // arguments by rules of its own.
      {"a batch file by BROX_VM",
       {"x&whoami&.jar"},
       {{"BROX_VM", "{vm}\\rt.cmd"}},
       "",
       {batch + "“{vm}\\rt.cmd”" + why, "Java runtime \"{vm}\\rt.cmd\"" + en_vm + en_why}},
      {"a batch file on PATH, with a response file due",
       ten,
       {{"BROX_VM", "rtbat.bat -Xmx1g"}},
       "",
       {batch + "“{rt}\\rtbat.bat”" + why, "Java runtime \"{rt}\\rtbat.bat\"" + en_vm + en_why}},
      {"a batch file by a name without extension",
       {"x"},
       {{"BROX_VM", "batchvm"}},
       "",
       {batch + "“{rt}\\batchvm.cmd”" + why,
        "Java runtime \"{rt}\\batchvm.cmd\"" + en_vm + en_why}},
      // The command interpreter reads its command line as commands.
      {"the command interpreter by BROX_VM",
       {"x&whoami&.jar"},
       {{"BROX_VM", "cmd.exe /c {vm}\\rt.cmd"}, {"PATH", "{sys};{rt}"}},
       "",
       {batch + "“{sys}\\cmd.exe”" + vm + "：这是命令解释器" + reads,
        "Java runtime \"{sys}\\cmd.exe\"" + en_vm + " not started: it is the command interpreter" +
            en_reads}},
      {"named command.com, whatever it is",
       {"x"},
       {{"BROX_VM", "{vm}\\command.com"}},
       "",
       {batch + "“{vm}\\command.com”" + vm + "：这是命令解释器" + reads,
        "Java runtime \"{vm}\\command.com\"" + en_vm +
            " not started: it is the command interpreter" + en_reads}},
      {"a copy of the interpreter under another name",
       {"x&whoami&.jar"},
       {{"BROX_VM", "{vm}\\shell.exe /c {vm}\\rt.cmd"}},
       "",
       {batch + "“{vm}\\shell.exe”" + vm + "：这是命令解释器“{sys}\\cmd.exe”的副本" + reads,
        "Java runtime \"{vm}\\shell.exe\"" + en_vm +
            " not started: it is a copy of the command interpreter \"{sys}\\cmd.exe\"" + en_reads}},
      {"a program whose version resource names it the interpreter",
       {"x"},
       {{"BROX_VM", "{vm}\\oldshell.exe"}},
       "",
       {batch + "“{vm}\\oldshell.exe”" + vm +
            "：这是命令解释器（它的版本信息称它为“Cmd.Exe.MUI”）" + reads,
        "Java runtime \"{vm}\\oldshell.exe\"" + en_vm +
            " not started: it is the command interpreter (its version information calls it "
            "\"Cmd.Exe.MUI\")" +
            en_reads}},
      {"the interpreter with one byte changed",
       {"/c", "echo", "INJECTED"},
       {{"BROX_VM", "{vm}\\jv.exe"}},
       "",
       {batch + "“{vm}\\jv.exe”" + vm + "：这是命令解释器“{sys}\\cmd.exe”的副本" + reads,
        "Java runtime \"{vm}\\jv.exe\"" + en_vm +
            " not started: it is a copy of the command interpreter \"{sys}\\cmd.exe\"" + en_reads}},
      {"wscript by BROX_VM",
       {"x"},
       {{"BROX_VM", "{sys}\\wscript.exe"}},
       "",
       {batch + "“{sys}\\wscript.exe”" + vm + "：这是脚本宿主“wscript.exe”" + reads,
        "Java runtime \"{sys}\\wscript.exe\"" + en_vm +
            " not started: it is the script host \"wscript.exe\"" + en_reads}},
      {"cscript by BROX_VM",
       {"x"},
       {{"BROX_VM", "{sys}\\cscript.exe"}},
       "",
       {batch + "“{sys}\\cscript.exe”" + vm + "：这是脚本宿主“cscript.exe”" + reads,
        "Java runtime \"{sys}\\cscript.exe\"" + en_vm +
            " not started: it is the script host \"cscript.exe\"" + en_reads}},
      {"in debugger mode, a java.exe that is a copy of the interpreter",
       {"-jswat", "x&whoami&.jar"},
       with(debugger_env, {{"PATH", "{sh};{rt}"}}),
       "",
       {batch + "“{sh}\\java.exe”：这是命令解释器“{sys}\\cmd.exe”的副本" + reads,
        "Java runtime \"{sh}\\java.exe\" not started: it is a copy of the command interpreter "
        "\"{sys}\\cmd.exe\"" +
            en_reads}},
  };
  // The marker exists only if a batch file ran.
  const std::wstring marker = kwin::Widen(expand("{root}\\marker.txt"));
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome result = run(R"({app}\brox)", c.args, c.env);
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, expand(spoken(c.err)));
    // The runtime double never ran.
    EXPECT_FALSE(result.record.ran);
    EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "a batch file ran";
    // Deleted after each case, so one case's marker does not fail the cases after it.
    DeleteFileW(marker.c_str());
  }
}

// A runtime that is there but that the system cannot start is named with
// the system's reason, its path filled in where the reason names the
// program, on one line.
TEST_F(Brox, ARuntimeThatCannotStartIsNamedWithTheReason) {
  const std::string runtime = expand(R"({vm}\broken.exe)");
  const std::string program = read_file(expand(R"({vm}\jvm.exe)"));
  // For each kind, Make prepares broken.exe from jvm.exe's bytes. The returned kwin::Handle lives
  // until the end of the iteration. The expected reason comes from StartFailureReason for the same
  // path, so the message is compared on any system.
  for (const unstartable::Kind& kind : unstartable::kKinds) {
    SCOPED_TRACE(kind.label);
    kwin::Handle holder = unstartable::Make(kind, runtime, program);
    Outcome result = run(R"({app}\brox)", {"x"}, {{"BROX_VM", runtime}});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.out, "");
    const std::string reason = unstartable::StartFailureReason(runtime);
    EXPECT_EQ(result.err,
              spoken({"无法启动 Java 运行环境“" + runtime + "”：" + reason + "\r\n",
                      "Cannot start the Java runtime \"" + runtime + "\": " + reason + "\r\n"}));
    EXPECT_FALSE(result.record.ran);
  }
}

// CMakeLists.txt runs this case in a Western locale too.
TEST_F(Brox, RefusesALineBreakBoundForTheResponseFile) {
  // The quoted argument holds a line break, which would split into two lines of the response file.
  // The message shows the break as \x0A.
  Outcome result = run_line("\"{app}\\brox\" -jswat dumpdebug x \"a\nb\"", debugger_env);
  EXPECT_EQ(result.exit_code, 1u);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, spoken({"参数“a\\x0Ab”含有换行符，不能写进响应文件（每行一个参数）\r\n",
                                "Argument \"a\\x0Ab\" contains a line break and cannot go into the "
                                "response file (one argument a line)\r\n"}));
  EXPECT_FALSE(result.record.ran);
}

TEST_F(Brox, EndsWithTheToolsExitCode) {
  // Codes pass through unchanged, including ones above 255 and 0xC0000005. The table expects
  // 0xFFFFFFFF to end the launcher with 1 instead.
  const std::pair<DWORD, DWORD> codes[] = {
      {0, 0}, {3, 3}, {255, 255}, {70000, 70000}, {0xC0000005, 0xC0000005}, {0xFFFFFFFF, 1}};
  for (const auto& [code, expected] : codes) {
    // Each code is checked without and with the debugger, which runs through a response file.
    for (const Words& args : {Words{"x"}, Words{"-jswat", "x"}}) {
      SCOPED_TRACE(std::to_string(code) + (args.size() > 1 ? " under the debugger" : ""));
      Outcome result = run(R"({app}\brox)", args,
                           with(debugger_env, {{"BROX_DOUBLE_EXIT", std::to_string(code)}}));
      EXPECT_TRUE(result.record.ran);
      EXPECT_EQ(result.exit_code, expected);
    }
  }
}

TEST_F(Brox, LaunchersStartedTogetherEachGetTheirOwnResponseFile) {
  // brox_2 is already taken by another file. Each launcher must pick another name and leave this
  // file as it is.
  const std::string taken = expand(R"({tmp}\brox_2)");
  write_file(taken, "someone else's\r\n");
  // The runtimes hold on until all three have written down what they got, so
  // all three response files exist at the same time.
  const std::string event_name = "brox_e2e_release_" + std::to_string(GetCurrentProcessId());
  // A manual-reset event, starting unset, so that one SetEvent releases all three runtimes.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, kwin::Widen(event_name).c_str());
  std::vector<Started> started;
  for (int i = 0; i < 3; ++i) {
    started.push_back(start(R"({app}\brox)", {"-jswat", "run" + std::to_string(i)},
                            with(debugger_env, {{"BROX_DOUBLE_WAIT", event_name}}),
                            expand("{root}\\record" + std::to_string(i) + ".txt")));
  }
  // Polls up to 600 times at 100 ms, about a minute, until all three records have content.
  // SetEvent follows even after a timeout, so the runtimes never wait forever.
  for (int waited = 0; waited < 600; ++waited) {
    bool all = true;
    for (const Started& s : started) all = all && !read_file(s.record_file).empty();
    if (all) break;
    Sleep(100);
  }
  SetEvent(release);
  Words names;
  for (std::size_t i = 0; i < started.size(); ++i) {
    Outcome result = finish(started[i]);
    SCOPED_TRACE(i);
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_THAT(result.record.lines,
                ElementsAreArray({expand(R"(-exepath="{app}")"), std::string("-noloadtool"),
                                  "run" + std::to_string(i)}));
    EXPECT_NE(result.record.response, taken);
    EXPECT_TRUE(result.record.response_existed);
    names.push_back(result.record.response);
  }
  std::sort(names.begin(), names.end());
  // After sorting, unique moves nothing only if the three response file names all differ.
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(read_file(taken), "someone else's\r\n");
  // Only the file that was there before remains, so each launcher removed its own response file.
  EXPECT_THAT(folder_entries(expand("{tmp}")), ElementsAreArray({std::string("brox_2")}));
  DeleteFileW(kwin::Widen(taken).c_str());
  CloseHandle(release);
}

}  // namespace
