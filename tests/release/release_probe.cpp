// What the release test asks of an installed korvane, from outside it as a
// user would: its window, the Explorer verb through the settings tab with the
// machine-wide classes refused, closing it, and the registry before and after
// the uninstaller.
//   release_probe window FOLDER      wait for the main window of FOLDER\korvane.exe
//   release_probe verb FOLDER on|off tick or clear CheckBox6, press 确定, check
//   release_probe close FOLDER       close the main window, wait for the program's end
//   release_probe installed FOLDER   the uninstall entry of the user
//   release_probe removed            no uninstall entry, no verb, no .cod of korvane's
// Prints what it finds; ends with 0 when all is as expected, else 1.

#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane";
const wchar_t kClasses[] = L"Software\\Classes\\";
const wchar_t kVerbKey[] = L"codfiles\\shell\\传送到HX(&S)";

bool failed = false;

// Prints the line in UTF-8.
void Print(const std::wstring& line) {
  std::wstring text = line + L"\n";
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n,
                      nullptr, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void Check(bool ok, const std::wstring& what) {
  if (!ok) failed = true;
  Print((ok ? L"ok: " : L"FAILED: ") + what);
}

std::wstring Lower(std::wstring text) {
  CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::optional<std::wstring> ReadString(HKEY root, const std::wstring& path, const wchar_t* name) {
  wchar_t data[2048] = {};
  DWORD size = sizeof data - sizeof(wchar_t);
  if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(data);
}

bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The visible main window of FOLDER\korvane.exe, or none.
HWND FindMainWindow(const std::wstring& folder) {
  struct Search {
    std::wstring image;
    HWND found;
  } search{Lower(folder + L"\\korvane.exe"), nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (std::wstring(name) != L"TForm1" || !IsWindowVisible(window)) return TRUE;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!process) return TRUE;
        wchar_t image[MAX_PATH * 2] = {};
        DWORD size = MAX_PATH * 2;
        BOOL ok = QueryFullProcessImageNameW(process, 0, image, &size);
        CloseHandle(process);
        if (ok && Lower(image) == s->image) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForMainWindow(const std::wstring& folder) {
  for (int i = 0; i < 240; ++i) {
    if (HWND window = FindMainWindow(folder)) return window;
    Sleep(250);
  }
  return nullptr;
}

// The child of any depth below top whose text is text, below parent when
// parent is given.
HWND FindControl(HWND top, const wchar_t* text, HWND parent = nullptr) {
  struct Search {
    const wchar_t* text;
    HWND parent, found;
  } search{text, parent, nullptr};
  EnumChildWindows(
      top,
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t caption[256] = {};
        GetWindowTextW(window, caption, 256);
        if (std::wstring(caption) != s->text || (s->parent && GetParent(window) != s->parent))
          return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// korvane's command for the verb: the program path quoted when it holds a
// blank.
std::wstring VerbCommand(const std::wstring& folder) {
  std::wstring program = folder + L"\\zemblor.exe";
  if (program.find(L' ') != std::wstring::npos) program = L"\"" + program + L"\"";
  return program + L" -u load \"%1\"";
}

bool SetSecurity(HKEY key, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  bool ok = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return ok;
}

int Verb(const std::wstring& folder, bool on) {
  HWND window = FindMainWindow(folder);
  Check(window != nullptr, L"korvane's window");
  if (!window) return 1;
  HWND box = FindControl(window, L"COD文件关联快速传送到HX");
  HWND button = box ? FindControl(window, L"确定", GetParent(box)) : nullptr;
  Check(box && button, L"CheckBox6 and Button19");
  if (!button) return 1;

  // The machine-wide .cod refuses writing, as it does for an ordinary user
  // (Wine refuses only keys that exist, so it is made when missing).
  std::wstring machineCod = std::wstring(kClasses) + L".cod";
  HKEY cod = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, machineCod.c_str(), 0, nullptr, 0,
                      KEY_READ | WRITE_DAC | DELETE, nullptr, &cod,
                      &disposition) != ERROR_SUCCESS) {
    Check(false, L"machine-wide .cod");
    return 1;
  }
  Check(SetSecurity(cod, L"D:P(A;;KRWDSD;;;WD)"), L"machine-wide .cod refuses writing");
  std::optional<std::wstring> machineBefore = ReadString(HKEY_LOCAL_MACHINE, machineCod, nullptr);

  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  DWORD_PTR result = 0;
  bool pressed = SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 20000, &result) != 0;
  Check(pressed, L"确定 pressed");
  // A refused write would show an error box, a window of korvane's own.
  Sleep(500);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  struct Box {
    DWORD pid;
    bool found;
  } errorBox{pid, false};
  EnumWindows(
      [](HWND w, LPARAM param) -> BOOL {
        auto* b = reinterpret_cast<Box*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        if (owner == b->pid && IsWindowVisible(w) && std::wstring(name) == L"#32770")
          b->found = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&errorBox));
  Check(!errorBox.found, L"no error box");

  std::wstring user = kClasses;
  Check(ReadString(HKEY_CURRENT_USER, user + L".cod", nullptr) == L"codfiles",
        L"the user's .cod names codfiles");
  std::optional<std::wstring> command =
      ReadString(HKEY_CURRENT_USER, user + kVerbKey + L"\\command", nullptr);
  if (on)
    Check(command == VerbCommand(folder), L"the user's verb starts " + VerbCommand(folder));
  else
    Check(!KeyExists(HKEY_CURRENT_USER, user + kVerbKey), L"the user's verb is removed");
  Check(!KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + kVerbKey), L"no machine-wide verb");
  Check(ReadString(HKEY_LOCAL_MACHINE, machineCod, nullptr) == machineBefore,
        L"the machine-wide .cod is unchanged");

  SetSecurity(cod, L"D:(A;;KA;;;WD)");
  RegCloseKey(cod);
  if (disposition == REG_CREATED_NEW_KEY) RegDeleteKeyW(HKEY_LOCAL_MACHINE, machineCod.c_str());
  return failed ? 1 : 0;
}

int Close(const std::wstring& folder) {
  HWND window = FindMainWindow(folder);
  Check(window != nullptr, L"korvane's window");
  if (!window) return 1;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  PostMessageW(window, WM_CLOSE, 0, 0);
  bool ended = process && WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
  if (process) CloseHandle(process);
  Check(ended, L"korvane ended");
  return failed ? 1 : 0;
}

int Installed(const std::wstring& folder) {
  Check(ReadString(HKEY_CURRENT_USER, kUninstallKey, L"DisplayName") == L"Korvane",
        L"uninstall entry of the user: DisplayName Korvane");
  Check(ReadString(HKEY_CURRENT_USER, kUninstallKey, L"InstallLocation") == folder,
        L"InstallLocation " + folder);
  Check(ReadString(HKEY_CURRENT_USER, kUninstallKey, L"QuietUninstallString") ==
            L"\"" + folder + L"\\uninstall.exe\" /S",
        L"QuietUninstallString");
  Check(!KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey), L"no machine-wide uninstall entry");
  return failed ? 1 : 0;
}

int Removed() {
  std::wstring user = kClasses;
  Check(!KeyExists(HKEY_CURRENT_USER, kUninstallKey), L"no uninstall entry");
  Check(!KeyExists(HKEY_CURRENT_USER, user + L"codfiles"), L"no codfiles of the user's");
  Check(!KeyExists(HKEY_CURRENT_USER, user + L".cod"), L"no .cod of the user's");
  return failed ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == L"window") {
    HWND window = WaitForMainWindow(args[1]);
    wchar_t title[256] = {};
    if (window) GetWindowTextW(window, title, 256);
    Check(window != nullptr, L"korvane's window \"" + std::wstring(title) + L"\"");
    return failed ? 1 : 0;
  }
  if (args.size() == 3 && args[0] == L"verb") return Verb(args[1], args[2] == L"on");
  if (args.size() == 2 && args[0] == L"close") return Close(args[1]);
  if (args.size() == 2 && args[0] == L"installed") return Installed(args[1]);
  if (args.size() == 1 && args[0] == L"removed") return Removed();
  Print(L"usage: release_probe window|verb|close|installed|removed ...");
  return 2;
}
