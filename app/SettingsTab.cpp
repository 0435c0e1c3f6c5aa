// The settings file <app>ini\set.ini, read and written one key at a time and
// never cached, the settings tab's handlers and the folder browsers.

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "Files.h"
#include "Unit1.h"
#include "korvane/error.h"
#include "korvane/settings_file.h"
#include "korvane/text.h"
#include "kwin/text.h"

namespace korvane {

namespace {

// Longest value read, with its terminating zero.
constexpr DWORD kValueBuffer = 2048;

// While it lives, the thread's other visible top-level windows (the call
// viewer) are disabled; a modal dialog disables its owner itself.
class OtherWindowsDisabled {
 public:
  explicit OtherWindowsDisabled(HWND main) : main_(main) {
    EnumThreadWindows(GetCurrentThreadId(), Disable, reinterpret_cast<LPARAM>(this));
  }
  OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
  OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;
  ~OtherWindowsDisabled() {
    for (HWND window : disabled_) EnableWindow(window, TRUE);
  }

 private:
  static BOOL CALLBACK Disable(HWND window, LPARAM context) {
    auto* self = reinterpret_cast<OtherWindowsDisabled*>(context);
    if (window != self->main_ && IsWindowVisible(window) && IsWindowEnabled(window)) {
      EnableWindow(window, FALSE);
      self->disabled_.push_back(window);
    }
    return TRUE;
  }

  HWND main_;
  std::vector<HWND> disabled_;
};

// While it lives, the system shows no error box of its own for a drive that
// is not ready (an empty card reader); the folder browser just shows it empty.
class QuietDrives {
 public:
  QuietDrives() : previous_(GetErrorMode()) { SetErrorMode(previous_ | SEM_FAILCRITICALERRORS); }
  QuietDrives(const QuietDrives&) = delete;
  QuietDrives& operator=(const QuietDrives&) = delete;
  ~QuietDrives() { SetErrorMode(previous_); }

 private:
  UINT previous_;
};

// The folder the browser opens at, and how often it is asked for again.
struct StartSelection {
  const wchar_t* folder;
  int triesLeft;
};

constexpr UINT_PTR kSelectAgain = 1;

// Whether the browser's folder tree has a folder selected.
bool TreeHasSelection(HWND dialog) {
  HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
  return !tree || SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) != 0;
}

// Asks for the start folder again while the tree has no folder selected: a
// browser that fills its tree late (some Wine versions, on a busy system)
// drops the selection asked for when it opened. A folder the user selected
// is never replaced.
LRESULT CALLBACK SelectAgain(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                             UINT_PTR subclass, DWORD_PTR data) {
  auto* start = reinterpret_cast<StartSelection*>(data);
  if (message == WM_TIMER && wParam == kSelectAgain) {
    if (TreeHasSelection(dialog) || --start->triesLeft < 0) {
      KillTimer(dialog, kSelectAgain);
    } else {
      SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->folder));
    }
    return 0;
  }
  if (message == WM_NCDESTROY) {
    KillTimer(dialog, kSelectAgain);
    RemoveWindowSubclass(dialog, SelectAgain, subclass);
  }
  return DefSubclassProc(dialog, message, wParam, lParam);
}

int CALLBACK SelectStartFolder(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message != BFFM_INITIALIZED) return 0;
  auto* start = reinterpret_cast<StartSelection*>(data);
  // A folder that does not exist selects nothing.
  SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->folder));
  if (!TreeHasSelection(dialog) && SetWindowSubclass(dialog, SelectAgain, 0, data))
    SetTimer(dialog, kSelectAgain, 200, nullptr);
  return 0;
}

// What the user calls the setting of a key.
std::string SettingName(const std::string& key) {
  if (key == "p1") return "安装COD的文件夹";
  if (key == "p2") return "COD保存路径";
  if (key == "p3") return "截图保存路径";
  if (key == "gl") return "COD文件关联设置";
  if (key == "dq") return "隐藏系统模块设置";
  return "设置“" + key + "”";
}

// The key's value as the platform's profile functions read it from the
// file, `fallback` when the file lacks it; read into one character more than
// is read whole, so that a longer value shows.
std::wstring ProfileValue(const std::string& file, const std::string& section,
                          const std::string& key, const wchar_t* fallback) {
  std::wstring value(kValueBuffer + 1, L'\0');
  value.resize(GetPrivateProfileStringW(kwin::Widen(section).c_str(), kwin::Widen(key).c_str(),
                                        fallback, value.data(), kValueBuffer + 1,
                                        kwin::Widen(file).c_str()));
  return value;
}

