// The stand-in Java runtime as korvane and brox start it: the real brox.exe
// and java.exe, zemblor.exe and the stand-in archives, inspection classes
// and sample JAR of the build, copied into an application folder whose name
// holds a blank and Chinese characters.
#include <windows.h>
#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codfile.h"
#include "file_support.h"

namespace {

using sim_test::Exists;
using sim_test::RemoveTree;
using sim_test::WriteAll;

using ::testing::HasSubstr;
using ::testing::Not;

// Upper bound for each child process in Run. A child still running after 120000 ms (two minutes)
// is terminated and the test records a failure.
constexpr DWORD kTimeoutMs = 120000;

// Converts UTF-8 to UTF-16 in two passes. The first MultiByteToWideChar call passes no buffer and
// returns the length needed in wide characters, and the second fills a string of exactly that
// size. Empty input returns at once without calling the API.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// Re-encodes bytes from any code page to UTF-8 by way of UTF-16. It decodes with the given page,
// then encodes the wide text, and each step sizes its buffer with a first call that passes no
// buffer. Run uses CP_ACP, so text the child wrote in the ANSI code page can be compared with the
// UTF-8 literals in the tests.
std::string FromCodePage(UINT code_page, const std::string& bytes) {
  if (bytes.empty()) return {};
  int n =
      MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(n, L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                          nullptr, nullptr);
  std::string text(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

// Returns the whole file, or an empty string when it cannot be opened, so a missing file and an
// empty file look the same to callers. It reads 64 KiB chunks until ReadFile fails or reports zero
// bytes, which is end of file.
std::string ReadAll(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return bytes;
}

// Reads the whole file with the platform's XML reader; empty when it is
// well-formed, else the reader's error.
std::string XmlProblem(const std::wstring& path) {
  using Create = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
  // The reader's factory is looked up by name in a DLL loaded at run time rather than linked. A
  // missing DLL or factory is returned as a problem, which makes the callers' comparison with ""
  // fail.
  HMODULE dll = LoadLibraryW(L"xmllite.dll");
  if (dll == nullptr) return "xmllite.dll not found";
  auto create =
      reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(dll, "CreateXmlReader")));
  IStream* stream = nullptr;
  IXmlReader* reader = nullptr;
  std::string problem;
  if (FAILED(SHCreateStreamOnFileW(path.c_str(), STGM_READ, &stream))) {
    problem = "cannot open";
  } else if (create == nullptr ||
             FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader), nullptr))) {
    problem = "no reader";
  } else {
    reader->SetInput(stream);
    XmlNodeType type;
    HRESULT hr;
    // Read returns S_OK for each node and S_FALSE once the input ends. Walking every node with an
    // empty loop body makes the reader check the whole document. Any other HRESULT is a parse
    // error, and its code ends up in the message.
    while ((hr = reader->Read(&type)) == S_OK) {
    }
    if (hr != S_FALSE) problem = "not well-formed: " + std::to_string(static_cast<long>(hr));
  }
  // The interfaces are released before the library that supplies the reader is unloaded.
  if (reader) reader->Release();
  if (stream) stream->Release();
  FreeLibrary(dll);
  return problem;
}

// What Run reports for one child. exit_code stays 0 when the process could not be started, so that
// case shows only through the EXPECT_TRUE inside Run.
struct Result {
  DWORD exit_code = 0;
  std::string out;  // UTF-8, converted from the ANSI code page
  // Standard error, converted from the ANSI code page the same way as out.
  std::string err;
};

