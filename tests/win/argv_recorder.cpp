// A program for the command-line tests: writes the arguments it received,
// as the platform splits its command line, to the file named by the
// environment variable ARGV_RECORD (UTF-8; the count on the first line, then
// each argument ended by NUL). The program's own name is left out. With
// ARGV_RECORD_ANSI set it reads its command line as a program that reads it
// in the ANSI code page does (GetCommandLineA).
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain() {
  wchar_t record[32768];
  DWORD length = GetEnvironmentVariableW(L"ARGV_RECORD", record, 32768);
  if (length == 0 || length >= 32768) return 2;
  std::wstring line = GetCommandLineW();
  if (GetEnvironmentVariableW(L"ARGV_RECORD_ANSI", nullptr, 0) > 0) {
    const char* ansi = GetCommandLineA();
    int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    line.assign(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, line.data(), n);
  }
  int count = 0;
  wchar_t** args = CommandLineToArgvW(line.c_str(), &count);
  if (!args) return 3;
  std::string text = std::to_string(count - 1) + "\n";
  for (int i = 1; i < count; ++i) {
    text += Utf8(args[i]);
    text += '\0';
  }
  LocalFree(args);
  HANDLE file = CreateFileW(record, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
