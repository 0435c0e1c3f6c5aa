// What the release test asks of an installed korvane, from outside it as a
// user would: its window, the module round trip, the conversion and the
// reports through its buttons, dialogs and grid, the Explorer verb through
// the settings tab with the machine-wide classes refused, closing it, and the
// registry before and after the uninstaller.
//   release_probe window FOLDER      wait for the main window of FOLDER\korvane.exe
//   release_probe roundtrip FOLDER   read, save two modules, delete one, install it
//                                    back, the event log, a screenshot, convert
//                                    samples\Hello.jar, its signatures;
//                                    prints "step NAME: N ms" from click to result
//   release_probe shot FOLDER        a screenshot into the folder of the settings
//   release_probe user FOLDER        a new user's round trip in the installer's
//                                    default folders: read, save two modules, delete
//                                    one, install it back from the folder 安装COD
//                                    first opens on, both reports on a saved module,
//                                    and what the viewer says it needs;
//                                    prints "step NAME: N ms" from click to result
//   release_probe unplugged FOLDER   with the handheld unplugged: delete and the
//                                    event log show the failure, no completion
//   release_probe association        give .cod an association of its own
//   release_probe verb FOLDER on|off tick or clear CheckBox6, press 确定, check; the
//                                    association of .cod stays as it was
//   release_probe englishverb FOLDER the verb as korvane writes it in English, in
//                                    the user's classes
//   release_probe close FOLDER       close the main window, wait for the program's end
//   release_probe uninstaller yes|no go through the interactive uninstaller, answering
//                                    its question about the user's data
//   release_probe foreign no|yes     Next in the interactive installer started into a
//                                    folder of the user's; No to its question and
//                                    Cancel, or Yes and through the installation
//   release_probe setup [NOTE FOLDER] the interactive installer's folder page (saying
//                                    NOTE and offering FOLDER), Next, each component's
//                                    description shown whole, Cancel
//   release_probe installed FOLDER   the uninstall entry of the user
//   release_probe removed            no uninstall entry, no verb of korvane's, the
//                                    association of .cod as it was
// korvane speaks Chinese or English, as the user's language or its settings
// choose: the probe knows its texts from the catalogue and finds each in
// either language.
// Prints what it finds; ends with 0 when all is as expected, else 1.

#include <windows.h>
#include <commctrl.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane/catalogue.h"
#include "korvane/text.h"
#include "kwin/text.h"
#include "window_text.h"

