// brox: starts the platform's compiler, or one of its dump tools, in a Java
// runtime and ends with the tool's exit code.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "broxcore.h"
#include "broxwin.h"
#include "korvane/catalogue.h"
#include "kwin/handle.h"
#include "kwin/language.h"
#include "kwin/text.h"

namespace {

// The tool reads its response file in the ANSI code page; a text that code
// page cannot hold has no ANSI form.
std::optional<std::string> to_ansi(const std::string& text) {
  if (!kwin::FitsCodePage(text, CP_ACP)) return std::nullopt;
  return kwin::ToCodePage(text, CP_ACP);
}

class WindowsHost final : public brox::Host {
 public:
  bool file_exists(const std::string& path) const override {
    DWORD attributes = GetFileAttributesW(kwin::Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool folder_exists(const std::string& path) const override {
    DWORD attributes = GetFileAttributesW(kwin::Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::optional<std::string> get_env(const std::string& name) const override {
    std::wstring wide_name = kwin::Widen(name);
    std::wstring value(64, L'\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                        static_cast<DWORD>(value.size()));
      if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      if (n < value.size()) {
        value.resize(n);
        return kwin::Narrow(value);
      }
      value.resize(n);
    }
  }

  void unset_env(const std::string& name) override {
    SetEnvironmentVariableW(kwin::Widen(name).c_str(), nullptr);
  }

  std::string current_folder() const override {
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(n, L'\0');
    n = GetCurrentDirectoryW(n, folder.data());
    folder.resize(n);
    return kwin::Narrow(folder);
  }

  brox::ProgramIdentity identify(const std::string& path) const override {
    return brox::identify_program(path);
  }
};

brox::Creation write_new_file(const std::string& name, const std::string& bytes) {
  std::wstring wide_name = kwin::Widen(name);
  kwin::NewFile made = kwin::CreateNewFile(wide_name);
  if (!made.file) {
    return made.error == ERROR_FILE_EXISTS || made.error == ERROR_ALREADY_EXISTS
               ? brox::Creation::exists
               : brox::Creation::failed;
  }
  DWORD written = 0;
  bool ok = WriteFile(made.file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                      nullptr) &&
            written == bytes.size();
  ok = made.file.Close() && ok;
  if (ok) return brox::Creation::created;
  DeleteFileW(wide_name.c_str());
  return brox::Creation::failed;
}

brox::Run run_tool(const brox::Host& host, brox::Command command, bool debugger) {
  // The runtime is known, and may be started, before anything is written.
  std::string program = brox::resolve_program(host, command.argv.front());
  if (program.empty()) return {-1, brox::runtime_not_found(host, command.argv.front(), debugger)};
  if (std::string refused = brox::runtime_refused(host, program, debugger); !refused.empty())
    return {-1, refused};
  std::string response;
  if (brox::needs_response_file(command, debugger)) {
    if (std::string error = brox::response_file_error(command); !error.empty()) return {-1, error};
    if (std::optional<std::string> bytes = to_ansi(brox::response_file_text(command))) {
      response = brox::create_response_file(
          host, [&](const std::string& name) { return write_new_file(name, *bytes); });
      if (!response.empty()) command = brox::use_response_file(command, response);
    }
  }
  brox::Run run = brox::start_and_wait(program, command);
  if (!response.empty()) DeleteFileW(kwin::Widen(response).c_str());
  return run;
}

// One line on standard output or error: UTF-16 on a console, else in the
// ANSI code page, which the callers read the launcher's output in.
void print_line(DWORD stream, const std::string& text) {
  HANDLE handle = GetStdHandle(stream);
  std::string line = text + "\r\n";
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(handle, &mode)) {
    std::wstring wide = kwin::Widen(line);
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::string bytes = kwin::ToCodePage(line, CP_ACP);
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // What brox says is in the language its output is shown in.
  korvane::SetLanguage(kwin::ConsoleLanguage(GetStdHandle(STD_OUTPUT_HANDLE)));
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(kwin::Narrow(argv[i]));
  WindowsHost host;
  brox::PlanResult plan = brox::make_plan(host, args);
  if (!plan.error.empty()) {
    print_line(STD_OUTPUT_HANDLE, plan.error);
    return 1;
  }
  brox::Command command = brox::build_command(host, plan.plan, args);
  brox::Run run = run_tool(host, std::move(command), plan.plan.tool.debugger);
  if (!run.error.empty()) print_line(STD_ERROR_HANDLE, run.error);
  return brox::exit_code(run.result);
}