// What the start and a save say of a value too long to be read whole.
std::string CutValueText(const std::string& key, const std::string& file) {
  const std::string limit = std::to_string(kSettingValueLimit);
  return SettingName(key) + "在设置文件" + file + "中长于 " + limit + " 个字符，只读到了前 " +
         limit + " 个";
}

// UTF-16 bytes, in either order, as UTF-8; nothing when they are not
// UTF-16 text (an odd count, a surrogate without its pair).
std::optional<std::string> FromUtf16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2) return std::nullopt;
  std::wstring wide(bytes.size() / 2, L'\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    auto first = static_cast<unsigned char>(bytes[2 * i]);
    auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    wide[i] = static_cast<wchar_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  if (!wide.empty() &&
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                          nullptr, 0, nullptr, nullptr) == 0)
    return std::nullopt;
  return kwin::Narrow(wide);
}

bool IsUtf8(std::string_view bytes) {
  return bytes.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                              static_cast<int>(bytes.size()), nullptr, 0) != 0;
}

}  // namespace

std::string TForm1::SettingsFile() const { return app_ + "ini\\set.ini"; }

std::string TForm1::SettingsText() const {
  if (!FileExists(SettingsFile())) return {};
  std::string bytes = ReadFileOrThrow(SettingsFile());
  std::optional<std::string> text;
  const char* encoding = "UTF-8";
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    if (IsUtf8(std::string_view(bytes).substr(3))) text = bytes.substr(3);
  } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    encoding = "UTF-16";
    text = FromUtf16(std::string_view(bytes).substr(2), bytes[0] == '\xFE');
  } else {
    text = kwin::FromCodePage(bytes, CP_ACP);
  }
  if (!text)
    throw Error("设置文件" + SettingsFile() + "开头标明是" + encoding +
                "编码，内容却不是，korvane 无法读写它，未保存：请把它另存为" + encoding +
                "或系统代码页的文本");
  return *text;
}

std::string TForm1::ReadSetting(const std::string& section, const std::string& key) const {
  std::wstring value = ProfileValue(SettingsFile(), section, key, L"0");
  if (value.size() > kSettingValueLimit) value.resize(kSettingValueLimit);
  return kwin::Narrow(value);
}

bool TForm1::SettingIsCut(const std::string& section, const std::string& key) const {
  return ProfileValue(SettingsFile(), section, key, L"").size() > kSettingValueLimit;
}

void TForm1::CheckSetting(const std::string& section, const std::string& key,
                          const std::string& value) const {
  SettingsText();
  std::string problem = SettingValueProblem(value);
  if (problem.empty() && !kwin::FitsCodePage(value, CP_ACP)) problem = "含有系统代码页以外的字符";
  if (!problem.empty())
    throw Error(SettingName(key) + "“" + FirstCharacters(value, 60) + "”" + problem + "，设置文件" +
                SettingsFile() + "无法原样保存，未保存");
  // The cut value as read, or as a field shows it stripped.
  if (std::string cut = ReadSetting(section, key);
      SettingIsCut(section, key) && (value == cut || value == Strip(cut)))
    throw Error(CutValueText(key, SettingsFile()) + "；为免把它截短写回，未保存。请改填" +
                SettingName(key) + "后再保存");
}

void TForm1::WriteSetting(const std::string& section, const std::string& key,
                          const std::string& value) const {
  CheckSetting(section, key, value);
  if (!WritePrivateProfileStringW(kwin::Widen(section).c_str(), kwin::Widen(key).c_str(),
                                  kwin::Widen(value).c_str(), kwin::Widen(SettingsFile()).c_str()))
    throw Error("Unable to write to " + SettingsFile());
  // A write can fail unseen (a full disk): only what the file now holds counts.
  std::optional<std::string> stored;
  if (FileExists(SettingsFile())) stored = IniValue(SettingsText(), section, key);
  if (stored != value) {
    // The platform's copy of the file holds the value the disk does not:
    // dropped, so that reads and the next write go by the file.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, kwin::Widen(SettingsFile()).c_str());
    throw Error(SettingName(key) + "没有完整写入设置文件" + SettingsFile() +
                "（磁盘可能已满），未保存");
  }
}

std::string TForm1::ReadPathSetting(const std::string& key) const {
  return ReadSetting("path", key);
}

void TForm1::WritePathSetting(const std::string& key, const std::string& value) const {
  WriteSetting("path", key, value);
}

