#pragma once
// One korvane per application folder, however the folder's path is spelt:
// the folder's identity names a lock that the running korvane holds, and a
// note beside it says which process that is and whether it is closing.

#include <windows.h>

#include <string>

#include "korvane/instance.h"
#include "kwin/handle.h"

namespace korvane {

// The identity of an existing folder, read from the opened folder; an Error
// naming the folder and the platform's reason when it cannot be read.
FolderIdentity IdentifyFolder(const std::string& folder);

// The full path of the program file the process runs, empty when it cannot
// be read. The handle needs PROCESS_QUERY_LIMITED_INFORMATION.
std::string ProcessImage(HANDLE process);

// Whether the program file is this program's own file in the folder, both
// by identity (a link or another spelling of either is the same; a copy
// under another name, or the same name in another folder, is not).
bool IsThisProgramIn(const std::string& image, const FolderIdentity& folder);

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
  // Whether the holder has noted that it is closing.
  bool HolderClosing() const;
  // Notes that this process, which holds the lock, is closing: it ends
  // without answering again.
  void NoteClosing();

 private:
  // What the note holds: the holder's process id, and the id again once
  // that process is closing.
  struct Note {
    LONG holder;
    LONG closing;
  };
  kwin::Handle lock_, note_;
  volatile Note* noteView_ = nullptr;
};

}  // namespace korvane
