// The settings tab's handlers, the settings read at start and the folder
// browsers.

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "Files.h"
#include "Unit1.h"
#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "kwin/barrier.h"
#include "kwin/handle.h"
#include "korvane/text.h"
#include "kwin/text.h"

namespace korvane {

namespace {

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
    return kwin::CallbackBarrier(
        [&] {
          auto* self = reinterpret_cast<OtherWindowsDisabled*>(context);
          if (window == self->main_ || !IsWindowVisible(window) || !IsWindowEnabled(window))
            return TRUE;
          // Recorded first, so that every window disabled is enabled again.
          self->disabled_.push_back(window);
          EnableWindow(window, FALSE);
          return TRUE;
        },
        FALSE);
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
                             UINT_PTR subclass, DWORD_PTR data);

LRESULT SelectAgainMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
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

LRESULT CALLBACK SelectAgain(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                             UINT_PTR subclass, DWORD_PTR data) {
  return kwin::Barrier(
      message, [&] { return SelectAgainMessage(dialog, message, wParam, lParam, subclass, data); },
      [&] { return DefSubclassProc(dialog, message, wParam, lParam); });
}

int CALLBACK SelectStartFolder(HWND dialog, UINT message, LPARAM, LPARAM data) {
  return kwin::CallbackBarrier(
      [&] {
        if (message != BFFM_INITIALIZED) return 0;
        auto* start = reinterpret_cast<StartSelection*>(data);
        // A folder that does not exist selects nothing.
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->folder));
        if (!TreeHasSelection(dialog) && SetWindowSubclass(dialog, SelectAgain, 0, data))
          SetTimer(dialog, kSelectAgain, 200, nullptr);
        return 0;
      },
      0);
}

}  // namespace

std::string TForm1::FolderForSettings(const std::string& folder) const {
  try {
    return PathForm(folder, {ProgramCodePage()}, SystemShortForms(), {}, PathKind::Folder);
  } catch (const Error&) {
    return folder;
  }
}

void TForm1::ReadSettingsAtStart() {
  Edit7.SetText(settings_.Folder(SettingKey::CodFolder));
  Edit8.SetText(settings_.Folder(SettingKey::ScreenshotFolder));
  CheckBox6.SetChecked(settings_.ExplorerVerb());
  CheckBox7.SetChecked(settings_.HideSystemModules());
  for (SettingKey key : {SettingKey::CodFolder, SettingKey::ScreenshotFolder})
    if (settings_.IsCut(key))
      RichEdit1.AppendLine(Say(TextId::LineSettingCutKept, settings_.CutValueText(key)));
}

void TForm1::Button20Click() {
  bool hide = CheckBox7.Checked();
  settings_.WriteHideSystemModules(hide);
  RichEdit1.Clear();
  RichEdit1.AppendLine(
      Say(TextId::LineSavedHideSystemModules, Say(hide ? TextId::ValueYes : TextId::ValueNo)));
}

void TForm1::Button21Click() {
  // Only the screenshot folder loses one trailing backslash; C:\ becomes C:.
  std::string screenshotFolder = Strip(Edit8.Text());
  if (!screenshotFolder.empty() && screenshotFolder.back() == '\\') {
    screenshotFolder.pop_back();
    Edit8.SetText(screenshotFolder);
  }
  struct Folder {
    TEdit& edit;
    SettingKey key;
    FolderUse use;
    TextId what, saved;
    std::string value, refusal;
  };
  Folder folders[] = {
      {Edit7,
       SettingKey::CodFolder,
       FolderUse::Entered,
       TextId::WhatCodFolder,
       TextId::LineSavedCodFolder,
       Strip(Edit7.Text()),
       {}},
      {Edit8,
       SettingKey::ScreenshotFolder,
       FolderUse::Prefix,
       TextId::WhatScreenshotFolder,
       TextId::LineSavedScreenshotFolder,
       Strip(Edit8.Text()),
       {}},
  };
  // A value read cut is never written back, whatever the rule says of it.
  for (const Folder& folder : folders) settings_.CheckNotCut(folder.key, folder.value);
  // A folder the runs would refuse is refused here already, by the same
  // rule: the setting keeps its old value, which its field shows again.
  for (Folder& folder : folders) {
    try {
      CheckOutputFolder(folder.value, folder.use, Say(folder.what));
    } catch (const Error& error) {
      folder.refusal = error.what();
    }
  }
  // The field shows what is kept. All that are written are checked before
  // any is.
  for (Folder& folder : folders) {
    if (!folder.refusal.empty()) continue;
    folder.value = FolderForSettings(folder.value);
    settings_.Check(folder.key, folder.value);
  }
  std::vector<std::string> lines;
  for (const Folder& folder : folders) {
    if (folder.refusal.empty()) {
      settings_.Write(folder.key, folder.value);
      if (folder.value != Strip(folder.edit.Text())) folder.edit.SetText(folder.value);
      lines.push_back(
          Say(folder.saved, folder.value.empty() ? Say(TextId::ValueEmpty) : folder.value));
      continue;
    }
    std::string kept = settings_.Folder(folder.key);
    folder.edit.SetText(kept);
    lines.push_back(Say(TextId::LineFolderNotSaved, folder.refusal, Say(folder.what), kept));
  }
  RichEdit1.Clear();
  RichEdit1.AppendLines(lines);
}

// A chosen folder that the rule refuses for its names or length is not put
// into the field: its error box says why. The code pages' part of the rule
// waits for 保存, which may name it by its short form.
void TForm1::Button22Click() {
  if (auto folder = BrowsePlainFolder(Say(TextId::PromptCodFolder))) {
    korvane::CheckOutputFolder(*folder, FolderUse::Entered, Say(TextId::WhatCodFolder));
    Edit7.SetText(*folder);
  }
}

void TForm1::Button23Click() {
  if (auto folder = BrowsePlainFolder(Say(TextId::PromptScreenshotFolder))) {
    korvane::CheckOutputFolder(*folder, FolderUse::Prefix, Say(TextId::WhatScreenshotFolder));
    Edit8.SetText(*folder);
  }
}

std::string TForm1::CheckOutputFolder(const std::string& folder, FolderUse use,
                                      std::string_view what) const {
  // Only the command interpreter reads an entered folder ("cd"); a folder
  // that prefixes a file name goes on a program's command line.
  CodePage page = use == FolderUse::Entered ? ScriptCodePage() : ProgramCodePage();
  return korvane::CheckOutputFolder(folder, use, what, {page}, SystemShortForms());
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
  kwin::CoTaskMemory<ITEMIDLIST> chosen(SHBrowseForFolderW(&info));
  if (!chosen) return std::nullopt;
  // A drive root keeps its backslash (C:\), any other folder has none. A
  // path beyond MAX_PATH, which the short question cannot hold, is asked for
  // by name.
  wchar_t shortPath[MAX_PATH] = {};
  if (SHGetPathFromIDListW(chosen.get(), shortPath)) return kwin::Narrow(shortPath);
  PWSTR named = nullptr;
  HRESULT result = SHGetNameFromIDList(chosen.get(), SIGDN_FILESYSPATH, &named);
  kwin::CoTaskMemory<wchar_t> path(named);
  if (FAILED(result))
    throw Error(Say(TextId::ErrorChosenFolderPath, kwin::SystemErrorText(result)));
  return kwin::Narrow(path.get());
}

}  // namespace korvane