// Fixture that, for each test, builds a fresh copy of the application in a temporary folder whose
// path holds blanks and Chinese characters, runs the executables from there with redirected
// output, and deletes everything in TearDown. SetEnvironmentVariableW changes this process's
// environment, which the children inherit, so SetUp clears the tool variables and TearDown
// restores PATH and TMP.
class JavaExe : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t buffer[MAX_PATH];
    // GetModuleFileNameW returns the number of characters written, so the string holds exactly the
    // executable's path. Its folder plus APP_FROM_TEST, with slashes turned into backslashes,
    // gives the build's application folder. For example, C:\b\t.exe and "x/app" give C:\b\x\app.
    std::wstring exe(buffer, GetModuleFileNameW(nullptr, buffer, MAX_PATH));
    std::wstring built = exe.substr(0, exe.find_last_of(L'\\') + 1) + Widen(APP_FROM_TEST);
    for (wchar_t& c : built) c = c == L'/' ? L'\\' : c;
    // Stops the test when the build has not produced the runtime, before any folder is created.
    ASSERT_TRUE(Exists(built + L"\\jre\\bin\\java.exe"));

    // CreateDirectoryW fails on a folder that already exists, so each SetUp needs a new name. The
    // process id separates runs, and the serial separates tests within one run.
    static int serial = 0;
    GetTempPathW(MAX_PATH, buffer);
    root_ = std::wstring(buffer) + L"java 测试 " + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++serial);
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    // The copied tree keeps the build's layout of api, jre\bin and class. A failed copy reports
    // the file name that could not be copied.
    app_ = Folder(L"应用 目录") + L"\\";
    for (const wchar_t* sub : {L"api", L"jre", L"jre\\bin", L"class"}) Folder(app_ + sub);
    for (const wchar_t* file :
         {L"zemblor.exe", L"api\\brox.exe", L"api\\brox.jar", L"api\\net_qor_api.jar",
          L"jre\\bin\\java.exe", L"class\\Program.class", L"class\\Program1.class",
          L"class\\Hex.class"}) {
      ASSERT_TRUE(CopyFileW((built + L"\\" + file).c_str(), (app_ + file).c_str(), FALSE)) << file;
    }
    // The sample JAR and JAD get names with a blank in a folder with Chinese characters. Only the
    // JAR copy is asserted.
    jars_ = Folder(L"我的 jars") + L"\\";
    CopyFileW((built + L"\\samples\\Hello.jar").c_str(), (jars_ + L"Hello World.jar").c_str(),
              FALSE);
    CopyFileW((built + L"\\samples\\Hello.jad").c_str(), (jars_ + L"Hello World.jad").c_str(),
              FALSE);
    ASSERT_TRUE(Exists(jars_ + L"Hello World.jar"));
    // Puts the simulator's state inside root_, so each test starts with its own state and TearDown
    // removes it with the rest.
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", Folder(L"状态 state").c_str());
    // Cleared so that values from the environment the tests were started in do not reach the
    // children. Run passes no environment block, so each child inherits this one.
    SetEnvironmentVariableW(L"CLASSPATH", nullptr);
    SetEnvironmentVariableW(L"BROX_VM", nullptr);
    SetEnvironmentVariableW(L"BROX_OPTIONS", nullptr);
    // Saved so TearDown can put PATH and TMP back after tests that replace them.
    path_ = Env(L"PATH");
    tmp_ = Env(L"TMP");
  }

  // BROX_VM is cleared again because the response-file test sets it. That test's runtime copy lies
  // outside root_, so it is removed separately.
  void TearDown() override {
    SetEnvironmentVariableW(L"PATH", path_.c_str());
    SetEnvironmentVariableW(L"TMP", tmp_.c_str());
    SetEnvironmentVariableW(L"BROX_VM", nullptr);
    RemoveTree(root_);
    if (!runtime_folder_.empty()) RemoveTree(runtime_folder_);
  }

  // Reads the variable into a 32768-character buffer and cuts it to the length returned. An unset
  // variable gives an empty string.
  static std::wstring Env(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), 32768));
    return value;
  }

  // Paths without a colon go under root_, so Folder(L"cods") gives root_\cods. Paths with a colon
  // are used as they are. Creation errors, including an existing folder, are ignored, so calling
  // it again for the same name just returns the path.
  std::wstring Folder(const std::wstring& path) {
    std::wstring full = path.find(L':') == std::wstring::npos ? root_ + L"\\" + path : path;
    CreateDirectoryW(full.c_str(), nullptr);
    return full;
  }

  // Runs a command line with standard output and error in files of their
  // own, in `folder` (the test's own when empty).
  Result Run(const std::wstring& command_line, const std::wstring& folder = L"") {
    // Each Run in a test writes its own numbered pair of files, so earlier output stays on disk
    // until TearDown.
    static int serial = 0;
    std::wstring out_file = root_ + L"\\out-" + std::to_wstring(++serial) + L".txt";
    std::wstring err_file = root_ + L"\\err-" + std::to_wstring(serial) + L".txt";
    // The handles must be inheritable, and CreateProcessW is called with inheritance on, or the
    // child could not write to them.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(out_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(err_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // STARTF_USESTDHANDLES takes all three handles, so standard input is passed on from the test
    // process.
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command-line buffer, so it gets a modifiable copy.
    std::wstring line = command_line;
    Result r;
    // With no application name, CreateProcessW takes the program from the first, quoted token of
    // the line. An empty folder means the child inherits this process's current folder.
    bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  folder.empty() ? nullptr : folder.c_str(), &si, &process);
    // The parent's copies are closed at once. The child keeps its inherited handles, so the files
    // are complete once it exits and ReadAll can open them.
    CloseHandle(out);
    CloseHandle(err);
    EXPECT_TRUE(started) << GetLastError();
    if (!started) return r;
    // A hung child is killed so the test cannot block. The failure is recorded, but whatever
    // output exists is still read.
    if (WaitForSingleObject(process.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 99);
      ADD_FAILURE() << "did not end in time";
    }
    GetExitCodeProcess(process.hProcess, &r.exit_code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    r.out = FromCodePage(CP_ACP, ReadAll(out_file));
    r.err = FromCodePage(CP_ACP, ReadAll(err_file));
    return r;
  }

  // Only wraps the text and escapes nothing. An argument containing a quote, or ending in a
  // backslash, would not split back into a single word.
  static std::wstring Quoted(const std::wstring& arg) { return L"\"" + arg + L"\""; }

  // brox with the conversion's arguments, each a whole argument.
  Result Convert(const std::wstring& jar, const std::wstring& codename, const std::wstring& jad,
                 const std::wstring& folder = L"") {
    // For a JAR X.jar, codename D\Hello and no JAD, the line is brox.exe
    // "import=…\net_qor_api.jar" "codename=D\Hello" -midlet "X.jar". The jad= word is inserted
    // before the JAR only when a JAD path is given.
    std::wstring line = Quoted(app_ + L"api\\brox.exe") + L" " +
                        Quoted(L"import=" + app_ + L"api\\net_qor_api.jar") + L" " +
                        Quoted(L"codename=" + codename) + L" -midlet";
    if (!jad.empty()) line += L" " + Quoted(L"jad=" + jad);
    return Run(line + L" " + Quoted(jar), folder);
  }

  // Decodes a written module. A failed decode is recorded with the decoder's message and the test
  // goes on with whatever Decode left in m.
  cod::Module Module(const std::wstring& path) {
    std::string bytes = ReadAll(path);
    cod::Module m;
    std::string error;
    EXPECT_TRUE(cod::Decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), &m, &error))
        << error;
    return m;
  }

  // The inspection runs as korvane's scripts start them: in the COD file's
  // folder, with the application's class folder (and for Program1 the tool
  // archive) as the class path.
  Result Inspect(const std::wstring& cls, const std::wstring& cod, const std::wstring& folder) {
    // For Program the class path is just app_\class. Any other class gets
    // app_\class;app_\api\brox.jar.
    std::wstring classPath =
        app_ + L"class" + (cls == L"Program" ? L"" : L";" + app_ + L"api\\brox.jar");
    return Run(Quoted(app_ + L"jre\\bin\\java.exe") + L" -classpath " + Quoted(classPath) + L" " +
                   cls + L" " + Quoted(cod),
               folder);
  }

  // The per-test temporary folder that TearDown deletes. app_ and jars_ end in a backslash, so
  // file names are appended directly.
  std::wstring root_;
  std::wstring app_;
  std::wstring jars_;
  std::wstring path_;
  std::wstring tmp_;
  // Set only by the response-file test, whose runtime copy lies directly in the temp folder.
  std::wstring runtime_folder_;
};

