// A recording stand-in for the compiler launcher. It appends to
// <its folder>\brox.record, per run, its command line on one line and then
// each argument on a line of its own after a tab, then prints the text of
// BROX_DOUBLE_OUT (if set) on standard output and that of BROX_DOUBLE_ERR
// (if set) on standard error, each followed by CR LF, and exits with the
// code in BROX_DOUBLE_EXIT (default 0).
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

std::string Ansi(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

void Write(DWORD stream, const std::wstring& text) {
  if (text.empty()) return;
  std::string bytes = Ansi(text) + "\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t self[32768];
  DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  std::wstring folder(self, n);
  folder.resize(folder.find_last_of(L'\\') + 1);
  std::string record = Utf8(GetCommandLineW()) + "\n";
  for (int i = 1; i < argc; ++i) record += "\t" + Utf8(argv[i]) + "\n";
  HANDLE file = CreateFileW((folder + L"brox.record").c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);

  Write(STD_OUTPUT_HANDLE, Env(L"BROX_DOUBLE_OUT"));
  Write(STD_ERROR_HANDLE, Env(L"BROX_DOUBLE_ERR"));
  std::wstring code = Env(L"BROX_DOUBLE_EXIT");
  return code.empty() ? 0 : std::wcstol(code.c_str(), nullptr, 10);
}
