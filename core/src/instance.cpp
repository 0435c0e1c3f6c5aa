#include "korvane/instance.h"

#include <cstdio>

namespace korvane {

std::string InstanceLockName(const FolderIdentity& folder) {
  // 48 bytes hold the prefix, 8 and 16 hex digits, the dash and the terminator.
  char name[48];
  std::snprintf(name, sizeof name, "Local\\korvane-%08lx-%016llx",
                static_cast<unsigned long>(folder.volume),
                static_cast<unsigned long long>(folder.file));
  return name;
}

std::string InstanceHolderName(const FolderIdentity& folder) {
  return InstanceLockName(folder) + "-holder";
}

}  // namespace korvane