TEST_F(JavaExe, ConvertsTheSampleThroughBroxAndTheSimulatorInstallsAndListsIt) {
  // PATH is narrowed to the copied runtime and system32, so java.exe can only be found in the
  // application folder.
  SetEnvironmentVariableW(L"PATH", (app_ + L"jre\\bin;C:\\windows\\system32").c_str());
  Result r = Convert(jars_ + L"Hello World.jar", jars_ + L"HelloWorld", jars_ + L"Hello World.jad");
  EXPECT_EQ(r.exit_code, 0u) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("simulator"));
  EXPECT_THAT(r.out, HasSubstr("Writing "));
  EXPECT_EQ(r.err, "");
  cod::Module m = Module(jars_ + L"HelloWorld.cod");
  EXPECT_EQ(m.format, cod::kFormatVersion);
  EXPECT_EQ(m.name, "HelloWorld");
  EXPECT_EQ(m.title, "Hello Sample");
  EXPECT_EQ(m.version, "1.0.1");  // the JAD's; the manifest says 1.0.0
  EXPECT_EQ(m.vendor, "Korvane Samples");
  EXPECT_EQ(m.kind, cod::Kind::kApplication);
  EXPECT_EQ(m.calls.size(), 6u);
  ASSERT_EQ(m.signatures.size(), 1u);
  // The sample's text entry came through inflation whole.
  std::string payload(m.payload.begin(), m.payload.end());
  EXPECT_THAT(payload, HasSubstr("greeting=你好，世界"));

  std::wstring zemblor = app_ + L"zemblor.exe";
  // Installs the written module into this test's simulator state. The later dir output must
  // contain "HelloWorld " with its trailing blank, so a longer name with the same prefix would not
  // match.
  Result load = Run(Quoted(zemblor) + L" -u load " + Quoted(jars_ + L"HelloWorld.cod"));
  EXPECT_EQ(load.exit_code, 0u) << load.out;
  Result dir = Run(Quoted(zemblor) + L" -u dir");
  EXPECT_THAT(dir.out, HasSubstr("HelloWorld "));

  Result dump =
      Run(Quoted(app_ + L"api\\brox.exe") + L" dumpcodfile " + Quoted(jars_ + L"HelloWorld.cod"));
  EXPECT_EQ(dump.exit_code, 0u) << dump.err;
  EXPECT_THAT(dump.out, HasSubstr("Module:     HelloWorld"));
  EXPECT_THAT(dump.out, HasSubstr("Format:     ZCOD version 2"));
  // dumpsigner with any argument must fail and explain itself on standard error.
  Result other = Run(Quoted(app_ + L"api\\brox.exe") + L" dumpsigner x");
  EXPECT_NE(other.exit_code, 0u);
  EXPECT_THAT(other.err, HasSubstr("not provided"));
}

