#include "broxwin.h"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>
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

// The file's bytes; nothing when it cannot be read or holds more than a
// program of the system's would.
std::optional<std::string> read_program(const std::wstring& path) {
  constexpr LONGLONG most = 16 << 20;
  kwin::Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > most) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  for (std::size_t at = 0; at < bytes.size(); at += got) {
    if (!ReadFile(file.get(), bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &got,
                  nullptr) ||
        got == 0)
      return std::nullopt;
  }
  return bytes;
}

// The system's command interpreters and script hosts that are there: those
// of the system folder and, where there is one, of the 32-bit system folder.
std::vector<std::wstring> system_interpreters() {
  std::vector<std::wstring> interpreters;
  for (auto folder_of : {GetSystemDirectoryW, GetSystemWow64DirectoryW}) {
    wchar_t folder[MAX_PATH];
    UINT n = folder_of(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) continue;
    for (const wchar_t* name : {L"cmd.exe", L"wscript.exe", L"cscript.exe", L"mshta.exe",
                                L"WindowsPowerShell\\v1.0\\powershell.exe"}) {
      std::wstring path = std::wstring(folder, n) + L"\\" + name;
      if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) interpreters.push_back(path);
    }
  }
  return interpreters;
}

}  // namespace

ProgramIdentity identify_program(const std::string& path) {
  std::wstring wide = kwin::Widen(path);
  ProgramIdentity identity;
  identity.version_names = version_names(wide);
  std::optional<std::string> bytes = read_program(wide);
  if (!bytes) return identity;
  // The one it is a whole copy of, else the first it is an altered copy of:
  // the system's script hosts may be much alike.
  for (const std::wstring& interpreter : system_interpreters()) {
    std::optional<std::string> original = read_program(interpreter);
    if (!original) continue;
    if (*original == *bytes) {
      identity.copy_of = kwin::Narrow(interpreter);
      break;
    }
    if (identity.copy_of.empty() && altered_copy(*bytes, *original))
      identity.copy_of = kwin::Narrow(interpreter);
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
