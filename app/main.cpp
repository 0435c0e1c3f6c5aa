// korvane: manages a Harlix handheld through its loader tool.

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <string>
#include <string_view>

#include "Instance.h"
#include "Unit1.h"
#include "korvane/catalogue.h"
#include "korvane/text.h"
#include "kwin/barrier.h"
#include "kwin/dispatch.h"
#include "kwin/handle.h"
#include "kwin/language.h"
#include "kwin/text.h"

namespace {

// How long a running korvane may take to show its window after its start,
// and to answer once it has one.
constexpr int kWindowWaits = 50;
constexpr DWORD kWindowWait = 100;
constexpr DWORD kAnswerTime = 3000;
// How long a korvane that is closing may take to end before a start says
// what it still does.
constexpr DWORD kClosingTime = 15000;
// How long an ended korvane may take to go, and to give the lock back.
constexpr DWORD kEndTime = 10000;

// The process the lock's note names: opened, so that its id stays its own
// while it is looked at, and whether it runs this program from this folder.
struct Holder {
  DWORD process = 0;
  kwin::Handle handle;
  std::string image;
  bool ours = false;
  HWND window = nullptr;
};

Holder OpenHolder(DWORD process, const korvane::FolderIdentity& folder) {
  Holder holder;
  holder.process = process;
  if (process == 0) return holder;
  holder.handle.reset(OpenProcess(
      PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE, FALSE, process));
  if (!holder.handle)
    holder.handle.reset(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, process));
  if (holder.handle) holder.image = korvane::ProcessImage(holder.handle.get());
  holder.ours = !holder.image.empty() && korvane::IsThisProgramIn(holder.image, folder);
  return holder;
}

BOOL CALLBACK FindHolderWindow(HWND window, LPARAM context) {
  return kwin::CallbackBarrier(
      [&] {
        auto* holder = reinterpret_cast<Holder*>(context);
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        if (processId != holder->process || std::wstring_view(className) != L"TForm1") return TRUE;
        holder->window = window;
        return FALSE;
      },
      FALSE);
}

int Box(const std::string& text, const std::string& title, UINT flags) {
  return MessageBoxW(nullptr, kwin::Widen(text).c_str(), kwin::Widen(title).c_str(), flags);
}

void ErrorBox(const std::string& text, const std::string& title) {
  Box(korvane::ErrorBoxText(text), title, MB_OK | MB_ICONERROR);
}

enum class Ending { Ended, HolderChanged, Failed };

// Ends the korvane that holds the lock, and with it whatever it started, and
// takes the lock. Says why when it fails; when another process has taken
// the lock meanwhile, ends nothing.
Ending EndHolder(korvane::InstanceLock& lock, const Holder& holder, const std::string& title) {
  // With the process open its id stays its own; whether it still holds the
  // lock is asked after opening it.
  if (lock.Take(0)) return Ending::Ended;  // it has ended by itself
  if (lock.HolderId() != holder.process) return Ending::HolderChanged;
  if (!TerminateProcess(holder.handle.get(), 1)) {
    ErrorBox(
        korvane::Say(korvane::TextId::ErrorCannotEndOther, kwin::SystemErrorText(GetLastError())),
        title);
    return Ending::Failed;
  }
  WaitForSingleObject(holder.handle.get(), kEndTime);
  if (lock.Take(kEndTime)) return Ending::Ended;
  if (lock.HolderId() != holder.process) return Ending::HolderChanged;
  ErrorBox(korvane::Say(korvane::TextId::ErrorFolderStillHeld), title);
  return Ending::Failed;
}

enum class Closed { Taken, OtherHolder, Quit };

// Waits for the korvane that is closing to give the lock back, and takes
// it; for as long as the user wants once that takes long, told what it
// still does. Ends waiting when another process holds the lock meanwhile.
Closed WaitForClosing(korvane::InstanceLock& lock, Holder& holder, const std::string& title) {
  for (;;) {
    if (lock.Take(kClosingTime)) return Closed::Taken;
    if (lock.HolderId() != holder.process || !lock.HolderClosing()) return Closed::OtherHolder;
    // Its window's title says what it runs while it stops.
    holder.window = nullptr;
    EnumWindows(FindHolderWindow, reinterpret_cast<LPARAM>(&holder));
    std::string words = title;
    if (holder.window) {
      wchar_t text[512] = {};
      if (GetWindowTextW(holder.window, text, 512) > 0) words = kwin::Narrow(text);
    }
    if (lock.Take(0)) return Closed::Taken;
    if (Box(korvane::Say(korvane::TextId::BoxOtherStillClosing, words), title,
            MB_RETRYCANCEL | MB_ICONINFORMATION) != IDRETRY)
      return Closed::Quit;
  }
}

