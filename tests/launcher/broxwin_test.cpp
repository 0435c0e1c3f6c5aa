// What brox learns from the system about the runtime's end, on real
// processes.
#include "broxwin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "kwin/handle.h"
#include "kwin/text.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string own_folder() {
  wchar_t path[MAX_PATH];
  std::wstring own(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
  return kwin::Narrow(own.substr(0, own.rfind(L'\\')));
}

// The stand-in runtime, started to end with exit code 3.
PROCESS_INFORMATION start_double() {
  std::wstring program = kwin::Widen(own_folder() + "\\" JAVA_DOUBLE);
  std::wstring line = L"\"" + program + L"\"";
  SetEnvironmentVariableW(L"BROX_DOUBLE_EXIT", L"3");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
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
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), process.get(), GetCurrentProcess(), &given,
                                c.access, FALSE, 0));
    kwin::Handle limited(given);
    brox::Run run = brox::wait_for_exit(limited.get(), program);
    EXPECT_EQ(run.result, c.result);
    if (c.error.empty()) {
      EXPECT_EQ(run.error, "");
    } else {
      EXPECT_THAT(run.error, StartsWith(c.error));
      EXPECT_THAT(run.error, HasSubstr(kwin::SystemErrorText(ERROR_ACCESS_DENIED)))
          << "the system's reason";
    }
    EXPECT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
  }
}

}  // namespace
