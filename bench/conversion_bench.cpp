// The time the conversion chain adds: a 5 MB JAR (Big.jar, made by the
// build beside this program) converted into a COD module
//   korvane   korvane's own conversion (TForm1::Button15Click) until the
//             compiler's output is in the status pane: cmd.exe, brox.exe and
//             the stand-in Java runtime, in an application folder of the
//             benchmark's own
//   direct    the stand-in runtime started directly with the command line
//             brox builds, its output in a file
// interleaved, each run writing the module anew.
// Usage: conversion_bench [runs]   (default 5; the median shows)
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Files.h"
#include "Unit1.h"
#include "bench_support.h"
#include "kwin/handle.h"
#include "kwin/text.h"

namespace {

using bench::Median;
using bench::Now;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "conversion_bench: %s\n", what.c_str());
  std::exit(1);
}

void Copy(const std::string& from, const std::string& to) {
  if (!CopyFileW(kwin::Widen(from).c_str(), kwin::Widen(to).c_str(), FALSE))
    Fail("cannot copy " + from);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Milliseconds for korvane's conversion; the module must be written.
double TimeKorvane(korvane::TForm1& form, const std::string& jar, const std::string& cod) {
  korvane::DeleteFileQuietly(cod);
  // Chosen as a user chooses it, which proposes the module name "Big".
  form.OpenDialog2.Show = [&jar](HWND, const std::string&) {
    return std::optional<std::string>(jar);
  };
  form.Button14Click();
  double begin = Now();
  form.Button15Click();
  double ms = (Now() - begin) * 1000;
  if (!korvane::FileExists(cod)) {
    std::string shown;
    for (const std::string& line : form.RichEdit1.Lines()) shown += line + "\n";
    Fail("korvane's conversion wrote no module:\n" + shown);
  }
  return ms;
}

// Milliseconds for the runtime started directly; the module must be written.
double TimeDirect(const std::string& commandLine, const std::string& output,
                  const std::string& cod) {
  korvane::DeleteFileQuietly(cod);
  double begin = Now();
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  kwin::Handle file(CreateFileW(kwin::Widen(output).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                &inheritable, CREATE_ALWAYS, 0, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = file.get();
  startup.hStdError = file.get();
  PROCESS_INFORMATION info{};
  std::wstring line = kwin::Widen(commandLine);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                      nullptr, &startup, &info)) {
    Fail("cannot start the runtime");
  }
  kwin::Handle process(info.hProcess);
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  double ms = (Now() - begin) * 1000;
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  if (code != 0 || !korvane::FileExists(cod)) Fail("the runtime wrote no module");
  return ms;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The window's USB watch uses COM, as korvane's own start sets it up.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
  wchar_t self[MAX_PATH];
  std::string own = kwin::Narrow({self, GetModuleFileNameW(nullptr, self, MAX_PATH)});
  own.resize(own.find_last_of('\\') + 1);
  std::string built = own + APP_FROM_BENCH;
  for (char& c : built) c = c == '/' ? '\\' : c;
  built += "\\";

  wchar_t temp[MAX_PATH];
  std::string root = kwin::Narrow({temp, GetTempPathW(MAX_PATH, temp)}) + "conversion bench " +
                     std::to_string(GetCurrentProcessId()) + "\\";
  std::string app = root + "app\\";
  std::string jars = root + "jars\\";
  for (const std::string& folder : {root, app, app + "api\\", jars})
    CreateDirectoryW(kwin::Widen(folder).c_str(), nullptr);
  for (const char* file : {"api\\brox.exe", "api\\brox.jar", "api\\net_qor_api.jar"})
    Copy(built + file, app + file);
  Copy(own + "Big.jar", jars + "Big.jar");
  Copy(own + "Big.jad", jars + "Big.jad");
  // brox finds the runtime on PATH, as on a user's machine.
  std::string javaFolder = built + "jre\\bin";
  wchar_t path[32768];
  DWORD length = GetEnvironmentVariableW(L"PATH", path, 32768);
  SetEnvironmentVariableW(L"PATH",
                          (kwin::Widen(javaFolder) + L";" + std::wstring(path, length)).c_str());

  std::string jar = jars + "Big.jar";
  std::string cod = jars + "Big.cod";
  std::string direct = Quoted(javaFolder + "\\java.exe") + " -Xmx256m -classpath " +
                       Quoted(app + "api\\brox.jar") + " net.qor.tools.compiler.Compiler " +
                       Quoted("import=" + app + "api\\net_qor_api.jar") + " " +
                       Quoted("codename=" + jars + "Big") + " -midlet " +
                       Quoted("jad=" + jars + "Big.jad") + " " + Quoted(jar);

  korvane::TForm1 form(app);
  form.Create();
  TimeKorvane(form, jar, cod);  // warm-up
  TimeDirect(direct, root + "direct.txt", cod);
  std::vector<double> chain;
  std::vector<double> plain;
  for (int i = 0; i < runs; ++i) {
    chain.push_back(TimeKorvane(form, jar, cod));
    plain.push_back(TimeDirect(direct, root + "direct.txt", cod));
  }
  double c = Median(chain);
  double d = Median(plain);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(kwin::Widen(jar).c_str(), GetFileExInfoStandard, &data);
  std::printf("JAR %lu bytes, %d runs\n", data.nFileSizeLow, runs);
  std::printf("%12s %11s %10s %7s\n", "korvane ms", "direct ms", "added ms", "ratio");
  std::printf("%12.1f %11.1f %10.1f %7.2f\n", c, d, c - d, c / d);

  std::wstring from = kwin::Widen(root.substr(0, root.size() - 1));
  from.push_back(L'\0');  // the list of names ends with an empty one
  SHFILEOPSTRUCTW remove{};
  remove.wFunc = FO_DELETE;
  remove.pFrom = from.c_str();
  remove.fFlags = FOF_NO_UI;
  SHFileOperationW(&remove);
  return 0;
}
