// What brox learns from the system about a runtime program and its end, on
// real files and processes.
#include "broxwin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kwin/handle.h"
#include "kwin/text.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Words = std::vector<std::string>;

// GetModuleFileNameW returns the number of characters it copied, so the string is exactly the test
// program's path, and the folder is everything before its last backslash; the test doubles are
// looked up there.
std::string own_folder() {
  wchar_t path[MAX_PATH];
  std::wstring own(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  return kwin::Narrow(own.substr(0, own.rfind(L'\\')));
}

std::string system_interpreter() {
  wchar_t folder[MAX_PATH];
  return kwin::Narrow(std::wstring(folder, GetSystemDirectoryW(folder, MAX_PATH))) + "\\cmd.exe";
}

// Yields an empty string both for a file that cannot be opened and for an empty one; the loop ends
// on a failed read or a zero-byte read at end of file, and callers treat empty as missing.
std::string read_file(const std::string& path) {
  kwin::Handle file(CreateFileW(kwin::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  std::string bytes;
  char buffer[1 << 16];
  DWORD n = 0;
  while (file && ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
    bytes.append(buffer, n);
  return bytes;
}

// CREATE_ALWAYS truncates an existing file, and a failed ASSERT returns only from this helper
// while still failing the test.
void write_file(const std::string& path, const std::string& bytes) {
  kwin::Handle file(
      CreateFileW(kwin::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file) << path;
  DWORD written = 0;
  ASSERT_TRUE(
      WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// Each test gets its own folder broxwin_<pid> under the temp path; CreateDirectoryW fails when
// that folder already exists, which fails SetUp.
class IdentifyProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    folder_ = kwin::Narrow(std::wstring(temp, GetTempPathW(MAX_PATH, temp))) + "broxwin_" +
              std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder_).c_str(), nullptr));
  }

  void TearDown() override {
    // Only files registered through put are deleted, and RemoveDirectoryW fails on a folder that
    // still holds anything else.
    for (const std::string& file : files_) DeleteFileW(kwin::Widen(file).c_str());
    RemoveDirectoryW(kwin::Widen(folder_).c_str());
  }

  std::string put(const std::string& name, const std::string& bytes) {
    std::string path = folder_ + "\\" + name;
    write_file(path, bytes);
    files_.push_back(path);
    return path;
  }

  std::string folder_;
  std::vector<std::string> files_;
};

// An empty copy_of means the file must not be taken for a copy of any known program.
struct IdentityCase {
  const char* what;
  std::string path;
  std::optional<Words> names;  // not looked at when unset
  std::string copy_of;
};

TEST_F(IdentifyProgram, TellsTheInterpreterByItsVersionOrItsContent) {
  const std::string interpreter = system_interpreter();
  const std::string bytes = read_file(interpreter);
  ASSERT_FALSE(bytes.empty()) << interpreter;
  // Flipping the lowest bit of the middle byte keeps the size, while grown gains 16 bytes at a
  // third; for a 300000-byte file that is byte 150000 and offset 100000.
  std::string altered = bytes;
  altered[altered.size() / 2] ^= 1;
  std::string grown = bytes;
  grown.insert(grown.size() / 3, "/c echo INJECTED");
  // The +1 keeps the trailing backslash, so file names are appended directly.
  const std::string system = interpreter.substr(0, interpreter.rfind('\\') + 1);
  const std::string wscript = system + "wscript.exe";
  const std::string cscript = system + "cscript.exe";
  const IdentityCase cases[] = {
      // Its own version resource differs between systems.
      {"the interpreter itself", interpreter, std::nullopt, interpreter},
      {"a copy under another name", put("shell.exe", bytes), std::nullopt, interpreter},
      {"of the same size, one bit apart", put("alike.exe", altered), std::nullopt, interpreter},
      {"with bytes put in", put("grown.exe", grown), std::nullopt, interpreter},
      {"half of it", put("half.exe", bytes.substr(0, bytes.size() / 2)), std::nullopt, ""},
      {"a copy of wscript", put("ws.exe", read_file(wscript)), std::nullopt, wscript},
      {"a copy of cscript", put("cs.exe", read_file(cscript)), std::nullopt, cscript},
      {"named so by its version resource", own_folder() + "\\" INTERPRETER_DOUBLE,
       Words{"Cmd.Exe.MUI", "cmd"}, ""},
      {"a program without version resource", own_folder() + "\\" JAVA_DOUBLE, Words{}, ""},
      {"a text file", put("text.exe", "not a program"), Words{}, ""},
      {"no such file", folder_ + "\\missing.exe", Words{}, ""},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.what);
    brox::ProgramIdentity identity = brox::identify_program(c.path);
    // Cases whose names are unset skip the version-name check and compare only copy_of.
    if (c.names) {
      EXPECT_THAT(identity.version_names, ElementsAreArray(*c.names));
    }
    EXPECT_EQ(identity.copy_of, c.copy_of);
  }
}

// The 32-bit system folder's interpreter is the system's too. Where the
// system has none (a Wine prefix of 64 bits only), a program stands for it
// while the test runs.
TEST_F(IdentifyProgram, TellsACopyOfThe32BitInterpreter) {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemWow64DirectoryW(folder, MAX_PATH);
  // GetSystemWow64DirectoryW returns 0 where there is no 32-bit system folder.
  if (n == 0) GTEST_SKIP() << "no 32-bit system folder";
  const std::string interpreter = kwin::Narrow(std::wstring(folder, n)) + "\\cmd.exe";
  std::string bytes = read_file(interpreter);
  bool stand_in = bytes.empty();
  if (stand_in) {
    // Produces 65536 bytes from bits 16 to 23 of a uint32_t sequence that wraps modulo 2^32, so
    // the bytes are identical on every run.
    for (std::uint32_t i = 0, x = 1; i < 1 << 16; ++i, x = x * 1103515245 + 12345)
      bytes += static_cast<char>(x >> 16);
    write_file(interpreter, bytes);
  }
  brox::ProgramIdentity identity = brox::identify_program(put("wow.exe", bytes));
  // The temporary cmd.exe is removed before the check, so it is gone whatever the result.
  if (stand_in) DeleteFileW(kwin::Widen(interpreter).c_str());
  EXPECT_EQ(identity.copy_of, interpreter);
}

// The stand-in runtime, started to end with exit code 3.
PROCESS_INFORMATION start_double() {
  std::wstring program = kwin::Widen(own_folder() + "\\" JAVA_DOUBLE);
  std::wstring line = L"\"" + program + L"\"";
  // A child created with a null environment copies the parent's at creation, so the variable is
  // set only around CreateProcessW and cleared right after.
  SetEnvironmentVariableW(L"BROX_DOUBLE_EXIT", L"3");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // EXPECT rather than ASSERT because the function returns a value; on failure child stays zeroed
  // and the ASSERT_TRUE(process) in the caller stops the case.
  EXPECT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &child))
      << GetLastError();
  SetEnvironmentVariableW(L"BROX_DOUBLE_EXIT", nullptr);
  return child;
}

