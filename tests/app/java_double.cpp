// A recording stand-in for the Java runtime, installed by the tests as
// <app>\jre\bin\java.exe. It appends to <app>\java.record one line per run:
//   <command line> | <current folder>
// Like a runtime whose class path is the current folder, it looks for
// <current folder>\<class>.class; when that is missing it says so on
// standard error and exits with 1. Otherwise it prints "<class> <argument>"
// and the bytes of the file named by JAVA_DOUBLE_OUTPUT (if set), the class
// Program1 copies the file named by JAVA_DOUBLE_TABLE (if set) to the call
// table beside the COD file, and it exits with the code in JAVA_DOUBLE_EXIT
// (default 0).
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring Env(const wchar_t* name) {
  wchar_t value[32768];
  DWORD n = GetEnvironmentVariableW(name, value, 32768);
  return n > 0 && n < 32768 ? std::wstring(value, n) : std::wstring();
}

std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// In the ANSI code page, as a real runtime prints.
void Print(HANDLE out, const std::wstring& text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void Append(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[32768];
  DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  std::wstring app(self, n);
  for (int i = 0; i < 3; ++i) app.resize(app.find_last_of(L'\\'));  // <app>\jre\bin\java.exe
  app += L'\\';
  wchar_t current[32768];
  GetCurrentDirectoryW(32768, current);
  Append(app + L"java.record", Utf8(GetCommandLineW()) + " | " + Utf8(current) + "\n");

  std::wstring className, argument;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"-classpath" || arg == L"-cp") {
      ++i;
    } else if (className.empty()) {
      className = arg;
    } else if (argument.empty()) {
      argument = arg;
    }
  }
  std::wstring folder = current;
  if (folder.back() != L'\\') folder += L'\\';
  if (GetFileAttributesW((folder + className + L".class").c_str()) == INVALID_FILE_ATTRIBUTES) {
    Print(GetStdHandle(STD_ERROR_HANDLE),
          L"Error: Could not find or load main class " + className + L"\r\n");
    return 1;
  }
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  Print(out, className + L" " + argument + L"\r\n");
  std::wstring output = Env(L"JAVA_DOUBLE_OUTPUT");
  if (!output.empty()) {
    HANDLE file = CreateFileW(output.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      DWORD written = 0;
      WriteFile(out, buffer, got, &written, nullptr);
    }
    CloseHandle(file);
  }
  std::wstring table = Env(L"JAVA_DOUBLE_TABLE");
  if (className == L"Program1" && !table.empty()) {
    size_t cut = argument.find_last_of(L"\\:");
    std::wstring name = cut == std::wstring::npos ? argument : argument.substr(cut + 1);
    std::wstring base = name.substr(0, name.rfind(L'.'));
    CopyFileW(table.c_str(), (argument.substr(0, cut + 1) + base + L".xml").c_str(), FALSE);
  }
  std::wstring code = Env(L"JAVA_DOUBLE_EXIT");
  return code.empty() ? 0 : std::wcstol(code.c_str(), nullptr, 10);
}