// What korvane's test runs rely on: scripts/wine-run puts the build's
// jre\bin on PATH, so brox finds java.exe from any current folder.
TEST_F(JavaExe, BroxFindsTheBuildsRuntimeOnThePathWineRunSets) {
  // PATH is left as the test process got it, and the child runs in root_, which holds no java.exe.
  Result r = Convert(jars_ + L"Hello World.jar", jars_ + L"Found", L"", root_);
  EXPECT_EQ(r.exit_code, 0u) << r.out << r.err;
  EXPECT_TRUE(Exists(jars_ + L"Found.cod"));
}

// Another runtime (BROX_VM) gets the tool's arguments in a response file, in
// a temporary folder with a blank; the file's lines are in code page 936.
TEST_F(JavaExe, ReadsBroxsResponseFile) {
  // BROX_VM is cut at blanks: the runtime's folder has none.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  runtime_folder_ = std::wstring(temp) + L"运行" + std::to_wstring(GetCurrentProcessId());
  ASSERT_EQ(runtime_folder_.find(L' '), std::wstring::npos);
  CreateDirectoryW(runtime_folder_.c_str(), nullptr);
  std::wstring runtime = runtime_folder_ + L"\\java.exe";
  ASSERT_TRUE(CopyFileW((app_ + L"jre\\bin\\java.exe").c_str(), runtime.c_str(), FALSE));
  // The runtime path is followed by an option, so the variable carries a path and its arguments.
  SetEnvironmentVariableW(L"BROX_VM", (runtime + L" -Xmx256m").c_str());
  // The response file goes to TMP, here a folder whose name has a blank and Chinese characters.
  SetEnvironmentVariableW(L"TMP", Folder(L"临时 tmp").c_str());
  Result r = Run(Quoted(app_ + L"api\\brox.exe") + L" " +
                 Quoted(L"import=" + app_ + L"api\\net_qor_api.jar") + L" " +
                 Quoted(L"codename=" + jars_ + L"Resp") + L" -midlet " +
                 Quoted(L"jad=" + jars_ + L"Hello World.jad") + L" a b c " +
                 Quoted(jars_ + L"Hello World.jar"));
  // a, b and c make ten arguments; the compiler refuses them, by name.
  EXPECT_NE(r.exit_code, 0u);
  EXPECT_THAT(r.err, HasSubstr("more than one input file: a and b"));
  EXPECT_THAT(r.out, HasSubstr("simulator"));

  // Repeated -midlet flags before the other arguments must be accepted. The JAD's version still
  // wins: 1.0.1, not the manifest's 1.0.0.
  r = Run(Quoted(app_ + L"api\\brox.exe") + L" -midlet -midlet -midlet " +
          Quoted(L"import=" + app_ + L"api\\net_qor_api.jar") + L" " +
          Quoted(L"codename=" + jars_ + L"Resp") + L" -midlet " +
          Quoted(L"jad=" + jars_ + L"Hello World.jad") + L" " + Quoted(jars_ + L"Hello World.jar"));
  EXPECT_EQ(r.exit_code, 0u) << r.out << r.err;
  EXPECT_EQ(Module(jars_ + L"Resp.cod").version, "1.0.1");
}

