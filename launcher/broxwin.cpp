#include "broxwin.h"

#include <algorithm>
#include <vector>

#include "kwin/handle.h"
#include "kwin/start.h"
#include "kwin/text.h"

namespace brox {

namespace {

// The platform's reason for an error code, on one line.
std::string system_reason(DWORD error) {
  std::string reason = kwin::SystemErrorText(error);
  std::replace_if(
      reason.begin(), reason.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return reason;
}

}  // namespace

Run start_and_wait(const std::string& program, const Command& command) {
  std::wstring line = kwin::Widen(command_line(command));
  std::vector<wchar_t> writable(line.begin(), line.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  for (std::size_t attempt = 0;
       !CreateProcessW(kwin::Widen(program).c_str(), writable.data(), nullptr, nullptr, TRUE, 0,
                       nullptr, nullptr, &startup, &child);
       ++attempt) {
    DWORD error = GetLastError();
    if (!kwin::PauseBeforeRetry(error, attempt))
      return {-1, runtime_not_started(program, system_reason(error))};
  }
  kwin::Handle process(child.hProcess);
  kwin::Handle thread(child.hThread);
  return wait_for_exit(process.get(), program);
}

Run wait_for_exit(HANDLE process, const std::string& program) {
  if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0)
    return {-1, runtime_not_waited(program, system_reason(GetLastError()))};
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code))
    return {-1, exit_code_unknown(program, system_reason(GetLastError()))};
  return {static_cast<int>(code), {}};
}

}  // namespace brox
