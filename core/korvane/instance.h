#pragma once
// One korvane per application folder: the names of the lock the running one
// holds and of the note in which it leaves its process id.

#include <cstdint>
#include <string>

namespace korvane {

// What tells one folder from every other, however its path is spelt: the
// serial number of its volume and its file index on that volume.
struct FolderIdentity {
  std::uint32_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// "Local\korvane-", 8 hexadecimal digits of the volume, "-" and 16 of the
// file index.
std::string InstanceLockName(const FolderIdentity& folder);

// The lock's name followed by "-holder".
std::string InstanceHolderName(const FolderIdentity& folder);

}  // namespace korvane
