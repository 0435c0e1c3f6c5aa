#include "korvane/instance.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(InstanceLockName, OneNamePerFolderIdentity) {
  struct Case {
    FolderIdentity folder;
    const char* lock;
  };
  const Case cases[] = {
      {{0, 0}, "Local\\korvane-00000000-0000000000000000"},
      {{0x43000000, 0x51c581}, "Local\\korvane-43000000-000000000051c581"},
      // The same file index on another volume is another folder.
      {{0x43000001, 0x51c581}, "Local\\korvane-43000001-000000000051c581"},
      {{0xffffffff, 0xffffffffffffffff}, "Local\\korvane-ffffffff-ffffffffffffffff"},
      // Both halves of the index count.
      {{0x1, 0x100000000}, "Local\\korvane-00000001-0000000100000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstanceLockName(c.folder), c.lock);
    EXPECT_EQ(InstanceHolderName(c.folder), std::string(c.lock) + "-holder");
  }
}

}  // namespace
}  // namespace korvane
