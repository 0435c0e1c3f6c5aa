#pragma once
// One korvane per application folder, however the folder's path is spelt:
// the folder's identity names a lock that the running korvane holds, and a
// note beside it says which process that is.

#include <windows.h>

#include <string>

#include "korvane/instance.h"
#include "kwin/handle.h"

namespace korvane {

// The identity of an existing folder, read from the opened folder; an Error
// naming the folder and the platform's reason when it cannot be read.
FolderIdentity IdentifyFolder(const std::string& folder);

class InstanceLock {
 public:
  // Makes (or opens) the folder's lock and note without taking the lock; an
  // Error that says why when either cannot be made.
  explicit InstanceLock(const FolderIdentity& folder);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock when it is free or its holder has ended, waiting up to
  // the given time, and notes this process as its holder. The calling
  // thread holds it until the process ends.
  bool Take(DWORD milliseconds);

  // The process that holds the lock, or 0 before it has noted itself.
  DWORD HolderId() const;

 private:
  kwin::Handle lock_, note_;
  volatile LONG* holder_ = nullptr;
};

}  // namespace korvane
