/*
 * Identifies a folder or program by the volume and index of the opened file, and keeps one
 * instance per folder with a named mutex and a small named shared block beside it. After
 * constructing InstanceLock a process calls Take; the taker writes its id into the note, which
 * others read through HolderId and HolderClosing, and NoteClosing marks the holder as ending.
 */
#include "Instance.h"

#include <optional>

#include "Files.h"
#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "kwin/text.h"

namespace korvane {

namespace {

std::string Reason(const std::string& what, DWORD error) {
  return Say(TextId::JoinReason, what, kwin::SystemErrorText(error));
}

// Opening the file or folder itself (not its text) follows links, subst
// drives and every other spelling to the one file. The system's reason
// goes to `error` when it cannot be opened.
std::optional<FolderIdentity> Identify(const std::string& path, DWORD* error = nullptr) {
  std::optional<FileStamp> stamp = StampOf(path, error);
  if (!stamp) return std::nullopt;
  return FolderIdentity{static_cast<std::uint32_t>(stamp->volume), stamp->index};
}

}  // namespace

FolderIdentity IdentifyFolder(const std::string& folder) {
  DWORD error = ERROR_SUCCESS;
  std::optional<FolderIdentity> identity = Identify(folder, &error);
  if (!identity) throw Error(Reason(Say(TextId::ErrorCannotReadAppFolder, folder), error));
  return *identity;
}

std::string ProcessImage(HANDLE process) {
  // 32768 wide characters holds the longest extended path; on success the call sets size to the
  // characters written, without the terminator.
  std::wstring image(32768, L'\0');
  auto size = static_cast<DWORD>(image.size());
  if (!QueryFullProcessImageNameW(process, 0, image.data(), &size)) return {};
  image.resize(size);
  return kwin::Narrow(image);
}

bool IsThisProgramIn(const std::string& image, const FolderIdentity& folder) {
  size_t slash = image.find_last_of('\\');
  if (slash == std::string::npos) return false;
  wchar_t own[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  // A result equal to MAX_PATH means the path was cut, so it is not compared.
  if (length == 0 || length == MAX_PATH) return false;
  std::optional<FolderIdentity> program = Identify(image);
  // The substring keeps the last backslash: C:\k\korvane.exe gives C:\k\, whose identity must
  // equal the folder's.
  std::optional<FolderIdentity> itsFolder = Identify(image.substr(0, slash + 1));
  return program && itsFolder && *itsFolder == folder &&
         *program == Identify(kwin::Narrow({own, length}));
}

InstanceLock::InstanceLock(const FolderIdentity& folder) {
  std::string lockName = InstanceLockName(folder);
  std::wstring wideLock = kwin::Widen(lockName);
  lock_.reset(CreateMutexW(nullptr, FALSE, wideLock.c_str()));
  if (!lock_) {
    DWORD error = GetLastError();
    throw Error(Reason(Say(TextId::ErrorCannotCreateLock, lockName), error));
  }
  std::string noteName = InstanceHolderName(folder);
  std::wstring wideNote = kwin::Widen(noteName);
  // A mapping backed by the paging file starts zeroed, so HolderId reads 0 until some process has
  // taken the lock.
  note_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Note),
                                 wideNote.c_str()));
  void* view = note_ ? MapViewOfFile(note_.get(), FILE_MAP_WRITE, 0, 0, sizeof(Note)) : nullptr;
  if (!view) {
    DWORD error = GetLastError();
    throw Error(Reason(Say(TextId::ErrorCannotCreateLock, noteName), error));
  }
  noteView_ = static_cast<volatile Note*>(view);
}

InstanceLock::~InstanceLock() { UnmapViewOfFile(const_cast<Note*>(noteView_)); }

bool InstanceLock::Take(DWORD milliseconds) {
  // An abandoned lock is one whose holder ended without giving it back.
  DWORD taken = WaitForSingleObject(lock_.get(), milliseconds);
  if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return false;
  // Any closing mark left by the previous holder is cleared before this process notes itself.
  InterlockedExchange(&noteView_->closing, 0);
  InterlockedExchange(&noteView_->holder, static_cast<LONG>(GetCurrentProcessId()));
  return true;
}

DWORD InstanceLock::HolderId() const {
  // Comparing with 0 and exchanging 0 changes nothing, so the call is an atomic read.
  return static_cast<DWORD>(InterlockedCompareExchange(&noteView_->holder, 0, 0));
}

bool InstanceLock::HolderClosing() const {
  LONG holder = InterlockedCompareExchange(&noteView_->holder, 0, 0);
  // A fresh note has both fields 0; the holder check keeps that from counting as closing.
  return holder != 0 && InterlockedCompareExchange(&noteView_->closing, 0, 0) == holder;
}

void InstanceLock::NoteClosing() {
  InterlockedExchange(&noteView_->closing, static_cast<LONG>(GetCurrentProcessId()));
}

}  // namespace korvane
