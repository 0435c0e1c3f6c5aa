#include "Instance.h"

#include "korvane/error.h"
#include "kwin/text.h"

namespace korvane {

namespace {

std::string Reason(const std::string& what, DWORD error) {
  return what + "：" + kwin::SystemErrorText(error);
}

}  // namespace

FolderIdentity IdentifyFolder(const std::string& folder) {
  // Opening the folder itself (not its text) follows links, subst drives and
  // every other spelling to the one folder.
  kwin::Handle opened(CreateFileW(kwin::Widen(folder).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!opened || !GetFileInformationByHandle(opened.get(), &information))
    throw Error(Reason("无法读取程序文件夹“" + folder + "”", GetLastError()));
  return {information.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
}

InstanceLock::InstanceLock(const FolderIdentity& folder) {
  std::string lockName = InstanceLockName(folder);
  lock_.reset(CreateMutexW(nullptr, FALSE, kwin::Widen(lockName).c_str()));
  if (!lock_) throw Error(Reason("无法创建程序文件夹的单实例锁“" + lockName + "”", GetLastError()));
  std::string noteName = InstanceHolderName(folder);
  note_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG),
                                 kwin::Widen(noteName).c_str()));
  void* view = note_ ? MapViewOfFile(note_.get(), FILE_MAP_WRITE, 0, 0, sizeof(LONG)) : nullptr;
  if (!view) throw Error(Reason("无法创建程序文件夹的单实例锁“" + noteName + "”", GetLastError()));
  holder_ = static_cast<volatile LONG*>(view);
}

InstanceLock::~InstanceLock() { UnmapViewOfFile(const_cast<LONG*>(holder_)); }

bool InstanceLock::Take(DWORD milliseconds) {
  // An abandoned lock is one whose holder ended without giving it back.
  DWORD taken = WaitForSingleObject(lock_.get(), milliseconds);
  if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return false;
  InterlockedExchange(holder_, static_cast<LONG>(GetCurrentProcessId()));
  return true;
}

DWORD InstanceLock::HolderId() const {
  return static_cast<DWORD>(InterlockedCompareExchange(holder_, 0, 0));
}

}  // namespace korvane
