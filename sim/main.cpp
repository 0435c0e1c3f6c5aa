// zemblor simulator: stands in for the handheld loader tool and acts on a
// simulated handheld whose state is kept in a folder.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "device.h"
#include "operations.h"
#include "win_host.h"

namespace {

using zsim::Narrow;

// How long a command waits for the state folder's lock before giving up: 60000 ms, one minute.
constexpr DWORD kLockTimeoutMs = 60000;

// The first call, with no buffer, returns the size the value needs including its terminating null,
// or 0 when the variable is unset. The second call returns the length without the null, which the
// resize trims off. An unset variable and an empty one both give an empty string.
std::wstring Environment(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return value;
}

// When the path does not fit, GetModuleFileNameW truncates it and returns the buffer size, so the
// buffer doubles until the length returned is smaller. The result keeps its trailing separator, so
// names can be appended directly.
std::wstring ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Without ZEMBLOR_SIM_STATE, the state lives in "handheld" beside the program. A value counts as
// absolute when it starts with a slash or has a colon second, as in "D:". So "state\" becomes the
// program folder plus "state".
std::wstring StateFolder() {
  std::wstring folder = Environment(L"ZEMBLOR_SIM_STATE");
  if (folder.empty()) return ProgramFolder() + L"handheld";
  // korvane's scripts change the current folder; a relative state folder is
  // taken from the program's folder so that every command finds the same one.
  bool absolute =
      folder[0] == L'\\' || folder[0] == L'/' || (folder.size() > 1 && folder[1] == L':');
  if (!absolute) folder = ProgramFolder() + folder;
  while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

// The handheld counts as disconnected when the variable holds anything but "0", or when anything
// named "disconnected" exists in the state folder. This is checked before the folder is created or
// locked.
bool Disconnected(const std::wstring& folder) {
  std::wstring flag = Environment(L"ZEMBLOR_SIM_DISCONNECTED");
  if (!flag.empty() && flag != L"0") return true;
  return GetFileAttributesW((folder + L"\\disconnected").c_str()) != INVALID_FILE_ATTRIBUTES;
}

int Fail(const std::string& text) {
  zsim::PrintLines({text});
  return zsim::kExitFailed;
}

// The order matters: the disconnect check, creating the folder, taking the lock, reading the
// state, running the command, storing the state, printing. The lock object lives until the
// function returns, so reading, changing and writing the state all happen while it exists.
int RunCommand(const zsim::Command& command) {
  std::wstring folder = StateFolder();
  if (Disconnected(folder)) {
    zsim::PrintLines(
        {"No handheld connected (zemblor simulator: the simulated handheld is "
         "disconnected)."});
    return zsim::kExitDisconnected;
  }
  std::string shown_folder = Narrow(folder);
  if (DWORD error = zsim::CreateFolders(folder)) {
    return Fail("Cannot use the state folder " + shown_folder + ": " + zsim::SystemMessage(error));
  }
  DWORD error = 0;
  zsim::StateLock lock(folder, kLockTimeoutMs, &error);
  if (error != 0) {
    return Fail("The simulated handheld is busy or its lock cannot be taken (" +
                zsim::SystemMessage(error) + ")");
  }

  zsim::WindowsHost host;
  std::wstring state_path = folder + L"\\state.dat";
  zsim::Device device;
  bool seeded = false;
  std::vector<std::uint8_t> bytes;
  std::string why;
  // UINT64_MAX puts no size limit on reading the state file.
  switch (host.ReadFile(Narrow(state_path), UINT64_MAX, &bytes, &why)) {
    case zsim::FileStatus::kOk:
      if (!zsim::ParseDevice(bytes, &device, &why)) {
        return Fail("The state of the simulated handheld in " + shown_folder + " is damaged (" +
                    why + "); delete the folder to start afresh.");
      }
      break;
    // Without a state file, a fresh device is seeded from the computer's clock. Setting seeded
    // makes it be stored even when the command changes nothing.
    case zsim::FileStatus::kNotFound:
      device = zsim::SeedDevice(host.LocalNow());
      seeded = true;
      break;
    default:
      return Fail("Cannot read the state of the simulated handheld in " + shown_folder + " (" +
                  why + ")");
  }

  zsim::Outcome outcome = zsim::Run(command, device, host);
  if (command.verb == zsim::Verb::kDeviceInfo)
    outcome.lines.push_back("Simulator state:   " + shown_folder + " (delete it to start afresh)");
  // Output is printed only after the state is stored. If storing fails, only the failure line
  // appears and the exit code is kExitFailed.
  if (outcome.changed || seeded) {
    if (DWORD code = zsim::ReplaceFile(state_path, zsim::SerializeDevice(device))) {
      return Fail("The simulated handheld was left unchanged: its state cannot be stored (" +
                  zsim::SystemMessage(code) + ")");
    }
  }
  zsim::PrintLines(outcome.lines);
  return outcome.exit_code;
}

}  // namespace

// The arguments are split here from the raw command line, which also tells
// which of them stood in quotes.
int wmain(int, wchar_t**) {
  // The wchar_t** arguments are ignored in favour of the raw command line.
  std::vector<zsim::Word> args = zsim::SplitArguments(Narrow(GetCommandLineW()));
  std::string error;
  std::optional<zsim::Command> command = zsim::ParseCommand(args, &error);
  std::vector<std::string> usage = zsim::UsageLines();
  if (!command) {
    // A parse error puts the error and a blank line above the usage text.
    usage.insert(usage.begin(), {"zemblor: " + error, ""});
    zsim::PrintLines(usage);
    return zsim::kExitUsage;
  }
  // Help returns before RunCommand, so it needs neither the state folder nor its lock.
  if (command->verb == zsim::Verb::kHelp) {
    zsim::PrintLines(usage);
    return 0;
  }
  return RunCommand(*command);
}
