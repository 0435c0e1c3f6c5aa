// A small program for the runner's tests. Its arguments are steps, done in
// order:
//   out HEX      write the bytes to standard output
//   err HEX      write the bytes to standard error
//   lines N      write N numbered lines of 60 bytes (CR LF included)
//   cmdlen       write the length of its command line in characters
//   env NAME     write the variable's value (UTF-8) and a LF
//   cwd          write its current folder (UTF-8) and a LF
//   sleep MS     sleep
//   spawn ...    start itself with the remaining steps, sharing its handles,
//                and end without waiting for it
//   pad TEXT     nothing (makes the command line long)
//   hold NAME    create a mutex of that name and keep it until the end
//   inherited H  write "yes" when the handle value H (hex) is an event
//                that is set, as the test's inheritable one is, else "no"
//   exit CODE    end with that exit code (decimal or 0x hex)
// When PRINT_CHILD_MARK names a file, the program creates it before anything
// else of it runs: in a TLS callback, which the system's loader calls before
// the program's entry point and the C runtime.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>

namespace {

void Write(DWORD which, std::string_view bytes) {
  HANDLE h = GetStdHandle(which);
  while (!bytes.empty()) {
    DWORD n = 0;
    DWORD ask = bytes.size() < 4096 ? static_cast<DWORD>(bytes.size()) : 4096;
    if (!WriteFile(h, bytes.data(), ask, &n, nullptr)) ExitProcess(90);
    bytes.remove_prefix(n);
  }
}

std::string FromHex(const wchar_t* hex) {
  std::string bytes;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    wchar_t pair[3] = {hex[i], hex[i + 1], 0};
    bytes += static_cast<char>(std::wcstoul(pair, nullptr, 16));
  }
  return bytes;
}

std::string Utf8(std::wstring_view text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string Lines(unsigned long count) {
  std::string text;
  text.reserve(count * 60);
  char line[64];
  for (unsigned long i = 1; i <= count; ++i) {
    std::snprintf(line, sizeof line, "line %08lu %-44s\r\n", i, "of the runner's test output");
    text += line;
  }
  return text;
}

void Spawn(wchar_t** rest, int count) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\"";
  for (int i = 0; i < count; ++i) line += L" " + std::wstring(rest[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &info)) {
    ExitProcess(91);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

void NTAPI MarkStart(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_PROCESS_ATTACH) return;
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"PRINT_CHILD_MARK", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  HANDLE marker =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
}

// The C runtime's TLS directory calls what lies in the sections .CRT$XLA to
// .CRT$XLZ, in their order.
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK markStart = MarkStart;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    std::wstring_view step = argv[i];
    const wchar_t* value = i + 1 < argc ? argv[i + 1] : L"";
    if (step == L"out") {
      Write(STD_OUTPUT_HANDLE, FromHex(value));
      ++i;
    } else if (step == L"err") {
      Write(STD_ERROR_HANDLE, FromHex(value));
      ++i;
    } else if (step == L"lines") {
      Write(STD_OUTPUT_HANDLE, Lines(std::wcstoul(value, nullptr, 10)));
      ++i;
    } else if (step == L"cmdlen") {
      Write(STD_OUTPUT_HANDLE, std::to_string(std::wcslen(GetCommandLineW())));
    } else if (step == L"env") {
      wchar_t text[32768];
      DWORD n = GetEnvironmentVariableW(value, text, 32768);
      Write(STD_OUTPUT_HANDLE, Utf8({text, n < 32768 ? n : 0}) + "\n");
      ++i;
    } else if (step == L"cwd") {
      wchar_t text[32768];
      DWORD n = GetCurrentDirectoryW(32768, text);
      Write(STD_OUTPUT_HANDLE, Utf8({text, n < 32768 ? n : 0}) + "\n");
    } else if (step == L"sleep") {
      Sleep(std::wcstoul(value, nullptr, 10));
      ++i;
    } else if (step == L"spawn") {
      Spawn(argv + i + 1, argc - i - 1);
      return 0;
    } else if (step == L"pad") {
      ++i;
    } else if (step == L"hold") {
      CreateMutexW(nullptr, FALSE, value);
      ++i;
    } else if (step == L"inherited") {
      auto handle =
          reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::wcstoull(value, nullptr, 16)));
      Write(STD_OUTPUT_HANDLE, WaitForSingleObject(handle, 0) == WAIT_OBJECT_0 ? "yes" : "no");
      ++i;
    } else if (step == L"exit") {
      ExitProcess(std::wcstoul(value, nullptr, 0));
    } else {
      return 99;
    }
  }
  return 0;
}
