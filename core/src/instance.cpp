#include "korvane/instance.h"

#include <cstdint>
#include <cstdio>

namespace korvane {

std::string InstanceLockName(std::string_view foldedFolder) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : foldedFolder) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[40];
  std::snprintf(name, sizeof name, "Local\\korvane-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace korvane