struct WaitCase {
  const char* what;
  DWORD access;  // of the handle brox is given
  int result;
  std::string error;  // how the line starts; empty for none
};

TEST(WaitForExit, GivesTheExitCodeOrSaysWhyItCannot) {
  const std::string program = "C:\\jre\\bin\\java.exe";
  const WaitCase cases[] = {
      {"a handle that may wait and query", SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, 3, ""},
      {"a handle that may not query", SYNCHRONIZE, -1,
       "无法读取 Java 运行环境“C:\\jre\\bin\\java.exe”的退出代码："},
      {"a handle that may not wait", PROCESS_QUERY_LIMITED_INFORMATION, -1,
       "无法等待 Java 运行环境“C:\\jre\\bin\\java.exe”结束："},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    PROCESS_INFORMATION child = start_double();
    kwin::Handle process(child.hProcess);
    kwin::Handle thread(child.hThread);
    ASSERT_TRUE(process);
    HANDLE given = nullptr;
    // With options 0 the duplicate carries exactly c.access, so each case removes either the right
    // to wait or the right to query.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), process.get(), GetCurrentProcess(), &given,
                                c.access, FALSE, 0));
    kwin::Handle limited(given);
    brox::Run run = brox::wait_for_exit(limited.get(), program);
    EXPECT_EQ(run.result, c.result);
    if (c.error.empty()) {
      EXPECT_EQ(run.error, "");
    } else {
      // Besides the prefix naming the program, the message must carry the system's access-denied
      // text.
      EXPECT_THAT(run.error, StartsWith(c.error));
      EXPECT_THAT(run.error, HasSubstr(kwin::SystemErrorText(ERROR_ACCESS_DENIED)))
          << "the system's reason";
    }
    // Waiting on the full handle, up to 60 s, ensures the double has ended before its handles
    // close and the next case starts another.
    EXPECT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
  }
}

}  // namespace