void TForm1::ReadSettingsAtStart() {
  std::string associated = ReadSetting("guanlian", "gl");
  std::string hideSystemModules = ReadSetting("duqucod", "dq");
  std::string codFolder = ReadPathSetting("p2");
  std::string screenshotFolder = ReadPathSetting("p3");
  Edit7.SetText(codFolder);
  Edit8.SetText(screenshotFolder);
  CheckBox6.SetChecked(associated == "1");
  CheckBox7.SetChecked(hideSystemModules == "1");
  for (const char* key : {"p2", "p3"})
    if (SettingIsCut("path", key))
      RichEdit1.AppendLine(CutValueText(key, SettingsFile()) + "；它不会被截短写回");
}

void TForm1::Button20Click() {
  bool hide = CheckBox7.Checked();
  WriteSetting("duqucod", "dq", hide ? "1" : "0");
  RichEdit1.Clear();
  RichEdit1.AppendLine(std::string("已保存：读取时隐藏\"系统模块\" = ") + (hide ? "是" : "否"));
}

void TForm1::Button21Click() {
  // Only the screenshot folder loses one trailing backslash; C:\ becomes C:.
  std::string screenshotFolder = Strip(Edit8.Text());
  if (!screenshotFolder.empty() && screenshotFolder.back() == '\\') {
    screenshotFolder.pop_back();
    Edit8.SetText(screenshotFolder);
  }
  std::string codFolder = Strip(Edit7.Text());
  screenshotFolder = Strip(Edit8.Text());
  // Both are checked before either is written.
  CheckSetting("path", "p2", codFolder);
  CheckSetting("path", "p3", screenshotFolder);
  WritePathSetting("p2", codFolder);
  WritePathSetting("p3", screenshotFolder);
  auto shown = [](const std::string& value) { return value.empty() ? "（空）" : value; };
  RichEdit1.Clear();
  RichEdit1.AppendLines({"已保存：COD保存路径 = " + shown(codFolder),
                         "已保存：截图保存路径 = " + shown(screenshotFolder)});
}

void TForm1::Button22Click() {
  if (auto folder = BrowsePlainFolder("COD保存路径")) Edit7.SetText(*folder);
}

void TForm1::Button23Click() {
  if (auto folder = BrowsePlainFolder("BMP截图保存路径")) Edit8.SetText(*folder);
}

void TForm1::CheckOutputFolder(const std::string& folder, FolderUse use,
                               std::string_view what) const {
  const unsigned codePage = use == FolderUse::Entered ? CP_OEMCP : CP_ACP;
  korvane::CheckOutputFolder(folder, use, what, [codePage](std::string_view text) {
    return kwin::FitsCodePage(text, codePage);
  });
}

std::optional<std::string> TForm1::BrowseForFolder(const std::string& title) {
  OtherWindowsDisabled modal(Handle);
  return FolderBrowser(title, BrowseStartFolder);
}

std::optional<std::string> TForm1::BrowsePlainFolder(const std::string& title) {
  OtherWindowsDisabled modal(Handle);
  QuietDrives quiet;
  return FolderBrowser(title, {});
}

std::optional<std::string> TForm1::ShowFolderBrowser(HWND owner, const std::string& title,
                                                     const std::string& startFolder) {
  wchar_t displayName[MAX_PATH] = {};
  std::wstring wideTitle = kwin::Widen(title);
  std::wstring start = kwin::Widen(startFolder);
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.pszDisplayName = displayName;
  info.lpszTitle = wideTitle.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  // Asked for again for up to 10 s.
  StartSelection selection{start.c_str(), 50};
  if (!start.empty()) {
    info.lpfn = SelectStartFolder;
    info.lParam = reinterpret_cast<LPARAM>(&selection);
  }
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return std::nullopt;
  // A drive root keeps its backslash (C:\), any other folder has none. A
  // path beyond MAX_PATH, which the short question cannot hold, is asked for
  // by name.
  wchar_t shortPath[MAX_PATH] = {};
  if (SHGetPathFromIDListW(chosen, shortPath)) {
    CoTaskMemFree(chosen);
    return kwin::Narrow(shortPath);
  }
  PWSTR path = nullptr;
  HRESULT result = SHGetNameFromIDList(chosen, SIGDN_FILESYSPATH, &path);
  CoTaskMemFree(chosen);
  if (FAILED(result)) throw Error("无法取得所选文件夹的路径：" + kwin::SystemErrorText(result));
  std::string folder = kwin::Narrow(path);
  CoTaskMemFree(path);
  return folder;
}

}  // namespace korvane