TEST_F(JavaExe, CompilerErrorsGoToStandardErrorWithANonZeroExit) {
  // A text file with a .jar name, to reach the ZIP check.
  WriteAll(jars_ + L"Broken.jar", "This is a text file, not a ZIP archive.\r\n");
  struct Case {
    const wchar_t* what;
    std::wstring import;
    std::wstring codename;
    std::wstring jar;
    const char* message;
  };
  const std::wstring api = app_ + L"api\\net_qor_api.jar";
  // Each case spoils one input of an otherwise valid conversion. The message is a substring
  // expected on standard error.
  const Case cases[] = {
      {L"not a ZIP", api, jars_ + L"Broken", jars_ + L"Broken.jar", "is not a ZIP archive"},
      {L"no JAR", api, jars_ + L"Gone", jars_ + L"Gone.jar", "does not exist"},
      {L"no import archive", app_ + L"api\\missing.jar", jars_ + L"Hello",
       jars_ + L"Hello World.jar", "import archive"},
      {L"unwritable target", api, root_ + L"\\no such folder\\Hello", jars_ + L"Hello World.jar",
       "cannot write"},
  };
  // Every failure must exit non-zero, state its reason on standard error, not print "Done." and
  // leave no .cod file behind.
  for (const Case& c : cases) {
    std::wstring line = Quoted(app_ + L"api\\brox.exe") + L" " + Quoted(L"import=" + c.import) +
                        L" " + Quoted(L"codename=" + c.codename) + L" -midlet " + Quoted(c.jar);
    Result r = Run(line);
    EXPECT_NE(r.exit_code, 0u) << c.what;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.what;
    EXPECT_THAT(r.out, Not(HasSubstr("Done."))) << c.what;
    EXPECT_FALSE(Exists(c.codename + L".cod")) << c.what;
  }
}

TEST_F(JavaExe, RunsNoToolWithoutBroxJarOnTheClassPath) {
  // Without brox.jar the runtime has no main class, so exit code 1 and the runtime's
  // class-not-found message are expected.
  ASSERT_TRUE(DeleteFileW((app_ + L"api\\brox.jar").c_str()));
  Result r = Convert(jars_ + L"Hello World.jar", jars_ + L"Hello", L"");
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_THAT(r.err,
              HasSubstr("Could not find or load main class net.qor.tools.compiler.Compiler"));
  EXPECT_FALSE(Exists(jars_ + L"Hello.cod"));

  // A ZIP that is not the stand-in archive is not taken for it either.
  ASSERT_TRUE(
      CopyFileW((jars_ + L"Hello World.jar").c_str(), (app_ + L"api\\brox.jar").c_str(), FALSE));
  // The file is now a real ZIP, but it must still be refused with exit code 1.
  r = Convert(jars_ + L"Hello World.jar", jars_ + L"Hello", L"");
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_THAT(r.err, HasSubstr("not the simulator's"));
}

