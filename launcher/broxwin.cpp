#include "broxwin.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "kwin/handle.h"
#include "kwin/start.h"
#include "kwin/text.h"

namespace brox {

namespace {

// The platform's reason for an error code about the program, on one line,
// with the program's path where the reason names it.
std::string system_reason(DWORD error, const std::string& program) {
  std::string reason = kwin::SystemErrorText(error, {program});
  std::replace_if(
      reason.begin(), reason.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return reason;
}

// The original file name and internal name of every language the version
// resource holds. The language-neutral resource is read, the file's own,
// not one of a language folder beside it.
std::vector<std::string> version_names(const std::wstring& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeExW(FILE_VER_GET_NEUTRAL, path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoExW(FILE_VER_GET_NEUTRAL, path.c_str(), 0, size, block.data())) return {};
  struct Translation {
    WORD language;
    WORD code_page;
  };
  Translation* translations = nullptr;
  UINT bytes = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translations), &bytes)) {
    return {};
  }
  std::vector<std::string> names;
  for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
    for (const wchar_t* key : {L"OriginalFilename", L"InternalName"}) {
      wchar_t query[64];
      std::swprintf(query, std::size(query), L"\\StringFileInfo\\%04x%04x\\%ls",
                    translations[i].language, translations[i].code_page, key);
      wchar_t* value = nullptr;
      UINT length = 0;
      if (VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &length) &&
          length > 0) {
        names.push_back(kwin::Narrow(std::wstring(value, wcsnlen(value, length))));
      }
    }
  }
  return names;
}

kwin::Handle open_for_reading(const std::wstring& path) {
  return kwin::Handle(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// Whether the two files hold the same bytes; false when either cannot be
// read.
bool same_content(const std::wstring& a, const std::wstring& b) {
  kwin::Handle first = open_for_reading(a);
  kwin::Handle second = open_for_reading(b);
  LARGE_INTEGER first_size{};
  LARGE_INTEGER second_size{};
  if (!first || !second || !GetFileSizeEx(first.get(), &first_size) ||
      !GetFileSizeEx(second.get(), &second_size) || first_size.QuadPart != second_size.QuadPart) {
    return false;
  }
  std::vector<char> first_bytes(1 << 16);
  std::vector<char> second_bytes(first_bytes.size());
  for (LONGLONG left = first_size.QuadPart; left > 0;) {
    DWORD want = static_cast<DWORD>(std::min<LONGLONG>(left, first_bytes.size()));
    DWORD got_first = 0;
    DWORD got_second = 0;
    if (!ReadFile(first.get(), first_bytes.data(), want, &got_first, nullptr) ||
        !ReadFile(second.get(), second_bytes.data(), want, &got_second, nullptr) ||
        got_first != want || got_second != want ||
        !std::equal(first_bytes.begin(), first_bytes.begin() + want, second_bytes.begin())) {
      return false;
    }
    left -= want;
  }
  return true;
}

// The system's command interpreters: the 64-bit one and, where there is
// one, the 32-bit one.
std::vector<std::wstring> system_interpreters() {
  std::vector<std::wstring> interpreters;
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n > 0 && n < MAX_PATH) interpreters.push_back(std::wstring(folder, n) + L"\\cmd.exe");
  n = GetSystemWow64DirectoryW(folder, MAX_PATH);
  if (n > 0 && n < MAX_PATH) interpreters.push_back(std::wstring(folder, n) + L"\\cmd.exe");
  return interpreters;
}

}  // namespace

ProgramIdentity identify_program(const std::string& path) {
  std::wstring wide = kwin::Widen(path);
  ProgramIdentity identity;
  identity.version_names = version_names(wide);
  for (const std::wstring& interpreter : system_interpreters()) {
    if (same_content(wide, interpreter)) {
      identity.copy_of = kwin::Narrow(interpreter);
      break;
    }
  }
  return identity;
}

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
      return {-1, runtime_not_started(program, system_reason(error, program))};
  }
  kwin::Handle process(child.hProcess);
  kwin::Handle thread(child.hThread);
  return wait_for_exit(process.get(), program);
}

Run wait_for_exit(HANDLE process, const std::string& program) {
  if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0)
    return {-1, runtime_not_waited(program, system_reason(GetLastError(), program))};
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code))
    return {-1, exit_code_unknown(program, system_reason(GetLastError(), program))};
  return {static_cast<int>(code), {}};
}

}  // namespace brox