// What a start does when another korvane holds the folder: it brings that
// one's window to the front and ends; when that one is closing, it waits for
// its end and goes on starting; when that one has no window or does not
// answer, it says so and lets the user end that one or quit. A holder that
// is no korvane of this folder is never ended nor brought to the front. The
// exit code, or nothing when this korvane goes on starting.
std::optional<int> HandOver(korvane::InstanceLock& lock, const korvane::FolderIdentity& folder,
                            const std::string& title) {
  for (;;) {
    Holder holder;
    for (int wait = 0; wait < kWindowWaits && !holder.window; ++wait) {
      if (wait > 0) Sleep(kWindowWait);
      if (lock.Take(0)) return std::nullopt;  // it has ended meanwhile
      if (DWORD process = lock.HolderId(); process != holder.process)
        holder = OpenHolder(process, folder);
      if (!holder.process) continue;  // it has not noted itself yet
      if (!holder.ours) {
        Box(holder.image.empty()
                ? korvane::Say(korvane::TextId::BoxOtherProgram, holder.process)
                : korvane::Say(korvane::TextId::BoxOtherProgramNamed, holder.process, holder.image),
            title, MB_OK | MB_ICONWARNING);
        return 1;
      }
      // Its window may be gone, or not answer while it goes: it is waited
      // for, never handed over to.
      if (lock.HolderClosing()) {
        switch (WaitForClosing(lock, holder, title)) {
          case Closed::Taken:
            return std::nullopt;
          case Closed::Quit:
            return 1;
          case Closed::OtherHolder:
            break;  // hand over to the one that holds it now
        }
        holder = {};
        wait = -1;
        continue;
      }
      EnumWindows(FindHolderWindow, reinterpret_cast<LPARAM>(&holder));
    }
    DWORD_PTR answer = 0;
    if (holder.window && SendMessageTimeoutW(holder.window, WM_NULL, 0, 0,
                                             SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerTime, &answer)) {
      if (IsIconic(holder.window)) ShowWindow(holder.window, SW_RESTORE);
      SetForegroundWindow(holder.window);
      return 0;
    }
    if (lock.Take(0)) return std::nullopt;  // it has ended while asked
    if (!holder.process) {
      Box(korvane::Say(korvane::TextId::BoxOtherNotAnswering) + "\n\n" +
              korvane::Say(korvane::TextId::BoxOtherUnknownProcess),
          title, MB_OK | MB_ICONWARNING);
      return 1;
    }
    int chosen = Box(korvane::Say(korvane::TextId::BoxOtherNotAnswering) + "\n\n" +
                         korvane::Say(korvane::TextId::BoxEndOtherOrQuit),
                     title, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
    if (chosen != IDOK) return 1;
    switch (EndHolder(lock, holder, title)) {
      case Ending::Ended:
        return std::nullopt;
      case Ending::Failed:
        return 1;
      case Ending::HolderChanged:
        break;  // hand over to the one that holds it now
    }
  }
}

// The note says this korvane is closing from the moment it accepted a close
// (during a run, the window stays until the run has stopped) or its window
// goes, so that a start meanwhile waits for its end instead of handing over
// to it.
struct ClosingNote {
  korvane::InstanceLock& lock;
  const korvane::TForm1& form;
};

LRESULT CALLBACK NoteClosing(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR data) {
  return kwin::Barrier(
      message,
      [&] {
        auto* note = reinterpret_cast<ClosingNote*>(data);
        if (message == WM_DESTROY) note->lock.NoteClosing();
        if (message == WM_NCDESTROY) RemoveWindowSubclass(window, NoteClosing, 0);
        LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        if ((message == WM_CLOSE || message == WM_ENDSESSION) && note->form.CloseAccepted())
          note->lock.NoteClosing();
        return result;
      },
      [&] { return DefSubclassProc(window, message, wParam, lParam); });
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  korvane::TForm1 Form1;
  // Every text, the first box's too, is in the language chosen here.
  korvane::SetLanguage(korvane::ChooseLanguage(Form1.SettingsFile().LanguageSetting(),
                                               kwin::UserInterfaceLanguage()));
  // Two korvanes of one folder would run and delete each other's scripts and
  // outputs there: a second one hands over to the first.
  korvane::FolderIdentity folder;
  std::optional<korvane::InstanceLock> lock;
  try {
    folder = korvane::IdentifyFolder(Form1.AppFolder());
    lock.emplace(folder);
  } catch (const std::exception& error) {
    ErrorBox(error.what(), Form1.Title());
    return 1;
  }
  if (!lock->Take(0)) {
    if (std::optional<int> code = HandOver(*lock, folder, Form1.Title())) return *code;
  }
  // The GUI thread is a single-threaded apartment: the folder browser and the
  // call viewer's spreadsheet use COM.
  std::optional<kwin::ComApartment> com;
  try {
    com.emplace();
    Form1.Create();
  } catch (const std::exception& error) {
    ErrorBox(error.what(), Form1.Title());
    return 1;
  }
  ClosingNote closingNote{*lock, Form1};
  SetWindowSubclass(Form1.Handle, NoteClosing, 0, reinterpret_cast<DWORD_PTR>(&closingNote));
  Form1.Show(showCommand);
  MSG message;
  while (Form1.Handle && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (Form1.IsDialogKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
