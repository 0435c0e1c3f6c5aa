#pragma once
// What the recording doubles of the outside programs have in common: the
// environment that steers them, the record they append to, what they print.

#include <windows.h>

#include <cstdlib>
#include <string>

namespace doubles {

// The variable's value, or empty when it is not set.
inline std::wstring Env(const wchar_t* name) {
  wchar_t value[32768];
  DWORD n = GetEnvironmentVariableW(name, value, 32768);
  return n > 0 && n < 32768 ? std::wstring(value, n) : std::wstring();
}

// The text as bytes in the code page (CP_UTF8 for records, CP_ACP for what
// a program prints).
inline std::string Encode(const std::wstring& text, UINT codePage) {
  int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

inline void Write(HANDLE to, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(to, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

inline void Append(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  Write(file, bytes);
  CloseHandle(file);
}

// Writes the bytes of the file named by the variable, when it is set.
inline void PrintFileNamedBy(const wchar_t* variable, HANDLE to) {
  std::wstring path = Env(variable);
  if (path.empty()) return;
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    Write(to, std::string(buffer, got));
  CloseHandle(file);
}

// The number (an exit code, a pause) the variable asks for, 0 when it is not
// set.
inline int NumberFrom(const wchar_t* variable) {
  std::wstring code = Env(variable);
  return code.empty() ? 0 : static_cast<int>(std::wcstol(code.c_str(), nullptr, 10));
}

// The running program's folder, with its trailing backslash.
inline std::wstring OwnFolder() {
  wchar_t self[32768];
  DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  std::wstring folder(self, n);
  folder.resize(folder.find_last_of(L'\\') + 1);
  return folder;
}

}  // namespace doubles