TEST_F(JavaExe, InspectsModulesOfBothFormatsAndWritesTheCallTable) {
  // The folder name holds a blank and Chinese characters. The codename app.1 already has a dot, so
  // the outputs are app.1.cod and app.1.xml.
  std::wstring folder = Folder(L"cod 文件");
  Result made =
      Convert(jars_ + L"Hello World.jar", folder + L"\\app.1", jars_ + L"Hello World.jad");
  ASSERT_EQ(made.exit_code, 0u) << made.err;
  // A hand-made format-version-1 module with the same header as in the core tests, named old. The
  // file has no extension, so its XML is expected as old.xml.
  const std::string v1 = std::string("ZCOD\x01\x00\x01\x03\x03\x02\x02\x00\x00\x00", 14) + "old" +
                         "1.0" + "Me" + "\xAA\xBB";
  WriteAll(folder + L"\\old", v1);

  // Program reports the signatures. Program1 reports call sites and writes an XML spreadsheet
  // beside the module, which is then checked for well-formedness.
  Result signatures = Inspect(L"Program", folder + L"\\app.1.cod", folder);
  EXPECT_EQ(signatures.exit_code, 0u) << signatures.err;
  EXPECT_THAT(signatures.out, HasSubstr("QOR-DEV"));
  EXPECT_THAT(signatures.out, HasSubstr("valid"));
  Result calls = Inspect(L"Program1", folder + L"\\app.1.cod", folder);
  EXPECT_EQ(calls.exit_code, 0u) << calls.err;
  EXPECT_THAT(calls.out, HasSubstr("net.qor.api.ui.Screen.add  (2)"));
  std::string xml = ReadAll(folder + L"\\app.1.xml");
  EXPECT_EQ(XmlProblem(folder + L"\\app.1.xml"), "");
  EXPECT_THAT(xml, HasSubstr("ss:ExpandedRowCount=\"7\""));

  Result old_signatures = Inspect(L"Program", folder + L"\\old", folder);
  EXPECT_EQ(old_signatures.exit_code, 0u) << old_signatures.err;
  // A version-1 module has no signatures or calls. Program must still succeed and name the format,
  // and Program1 must still write well-formed XML.
  EXPECT_THAT(old_signatures.out, HasSubstr("format version 1"));
  Result old_calls = Inspect(L"Program1", folder + L"\\old", folder);
  EXPECT_EQ(old_calls.exit_code, 0u) << old_calls.err;
  EXPECT_EQ(XmlProblem(folder + L"\\old.xml"), "");
}

TEST_F(JavaExe, RefusesAFileThatIsNotAModule) {
  std::wstring folder = Folder(L"not cod");
  // Text with a .cod name. Both inspection classes must exit 1, write nothing to standard output
  // and name the file in their error. No XML may be left behind.
  WriteAll(folder + L"\\text.cod", "just text\r\n");
  for (const wchar_t* cls : {L"Program", L"Program1"}) {
    Result r = Inspect(cls, folder + L"\\text.cod", folder);
    EXPECT_EQ(r.exit_code, 1u);
    EXPECT_THAT(r.err, HasSubstr("text.cod: not a module"));
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(Exists(folder + L"\\text.xml"));
}

// Program's class file must lie in the current folder, as for a real runtime.
TEST_F(JavaExe, FindsTheInspectionClassOnlyInTheCurrentFolder) {
  std::wstring cod_folder = Folder(L"cods");
  Result made = Convert(jars_ + L"Hello World.jar", cod_folder + L"\\App", L"");
  ASSERT_EQ(made.exit_code, 0u) << made.err;
  std::wstring elsewhere = Folder(L"elsewhere");
  // java.exe runs without -classpath from a folder that has no Program.class, so the class must
  // not be found even though the application folder holds it.
  Result r =
      Run(Quoted(app_ + L"jre\\bin\\java.exe") + L" Program " + Quoted(cod_folder + L"\\App.cod"),
          elsewhere);
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_THAT(r.err, HasSubstr("ClassNotFoundException: Program"));
}

}  // namespace