namespace {

using korvane::Language;
using korvane::TextId;

constexpr Language kLanguages[] = {Language::Chinese, Language::English};

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvane";
const wchar_t kClasses[] = L"Software\\Classes\\";
const wchar_t kShellKey[] = L"SystemFileAssociations\\.cod\\shell\\";
// The association .cod has before korvane is installed: another program's.
const wchar_t kFileType[] = L"KorvaneTest.Viewer";
const wchar_t kOpenCommand[] = L"notepad.exe \"%1\"";

bool failed = false;

// The text korvane shows in one of its languages, with the placeholders
// filled.
std::wstring TextIn(Language language, TextId id, const std::vector<std::wstring>& args = {}) {
  std::vector<std::string> filled;
  for (const std::wstring& arg : args) filled.push_back(kwin::Narrow(arg));
  return kwin::Widen(korvane::FillPlaceholders(korvane::TextOf(id, language), filled));
}

// The text in each language.
std::vector<std::wstring> Texts(TextId id, const std::vector<std::wstring>& args = {}) {
  std::vector<std::wstring> texts;
  for (Language language : kLanguages) texts.push_back(TextIn(language, id, args));
  return texts;
}

bool OneOf(const std::wstring& text, const std::vector<std::wstring>& texts) {
  for (const std::wstring& one : texts)
    if (text == one) return true;
  return false;
}

// The verb key of the Explorer verb korvane writes in the language.
std::wstring VerbKey(Language language) {
  return kShellKey + TextIn(language, TextId::ExplorerVerb);
}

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

// The child of any depth below top whose text is one of the texts, below
// parent when parent is given.
HWND FindControl(HWND top, const std::vector<std::wstring>& texts, HWND parent = nullptr) {
  struct Search {
    const std::vector<std::wstring>& texts;
    HWND parent, found;
  } search{texts, parent, nullptr};
  EnumChildWindows(
      top,
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t caption[256] = {};
        GetWindowTextW(window, caption, 256);
        if (!OneOf(caption, s->texts) || (s->parent && GetParent(window) != s->parent)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// ---- driving the window as a user does ----

DWORD ProcessOf(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid;
}

// The first window below top, of any depth, of the class.
HWND FindByClass(HWND top, const wchar_t* className) {
  struct Search {
    const wchar_t* name;
    HWND found;
  } search{className, nullptr};
  EnumChildWindows(
      top,
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (Lower(name) != Lower(s->name) || !IsWindowVisible(window)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool Contains(const std::wstring& text, const std::wstring& part) {
  return text.find(part) != std::wstring::npos;
}

bool ContainsOne(const std::wstring& text, const std::vector<std::wstring>& parts) {
  for (const std::wstring& part : parts)
    if (Contains(text, part)) return true;
  return false;
}

// Polls every 100 ms until the condition holds or the seconds are over.
template <class Condition>
bool WaitUntil(Condition condition, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (condition()) return true;
    Sleep(100);
  }
  return condition();
}

// A dialog box of the process that shows, or none.
HWND FindDialog(DWORD pid) {
  struct Search {
    DWORD pid;
    HWND found;
  } search{pid, nullptr};
  EnumWindows(
      [](HWND w, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        if (ProcessOf(w) != s->pid || !IsWindowVisible(w) || std::wstring(name) != L"#32770")
          return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForDialog(DWORD pid) {
  HWND dialog = nullptr;
  WaitUntil([&] { return (dialog = FindDialog(pid)) != nullptr; }, 30);
  return dialog;
}

// Memory in korvane's process for the grid's messages, which take pointers.
class Remote {
 public:
  explicit Remote(DWORD pid)
      : process_(
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid)) {
    if (process_)
      base_ = static_cast<BYTE*>(
          VirtualAllocEx(process_, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~Remote() {
    if (base_) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;
  bool Ready() const { return base_ != nullptr; }
  BYTE* At(std::size_t offset) const { return base_ + offset; }
  void Put(std::size_t offset, const void* data, std::size_t size) const {
    WriteProcessMemory(process_, base_ + offset, data, size, nullptr);
  }
  void Get(std::size_t offset, void* data, std::size_t size) const {
    ReadProcessMemory(process_, base_ + offset, data, size, nullptr);
  }

  static constexpr std::size_t kSize = 8192;

 private:
  HANDLE process_;
  BYTE* base_ = nullptr;
};

// The module grid of the first tab, read and clicked from outside.
class Grid {
 public:
  Grid(HWND grid, DWORD pid) : grid_(grid), remote_(pid) {}
  bool Ready() const { return grid_ && remote_.Ready(); }

  int Rows() const { return static_cast<int>(SendMessageW(grid_, WM_USER + 4, 0, 0)); }

  std::wstring Cell(int col, int row) const {
    struct Cell {
      int col, row;
    } cell{col, row};
    struct GridText {
      Cell cell;
      wchar_t* buffer;
      int size;
    } text{cell, reinterpret_cast<wchar_t*>(remote_.At(sizeof(GridText))), 1024};
    remote_.Put(0, &text, sizeof text);
    SendMessageW(grid_, WM_USER + 15, 0, reinterpret_cast<LPARAM>(remote_.At(0)));
    wchar_t buffer[1024] = {};
    remote_.Get(sizeof(GridText), buffer, sizeof buffer - sizeof(wchar_t));
    return buffer;
  }

  // The state of the cell's check box: 1 checked, 0 not, -1 none.
  int CheckBox(int col, int row) const {
    int cell[2] = {col, row};
    remote_.Put(0, cell, sizeof cell);
    return static_cast<int>(
        SendMessageW(grid_, WM_USER + 18, reinterpret_cast<WPARAM>(remote_.At(0)), 0));
  }

  // The text of the cell without the blanks around it.
  std::wstring Name(int row) const {
    std::wstring text = Cell(1, row);
    std::size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
  }

  // The row whose column-1 text is the name, or 0.
  int RowOf(const std::wstring& name) const {
    for (int row = 1; row < Rows(); ++row)
      if (Name(row) == name) return row;
    return 0;
  }

  // A left click of the mouse on the middle of the cell.
  bool Click(int col, int row) const {
    int cell[2] = {col, row};
    remote_.Put(0, cell, sizeof cell);
    if (!SendMessageW(grid_, WM_USER + 20, reinterpret_cast<WPARAM>(remote_.At(0)),
                      reinterpret_cast<LPARAM>(remote_.At(sizeof cell))))
      return false;
    RECT rect{};
    remote_.Get(sizeof cell, &rect, sizeof rect);
    POINT point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    ClientToScreen(grid_, &point);
    SetForegroundWindow(GetAncestor(grid_, GA_ROOT));
    SetCursorPos(point.x, point.y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
    return true;
  }

  // Clicks the check box of the named row until it shows the state. A click
  // that comes while the window is still taking the foreground back from a
  // dialog can be lost: it is given three times.
  bool Check(const std::wstring& name, bool state) const {
    int row = RowOf(name);
    if (!row) return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (CheckBox(0, row) == static_cast<int>(state)) return true;
      if (!Click(0, row)) return false;
      if (WaitUntil([&] { return CheckBox(0, row) == static_cast<int>(state); }, 5)) return true;
    }
    return false;
  }

 private:
  HWND grid_;
  Remote remote_;
};

// Whether the pane's text holds the failure line of a command korvane ran.
bool ShowsFailure(const std::wstring& pane) {
  for (Language language : kLanguages) {
    std::wstring line = TextIn(language, TextId::LineFailedWithCode);
    if (Contains(pane, line.substr(0, line.find(L"{1}")))) return true;
  }
  return false;
}

// A step of the round trip, timed from the click to its result.
class Step {
 public:
  explicit Step(std::wstring name) : name_(std::move(name)) { start_ = GetTickCount64(); }
  // Prints "step NAME: N ms".
  void Done() const {
    Print(L"step " + name_ + L": " + std::to_wstring(GetTickCount64() - start_) + L" ms");
  }

 private:
  std::wstring name_;
  ULONGLONG start_;
};

// The window of korvane and what the round trip uses of it.
struct Korvane {
  HWND window = nullptr;
  DWORD pid = 0;
  std::wstring folder;

  // The control of that caption, inside the group box of that caption when
  // one is given.
  HWND Button(TextId caption, std::optional<TextId> group = std::nullopt) const {
    if (!group) return FindControl(window, Texts(caption));
    RECT box{};
    GetWindowRect(FindControl(window, Texts(*group)), &box);
    struct Search {
      std::vector<std::wstring> captions;
      RECT box;
      HWND found;
    } search{Texts(caption), box, nullptr};
    EnumChildWindows(
        window,
        [](HWND control, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          RECT rect{};
          GetWindowRect(control, &rect);
          POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
          if (!OneOf(window_text::Of(control), s->captions) || !PtInRect(&s->box, middle))
            return TRUE;
          s->found = control;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  // The status pane: looked up each time, as clearing a long output puts a
  // fresh control in the old one's place.
  HWND PaneWindow() const { return FindByClass(window, L"RICHEDIT50W"); }
  std::wstring Pane() const { return window_text::Of(PaneWindow()); }

  // Presses the button and waits until the pane shows one of the lines, or
  // the seconds are over; prints the time from the click to the result.
  bool Press(HWND button, const std::wstring& step, const std::vector<std::wstring>& lines,
             int seconds = 120) {
    // The handler clears the pane first; cleared now, the line cannot be
    // one of an earlier press.
    SendMessageW(PaneWindow(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    Step timed(step);
    PostMessageW(button, BM_CLICK, 0, 0);
    // Judged by the text that ended the wait: a handler may go on and fill
    // the pane anew (the install reads the module list after it).
    bool shown = false;
    WaitUntil(
        [&] {
          std::wstring pane = Pane();
          shown = ContainsOne(pane, lines);
          return shown || ShowsFailure(pane);
        },
        seconds);
    timed.Done();
    return shown;
  }

  // Presses the button, waits for its dialog box and confirms it with OK.
  bool PressAndConfirm(HWND button) const {
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND dialog = WaitForDialog(pid);
    return dialog && Confirm(dialog);
  }

  // Presses the button, waits until the folder browser it opens has
  // selected the folder of that name and confirms it with OK. The browser
  // selects the folder korvane asks for only once it shows, which can take
  // a while on a busy system.
  bool ChooseSelectedFolder(HWND button, const std::wstring& name) const {
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND dialog = WaitForDialog(pid);
    if (!dialog) return false;
    HWND tree = FindByClass(dialog, L"SysTreeView32");
    Remote remote(pid);
    if (!tree || !remote.Ready()) return false;
    auto selected = [&] {
      auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
      if (!item) return std::wstring();
      TVITEMW query{};
      query.mask = TVIF_TEXT;
      query.hItem = item;
      query.pszText = reinterpret_cast<wchar_t*>(remote.At(sizeof query));
      query.cchTextMax = 512;
      remote.Put(0, &query, sizeof query);
      if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.At(0))))
        return std::wstring();
      wchar_t text[512] = {};
      remote.Get(sizeof query, text, sizeof text - sizeof(wchar_t));
      return std::wstring(text);
    };
    bool shown = WaitUntil([&] { return selected() == name; }, 30);
    return Confirm(dialog) && shown;
  }

  // Confirms the dialog box with OK; whether it closed.
  static bool Confirm(HWND dialog) {
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    return WaitUntil([&] { return !IsWindow(dialog); }, 10);
  }

  // Chooses the file in the file dialog the button opens, as typed into its
  // name box.
  bool ChooseFile(HWND button, const std::wstring& file) const {
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND dialog = WaitForDialog(pid);
    if (!dialog) return false;
    HWND name = GetDlgItem(dialog, 0x47c);  // the name box of the platform's dialog
    if (!name) name = GetDlgItem(dialog, 0x480);
    if (!name) return false;
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    return WaitUntil([&] { return !IsWindow(dialog); }, 10);
  }
};

std::optional<Korvane> Attach(const std::wstring& folder) {
  Korvane k;
  k.folder = folder;
  k.window = FindMainWindow(folder);
  Check(k.window != nullptr, L"korvane's window");
  if (!k.window) return std::nullopt;
  k.pid = ProcessOf(k.window);
  Check(k.PaneWindow() != nullptr, L"the status pane");
  if (!k.PaneWindow()) return std::nullopt;
  return k;
}

bool FileThere(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The settings value, as korvane reads it.
std::wstring Setting(const std::wstring& folder, const wchar_t* section, const wchar_t* key) {
  wchar_t value[2048] = {};
  GetPrivateProfileStringW(section, key, L"", value, 2048, (folder + L"\\ini\\set.ini").c_str());
  return value;
}

// The user's module names of the listing in the grid: those that are no
// system modules.
std::vector<std::wstring> Applications(const Grid& grid) {
  std::vector<std::wstring> names;
  for (int row = 1; row < grid.Rows(); ++row) {
    std::wstring name = grid.Name(row);
    if (!name.empty() && name.rfind(L"net_qor_", 0) != 0 && name.rfind(L"dynamic_", 0) != 0)
      names.push_back(name);
  }
  return names;
}

// The path of a bitmap file in the folder, or nothing.
std::wstring FirstBitmap(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + L"\\*.bmp").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return {};
  FindClose(search);
  return folder + L"\\" + entry.cFileName;
}

// Takes a screenshot into the folder of a fresh install, which korvane
// makes on first use, and checks that it is saved and shown.
void Screenshot(const Korvane& k, const std::wstring& shots) {
  Check(!FileThere(shots), L"the screenshot folder is made on first use: " + shots);
  std::wstring picture;
  Step screenshot(L"screenshot");
  PostMessageW(k.Button(TextId::ButtonScreenshot), BM_CLICK, 0, 0);
  auto shown = [&] {
    return FindControl(k.window, Texts(TextId::LabelScreenshotPlace, {picture}));
  };
  WaitUntil(
      [&] {
        picture = FirstBitmap(shots);
        return !picture.empty() && shown();
      },
      60);
  screenshot.Done();
  Check(!picture.empty() && shown(), L"the screenshot saved and shown: " + picture);
}

// A screenshot right after a fresh install, into the folder its settings
// name, as read in the system's code page.
int Shot(const std::wstring& folder) {
  std::optional<Korvane> found = Attach(folder);
  if (!found) return 1;
  Screenshot(*found, Setting(folder, L"path", L"p3"));
  return failed ? 1 : 0;
}

int RoundTrip(const std::wstring& folder) {
  std::optional<Korvane> found = Attach(folder);
  if (!found) return 1;
  Korvane& k = *found;
  Grid grid(FindByClass(k.window, L"KorvaneGrid"), k.pid);
  Check(grid.Ready(), L"the module grid");
  if (!grid.Ready()) return 1;
  HWND read = k.Button(TextId::ButtonReadModules);
  const std::vector<std::wstring> listed = {L"bytes free of"};

  // A fresh install saves into the user's Documents; korvane makes the folder.
  std::wstring saves = Setting(folder, L"path", L"p2");
  Check(saves.size() > 3 && Contains(saves, L"\\Korvane\\COD"),
        L"the save folder of a fresh install: " + saves);
  Check(!FileThere(saves), L"the save folder is made on first use");

  // System modules hidden, the user's modules are all in view.
  HWND hide = k.Button(TextId::CheckHideSystemModules);
  if (hide && SendMessageW(hide, BM_GETCHECK, 0, 0) != BST_CHECKED)
    SendMessageW(hide, BM_CLICK, 0, 0);
  Check(hide && SendMessageW(hide, BM_GETCHECK, 0, 0) == BST_CHECKED, L"system modules hidden");
  Check(k.Press(read, L"read the module list", listed), L"the module list read");
  Check(WaitUntil([&] { return grid.Rows() > 2; }, 10), L"the grid lists the modules");
  std::vector<std::wstring> apps = Applications(grid);
  Check(apps.size() >= 2, L"two modules of the user's listed");
  if (apps.size() < 2) return 1;
  const std::wstring a = apps[0], b = apps[1];

  Check(grid.Check(a, true) && grid.Check(b, true), L"checked " + a + L" and " + b);
  Check(k.Press(k.Button(TextId::ButtonSaveSelected), L"save two modules",
                Texts(TextId::LineSaveDone)),
        L"saved");
  Check(!ShowsFailure(k.Pane()), L"no failure line after the save");
  Check(FileThere(saves + L"\\" + a + L".cod") && FileThere(saves + L"\\" + b + L".cod"),
        L"both modules in " + saves);

  Check(grid.Check(b, false), L"only " + a + L" checked");
  SendMessageW(k.PaneWindow(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  Step deletion(L"delete a module (OK in its question included)");
  Check(k.PressAndConfirm(k.Button(TextId::ButtonDeleteSelected)),
        L"the deletion confirmed with OK");
  const std::vector<std::wstring> deleted = Texts(TextId::LineDeleteDone);
  WaitUntil([&] { return ContainsOne(k.Pane(), deleted) || ShowsFailure(k.Pane()); }, 120);
  deletion.Done();
  Check(ContainsOne(k.Pane(), deleted), L"deleted");
  Check(!ShowsFailure(k.Pane()), L"no failure line after the deletion");
  k.Press(read, L"read again", listed);
  Check(WaitUntil([&] { return grid.RowOf(b) != 0; }, 10) && grid.RowOf(a) == 0,
        a + L" is gone from the handheld");

  // The folder browser opens at the last install folder, here the one the
  // user would have browsed to; it selects it only once it shows.
  WritePrivateProfileStringW(L"path", L"p1", saves.c_str(), (folder + L"\\ini\\set.ini").c_str());
  Check(k.ChooseSelectedFolder(k.Button(TextId::ButtonChooseInstallFolder),
                               saves.substr(saves.rfind(L'\\') + 1)),
        L"the install folder chosen");
  Check(WaitUntil([&] { return grid.RowOf(a) != 0; }, 10),
        L"the modules of " + Setting(folder, L"path", L"p1") + L" listed: " + grid.Name(1));
  Check(grid.Check(a, true), L"checked " + a);
  Check(k.Press(k.Button(TextId::ButtonInstallSelected), L"install a module",
                Texts(TextId::LineInstallDone)),
        L"installed");
  Check(!ShowsFailure(k.Pane()), L"no failure line after the install");
  k.Press(read, L"read after the install", listed);
  Check(WaitUntil([&] { return grid.RowOf(a) != 0; }, 10), a + L" is back on the handheld");

  Check(k.Press(k.Button(TextId::ButtonSaveEventLog, TextId::GroupEventLog), L"save the event log",
                Texts(TextId::LineSaveDone)),
        L"the event log saved");
  Check(!ShowsFailure(k.Pane()) && FileThere(folder + L"\\devicelog.txt"),
        L"devicelog.txt, no failure line");

  // The screenshot folder's name comes from the settings in code page 936.
  std::wstring shots = Setting(folder, L"path", L"p3");
  Check(Contains(shots, L"\\Korvane\\截图"), L"the screenshot folder of a fresh install");
  Screenshot(k, shots);

  std::wstring jar = folder + L"\\samples\\Hello.jar";
  std::wstring cod = folder + L"\\samples\\Hello.cod";
  Check(k.ChooseFile(k.Button(TextId::ButtonChooseJar), jar), L"Hello.jar chosen");
  HWND convert = k.Button(TextId::ButtonMakeCod);
  SendMessageW(k.PaneWindow(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  Step conversion(L"convert Hello.jar");
  PostMessageW(convert, BM_CLICK, 0, 0);
  // The conversion's output shows once the compiler has ended.
  WaitUntil(
      [&] { return (FileThere(cod) && Contains(k.Pane(), L"Hello")) || ShowsFailure(k.Pane()); },
      120);
  conversion.Done();
  bool made = FileThere(cod);
  Check(made, L"Hello.cod made beside Hello.jar");
  Check(!ShowsFailure(k.Pane()), L"no failure line after the conversion: " + k.Pane());

  Check(k.ChooseFile(k.Button(TextId::ButtonChooseCod), cod), L"Hello.cod chosen");
  Check(k.Press(k.Button(TextId::ButtonShowSignatures), L"signature report", {L"ignature"}),
        L"the signature report shows");
  Check(!ShowsFailure(k.Pane()), L"no failure line in the signature report");
  return failed ? 1 : 0;
}

// The message box of the process that shows, its text, and OK pressed.
std::wstring AnswerMessageBox(DWORD pid) {
  HWND box = WaitForDialog(pid);
  if (!box) return {};
  std::wstring text = window_text::Of(GetDlgItem(box, 0xFFFF));
  Korvane::Confirm(box);
  return text;
}

// A new user's round trip with the folders the installer chose, whatever
// they are: the settings' save folder (its long form or its short one), the
// folder 安装COD opens on before any choice (the save folder), and both
// reports on a module saved there.
int UserRoundTrip(const std::wstring& folder) {
  std::optional<Korvane> found = Attach(folder);
  if (!found) return 1;
  Korvane& k = *found;
  Grid grid(FindByClass(k.window, L"KorvaneGrid"), k.pid);
  Check(grid.Ready(), L"the module grid");
  if (!grid.Ready()) return 1;
  HWND read = k.Button(TextId::ButtonReadModules);
  std::wstring saves = Setting(folder, L"path", L"p2");
  Check(saves.size() > 3 && !FileThere(saves), L"the save folder, made on first use: " + saves);

  HWND hide = k.Button(TextId::CheckHideSystemModules);
  if (hide && SendMessageW(hide, BM_GETCHECK, 0, 0) != BST_CHECKED)
    SendMessageW(hide, BM_CLICK, 0, 0);
  Check(k.Press(read, L"read the module list", {L"bytes free of"}), L"the module list read");
  Check(WaitUntil([&] { return grid.Rows() > 2; }, 10), L"the grid lists the modules");
  std::vector<std::wstring> apps = Applications(grid);
  Check(apps.size() >= 2, L"two modules of the user's listed");
  if (apps.size() < 2) return 1;
  const std::wstring a = apps[0], b = apps[1];

  Check(grid.Check(a, true) && grid.Check(b, true), L"checked " + a + L" and " + b);
  Check(k.Press(k.Button(TextId::ButtonSaveSelected), L"save two modules",
                Texts(TextId::LineSaveDone)) &&
            !ShowsFailure(k.Pane()),
        L"saved: " + k.Pane());
  Check(FileThere(saves + L"\\" + a + L".cod") && FileThere(saves + L"\\" + b + L".cod"),
        L"both modules in " + saves);

  Check(grid.Check(b, false), L"only " + a + L" checked");
  SendMessageW(k.PaneWindow(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  Step deletion(L"delete a module (OK in its question included)");
  Check(k.PressAndConfirm(k.Button(TextId::ButtonDeleteSelected)),
        L"the deletion confirmed with OK");
  // Judged by the text that ended the wait, read once.
  std::wstring deleted;
  WaitUntil(
      [&] {
        deleted = k.Pane();
        return ContainsOne(deleted, Texts(TextId::LineDeleteDone)) || ShowsFailure(deleted);
      },
      120);
  deletion.Done();
  Check(ContainsOne(deleted, Texts(TextId::LineDeleteDone)) && !ShowsFailure(deleted),
        L"deleted: " + deleted);
  k.Press(read, L"read again", {L"bytes free of"});
  Check(WaitUntil([&] { return grid.RowOf(b) != 0; }, 10) && grid.RowOf(a) == 0,
        a + L" is gone from the handheld");

  // Before any choice, the folder browser opens on the save folder.
  Check(k.ChooseSelectedFolder(k.Button(TextId::ButtonChooseInstallFolder),
                               saves.substr(saves.rfind(L'\\') + 1)),
        L"安装COD opened on the save folder, chosen");
  Check(WaitUntil([&] { return grid.RowOf(a) != 0; }, 10), L"the saved modules listed");
  Check(grid.Check(a, true), L"checked " + a);
  Check(k.Press(k.Button(TextId::ButtonInstallSelected), L"install a module",
                Texts(TextId::LineInstallDone)) &&
            !ShowsFailure(k.Pane()),
        L"installed: " + k.Pane());
  Check(WaitUntil([&] { return grid.RowOf(a) != 0 && grid.RowOf(b) != 0; }, 10),
        a + L" is back on the handheld");

  Check(k.ChooseFile(k.Button(TextId::ButtonChooseCod), saves + L"\\" + b + L".cod"),
        b + L".cod chosen");
  Check(k.Press(k.Button(TextId::ButtonShowSignatures), L"signature report", {L"ignature"}) &&
            !ShowsFailure(k.Pane()),
        L"the signature report: " + k.Pane());
  SendMessageW(k.PaneWindow(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  Step calls(L"API report");
  PostMessageW(k.Button(TextId::ButtonShowApiCalls), BM_CLICK, 0, 0);
  HWND viewer = nullptr;
  WaitUntil(
      [&] {
        viewer = FindWindowW(L"TForm2", nullptr);
        return (viewer && IsWindowVisible(viewer)) || ShowsFailure(k.Pane());
      },
      120);
  calls.Done();
  Check(viewer && !ShowsFailure(k.Pane()), L"the API report and its viewer: " + k.Pane());
  if (!viewer) return 1;
  // No spreadsheet program answers in a new user's prefix: the viewer says
  // what it needs and what to do.
  HWND show = FindControl(viewer, Texts(TextId::ViewerButtonShow));
  PostMessageW(show, BM_CLICK, 0, 0);
  std::wstring said = AnswerMessageBox(k.pid);
  bool named = false;
  for (Language language : kLanguages) {
    // The button named as it reads, without the mark of its access key.
    std::wstring button =
        kwin::Widen(korvane::WithoutAccessKey(korvane::TextOf(TextId::ViewerButtonShow, language)));
    std::wstring words = TextIn(language, TextId::ErrorViewerNeedsSpreadsheet, {L"\1", button});
    named = named || said.starts_with(words.substr(0, words.find(L'\1')));
  }
  Check(named && Contains(said, L"excel.application"), L"the viewer names what it needs: " + said);
  PostMessageW(viewer, WM_CLOSE, 0, 0);
  return failed ? 1 : 0;
}

// With the handheld unplugged: deleting a module and saving the event log
// show the tool's words and the failure line, and no completion line.
int Unplugged(const std::wstring& folder) {
  std::optional<Korvane> found = Attach(folder);
  if (!found) return 1;
  Korvane& k = *found;
  Grid grid(FindByClass(k.window, L"KorvaneGrid"), k.pid);
  std::vector<std::wstring> apps = Applications(grid);
  Check(!apps.empty() && grid.Check(apps[0], true), L"a listed module checked");
  if (apps.empty()) return 1;
  SendMessageW(k.PaneWindow(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  Check(k.PressAndConfirm(k.Button(TextId::ButtonDeleteSelected)),
        L"the deletion confirmed with OK");
  Check(WaitUntil([&] { return ShowsFailure(k.Pane()); }, 120), L"delete: the failure line");
  Sleep(1000);
  std::wstring pane = k.Pane();
  Check(Contains(pane, L"No handheld connected"), L"delete: the tool's words");
  Check(!ContainsOne(pane, Texts(TextId::LineDeleteDone)), L"delete: no completion line");

  // Only the failure line ends the wait.
  k.Press(k.Button(TextId::ButtonSaveEventLog, TextId::GroupEventLog), L"event log, unplugged", {});
  Sleep(1000);
  pane = k.Pane();
  Check(ShowsFailure(pane), L"event log: the failure line");
  Check(Contains(pane, L"No handheld connected"), L"event log: the tool's words");
  Check(!ContainsOne(pane, Texts(TextId::LineSaveDone)), L"event log: no completion line");
  return failed ? 1 : 0;
}

// korvane's command for the verb: the program path quoted when it holds a
// blank.
std::wstring VerbCommand(const std::wstring& folder) {
  std::wstring program = folder + L"\\zemblor.exe";
  if (program.find(L' ') != std::wstring::npos) program = L"\"" + program + L"\"";
  return program + L" -u load \"%1\"";
}

bool WriteString(HKEY root, const std::wstring& path, const std::wstring& data) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok =
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

// .cod opens in another program, as the user set it up.
int Associate() {
  std::wstring user = kClasses;
  Check(WriteString(HKEY_CURRENT_USER, user + L".cod", kFileType) &&
            WriteString(HKEY_CURRENT_USER, user + kFileType + L"\\shell\\open\\command",
                        kOpenCommand),
        L".cod opens in " + std::wstring(kFileType));
  return failed ? 1 : 0;
}

bool AssociationIntact() {
  std::wstring user = kClasses;
  return ReadString(HKEY_CURRENT_USER, user + L".cod", nullptr) == kFileType &&
         ReadString(HKEY_CURRENT_USER, user + kFileType + L"\\shell\\open\\command", nullptr) ==
             kOpenCommand;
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
  // The verb korvane writes is named in the language it speaks.
  HWND box = nullptr;
  Language spoken = Language::Chinese;
  for (Language language : kLanguages) {
    if (box) break;
    box = FindControl(window, {TextIn(language, TextId::CheckExplorerVerb)});
    spoken = language;
  }
  HWND button =
      box ? FindControl(window, Texts(TextId::ButtonApplyExplorerVerb), GetParent(box)) : nullptr;
  Check(box && button, L"CheckBox6 and Button19");
  if (!button) return 1;

  // The machine-wide verb keys refuse writing, as they do for an ordinary
  // user (Wine refuses only keys that exist, so it is made when missing).
  std::wstring machineCod = std::wstring(kClasses) + L"SystemFileAssociations";
  HKEY cod = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, machineCod.c_str(), 0, nullptr, 0,
                      KEY_READ | WRITE_DAC | DELETE, nullptr, &cod,
                      &disposition) != ERROR_SUCCESS) {
    Check(false, L"machine-wide .cod");
    return 1;
  }
  Check(SetSecurity(cod, L"D:P(A;;KRWDSD;;;WD)"),
        L"machine-wide SystemFileAssociations refuses writing");
  std::optional<std::wstring> machineBefore = ReadString(HKEY_LOCAL_MACHINE, machineCod, nullptr);

  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  DWORD_PTR result = 0;
  bool pressed = SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 20000, &result) != 0;
  Check(pressed, L"Button19 pressed");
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
  Check(AssociationIntact(), L"the association of .cod is intact");
  std::optional<std::wstring> command =
      ReadString(HKEY_CURRENT_USER, user + VerbKey(spoken) + L"\\command", nullptr);
  if (on) Check(command == VerbCommand(folder), L"the user's verb starts " + VerbCommand(folder));
  for (Language language : kLanguages) {
    if (!on || language != spoken)
      Check(!KeyExists(HKEY_CURRENT_USER, user + VerbKey(language)),
            L"no verb of the user's named " + TextIn(language, TextId::ExplorerVerb));
    Check(!KeyExists(HKEY_LOCAL_MACHINE, std::wstring(kClasses) + VerbKey(language)),
          L"no machine-wide verb named " + TextIn(language, TextId::ExplorerVerb));
  }
  Check(ReadString(HKEY_LOCAL_MACHINE, machineCod, nullptr) == machineBefore,
        L"the machine-wide SystemFileAssociations is unchanged");

  SetSecurity(cod, L"D:(A;;KA;;;WD)");
  RegCloseKey(cod);
  if (disposition == REG_CREATED_NEW_KEY) RegDeleteKeyW(HKEY_LOCAL_MACHINE, machineCod.c_str());
  return failed ? 1 : 0;
}

int EnglishVerb(const std::wstring& folder) {
  std::wstring key = kClasses + VerbKey(Language::English) + L"\\command";
  Check(WriteString(HKEY_CURRENT_USER, key, VerbCommand(folder)),
        L"the user's verb named " + TextIn(Language::English, TextId::ExplorerVerb));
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

// Whether the window is a dialog box of the installer's or the
// uninstaller's that shows.
bool IsSetupDialog(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return IsWindowVisible(window) && std::wstring(name) == L"#32770" &&
         Contains(window_text::Of(window), L"Korvane");
}

// The window of the installer or the uninstaller that shows, or none; its
// question, when it shows one, before the window it belongs to.
HWND FindSetupWindow() {
  struct Search {
    HWND found;
  } search{nullptr};
  EnumWindows(
      [](HWND w, LPARAM param) -> BOOL {
        if (!IsSetupDialog(w)) return TRUE;
        auto* search = reinterpret_cast<Search*>(param);
        if (!search->found || GetDlgItem(w, IDYES)) search->found = w;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Whether the focus, the button Enter presses, is on the control.
bool HasFocus(HWND control) {
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  GetGUIThreadInfo(GetWindowThreadProcessId(control, nullptr), &thread);
  return thread.hwndFocus == control;
}

// ---- the interactive installer's pages ----

// The installer's window and the page it shows.
struct Setup {
  HWND window = nullptr;
  HWND page = nullptr;
};

// A message box of the installer's that shows, or none: a window of its
// without a page.
HWND FindQuestion() {
  struct Search {
    HWND found;
  } search{nullptr};
  EnumWindows(
      [](HWND w, LPARAM param) -> BOOL {
        if (!IsSetupDialog(w) || FindWindowExW(w, nullptr, L"#32770", nullptr)) return TRUE;
        reinterpret_cast<Search*>(param)->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits until the installer shows the page that holds the control of that
// id, and no question.
std::optional<Setup> WaitForPage(int id, int seconds = 60) {
  Setup setup;
  bool shown = WaitUntil(
      [&] {
        setup.window = FindSetupWindow();
        if (!setup.window || FindQuestion()) return false;
        setup.page = FindWindowExW(setup.window, nullptr, L"#32770", nullptr);
        HWND control = setup.page ? GetDlgItem(setup.page, id) : nullptr;
        return control && IsWindowVisible(control);
      },
      seconds);
  if (!shown) return std::nullopt;
  return setup;
}

HWND WaitForQuestion(int seconds = 30) {
  HWND question = nullptr;
  WaitUntil([&] { return (question = FindQuestion()) != nullptr; }, seconds);
  return question;
}

// Presses the button of the installer's window once it is enabled.
bool PressWhenEnabled(HWND window, int id) {
  HWND button = GetDlgItem(window, id);
  if (!button || !WaitUntil([&] { return IsWindowEnabled(button) != FALSE; }, 30)) return false;
  PostMessageW(button, BM_CLICK, 0, 0);
  return true;
}

// The lowest row of the control, counted from its top, in which a pixel on
// the screen differs from its top-left one (its background), or -1.
int LowestInk(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return -1;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  int lowest = -1;
  if (picture) {
    HGDIOBJ old = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (pixels[y * width + x] != pixels[0]) {
          lowest = y;
          break;
        }
    SelectObject(memory, old);
    DeleteObject(picture);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return lowest;
}

void SetText(HWND control, const std::wstring& text) {
  SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
}

// Whether the text the control shows is shown whole: with the text twice
// in it, the control shows more of it lower down. A text cut at the bottom
// shows the same either way.
bool ShowsWhole(HWND control) {
  std::wstring text = window_text::Of(control);
  int once = LowestInk(control);
  SetText(control, text + L"\r\n" + text);
  int twice = once;
  WaitUntil([&] { return (twice = LowestInk(control)) > once; }, 3);
  SetText(control, text);
  return once >= 0 && twice > once;
}

// Whether the installer speaks English: it does where the user's language
// is not Chinese.
bool SetupInEnglish() { return PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_CHINESE; }

// In English, no text the installer's window shows names anything in East
// Asian letters, which a Western system draws as boxes.
void CheckEnglishTexts(HWND window, const std::wstring& where) {
  if (!SetupInEnglish()) return;
  struct Found {
    std::wstring texts;
  } found;
  EnumChildWindows(
      window,
      [](HWND control, LPARAM param) -> BOOL {
        // A picture's static control holds the picture's number, not words.
        wchar_t kind[16] = {};
        GetClassNameW(control, kind, 16);
        auto type = GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK;
        if (lstrcmpiW(kind, L"Static") == 0 && (type == SS_ICON || type == SS_BITMAP)) return TRUE;
        std::wstring text = window_text::Of(control);
        if (IsWindowVisible(control) &&
            std::any_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'\u2E80'; }))
          reinterpret_cast<Found*>(param)->texts += L" \"" + text + L"\"";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  Check(found.texts.empty(), where + L" in English, without East Asian letters:" + found.texts);
}

// The components page: the mouse over each component shows its
// description whole; the program's names the spreadsheet program the call
// viewer needs.
void CheckComponents(const Setup& setup) {
  HWND tree = GetDlgItem(setup.page, 1032);
  HWND description = GetDlgItem(setup.page, 1043);
  Check(tree && description, L"the components page's list and description");
  if (!tree || !description) return;
  SetForegroundWindow(setup.window);
  const int count = static_cast<int>(SendMessageW(tree, TVM_GETCOUNT, 0, 0));
  const int height = static_cast<int>(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0));
  RECT rect{};
  GetWindowRect(tree, &rect);
  std::wstring shown = window_text::Of(description);
  std::vector<std::wstring> texts;
  for (int item = 0; item < count; ++item) {
    const int x = rect.left + 40, y = rect.top + 2 + item * height + height / 2;
    std::wstring before = shown;
    // The pointer comes from outside the list, as a user's does.
    WaitUntil(
        [&] {
          SetCursorPos(x, rect.top - height);
          Sleep(50);
          SetCursorPos(x, y);
          Sleep(50);
          SetCursorPos(x + 1, y);
          return (shown = window_text::Of(description)) != before && IsWindowEnabled(description);
        },
        10);
    Check(shown != before && !shown.empty(),
          L"component " + std::to_wstring(item + 1) + L" described: " + shown);
    Check(ShowsWhole(description),
          L"component " + std::to_wstring(item + 1) + L": its description shows whole");
    CheckEnglishTexts(setup.window, L"the components page with component " +
                                        std::to_wstring(item + 1) + L" described");
    texts.push_back(shown);
  }
  Check(count == 2 && Contains(texts.front(), L"excel.application"),
        L"the program's description names the call viewer's spreadsheet program");
}

// Cancel, and Yes to the question whether to quit.
void LeaveSetup(const Setup& setup) {
  PostMessageW(GetDlgItem(setup.window, IDCANCEL), BM_CLICK, 0, 0);
  HWND question = WaitForQuestion();
  if (question) PostMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
  Check(question && WaitUntil([] { return FindSetupWindow() == nullptr; }, 30),
        L"the installer left with Cancel");
}

// The interactive installer's folder page (saying `note` and offering
// `proposal`, when given), then its components page; Cancel.
int SetupPages(const std::wstring& note, const std::wstring& proposal) {
  std::optional<Setup> folderPage = WaitForPage(1019);
  Check(folderPage.has_value(), L"the installer's folder page");
  if (!folderPage) return 1;
  std::wstring text = window_text::Of(GetDlgItem(folderPage->page, 1006));
  std::wstring folder = window_text::Of(GetDlgItem(folderPage->page, 1019));
  if (!note.empty()) Check(Contains(text, note), L"the folder page says: " + text);
  if (!proposal.empty()) Check(folder == proposal, L"the folder page offers " + folder);
  CheckEnglishTexts(folderPage->window, L"the folder page");
  Check(PressWhenEnabled(folderPage->window, IDOK), L"Next on the folder page");
  std::optional<Setup> components = WaitForPage(1032);
  Check(components.has_value(), L"the components page, without a question");
  if (!components) return 1;
  CheckComponents(*components);
  LeaveSetup(*components);
  return failed ? 1 : 0;
}

// Answers the interactive installer started into a folder of the user's: its
// folder page's Next asks whether to install there all the same, No by
// default. No keeps the page, and the user leaves with Cancel; Yes goes on
// through the installation, to its end without starting korvane.
int ForeignFolder(bool install) {
  std::optional<Setup> folderPage = WaitForPage(1019);
  Check(folderPage.has_value(), L"the installer's folder page");
  if (!folderPage) return 1;
  Check(PressWhenEnabled(folderPage->window, IDOK), L"Next on the folder page");
  HWND question = WaitForQuestion();
  Check(question && GetDlgItem(question, IDYES),
        L"the installer asked before it took a folder of the user's");
  if (!question) return 1;
  Check(HasFocus(GetDlgItem(question, IDNO)), L"the question about the folder, No by default");
  if (!install) {
    PostMessageW(GetDlgItem(question, IDNO), BM_CLICK, 0, 0);
    folderPage = WaitForPage(1019);
    Check(folderPage.has_value(), L"No keeps the folder page");
    if (folderPage) LeaveSetup(*folderPage);
    return failed ? 1 : 0;
  }
  PostMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
  std::optional<Setup> components = WaitForPage(1032);
  Check(components.has_value(), L"Yes goes on to the components page");
  if (!components) return 1;
  CheckComponents(*components);
  Check(PressWhenEnabled(components->window, IDOK), L"Install");
  // The finish page: its box that would start korvane cleared, Finish.
  HWND run = nullptr;
  WaitUntil(
      [&] {
        HWND window = FindSetupWindow();
        HWND page = window ? FindWindowExW(window, nullptr, L"#32770", nullptr) : nullptr;
        if (!page) return false;
        for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
          if ((GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX &&
              IsWindowVisible(child)) {
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            if (Lower(name) == L"button") run = child;
          }
        return run != nullptr;
      },
      120);
  Check(run != nullptr, L"the finish page");
  if (!run) return 1;
  SendMessageW(run, BM_SETCHECK, BST_UNCHECKED, 0);
  Check(PressWhenEnabled(GetParent(GetParent(run)), IDOK), L"Finish");
  Check(WaitUntil([] { return FindSetupWindow() == nullptr; }, 30), L"the installer ended");
  return failed ? 1 : 0;
}

// Answers the interactive uninstaller as a user does: goes on through its
// pages and answers its question about the user's data with Yes or No; ends
// when its windows are gone. The question names each of `named`, the paths
// of what Yes removes and of the save folders that stay.
int Uninstaller(bool removeData, const std::vector<std::wstring>& named) {
  auto find = FindSetupWindow;
  bool asked = false, seen = false;
  for (int quiet = 0, i = 0; quiet < 50 && i < 1200; ++i) {
    HWND window = find();
    if (!window) {
      quiet += seen ? 1 : 0;
      Sleep(100);
      continue;
    }
    seen = true;
    quiet = 0;
    if (HWND yes = GetDlgItem(window, IDYES)) {
      asked = true;
      Check(HasFocus(GetDlgItem(window, IDNO)),
            L"the question about the user's data, No by default");
      // A message box's text is its static control's.
      std::wstring question = window_text::Of(GetDlgItem(window, 0xFFFF));
      for (const std::wstring& path : named) {
        bool names = Contains(question, path + L"\r\n");
        Check(names, L"the question names " + path + (names ? L"" : L": " + question));
      }
      PostMessageW(removeData ? yes : GetDlgItem(window, IDNO), BM_CLICK, 0, 0);
    } else if (HWND next = GetDlgItem(window, IDOK); next && IsWindowEnabled(next)) {
      PostMessageW(next, BM_CLICK, 0, 0);
    }
    Sleep(500);
  }
  Check(asked, L"the uninstaller asked about the user's data");
  Check(find() == nullptr, L"the uninstaller ended");
  return failed ? 1 : 0;
}

int Removed() {
  std::wstring user = kClasses;
  Check(!KeyExists(HKEY_CURRENT_USER, kUninstallKey), L"no uninstall entry");
  Check(!KeyExists(HKEY_CURRENT_USER, user + L"codfiles"), L"no codfiles of the user's");
  Check(!KeyExists(HKEY_CURRENT_USER, user + L"SystemFileAssociations\\.cod"),
        L"no verb key of the user's");
  Check(AssociationIntact(), L"the association of .cod is intact");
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
  if (args.size() == 2 && args[0] == L"roundtrip") return RoundTrip(args[1]);
  if (args.size() == 2 && args[0] == L"unplugged") return Unplugged(args[1]);
  if (args.size() == 2 && args[0] == L"shot") return Shot(args[1]);
  if (args.size() == 2 && args[0] == L"user") return UserRoundTrip(args[1]);
  if (args.size() == 1 && args[0] == L"association") return Associate();
  if (args.size() >= 2 && args[0] == L"uninstaller")
    return Uninstaller(args[1] == L"yes", std::vector<std::wstring>(args.begin() + 2, args.end()));
  if (args.size() == 2 && args[0] == L"foreign") return ForeignFolder(args[1] == L"yes");
  if (args.size() == 1 && args[0] == L"setup") return SetupPages({}, {});
  if (args.size() == 3 && args[0] == L"setup") return SetupPages(args[1], args[2]);
  if (args.size() == 3 && args[0] == L"verb") return Verb(args[1], args[2] == L"on");
  if (args.size() == 2 && args[0] == L"englishverb") return EnglishVerb(args[1]);
  if (args.size() == 2 && args[0] == L"close") return Close(args[1]);
  if (args.size() == 2 && args[0] == L"installed") return Installed(args[1]);
  if (args.size() == 1 && args[0] == L"removed") return Removed();
  Print(
      L"usage: release_probe "
      L"window|roundtrip|shot|user|unplugged|association|verb|englishverb|close|installed|"
      L"removed|foreign|setup "
      L"...");
  return 2;
}
