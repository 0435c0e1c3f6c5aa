#include "korvane/instance.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(InstanceLockName, OneNamePerFolderText) {
  const std::string names[] = {InstanceLockName(R"(C:\KORVANE\)"),
                               InstanceLockName(R"(D:\KORVANE\)"),
                               InstanceLockName(R"(C:\KORVANE\API\)"),
                               InstanceLockName(R"(C:\工具\KORVANE\)"), InstanceLockName("")};
  for (const std::string& name : names) {
    EXPECT_EQ(name.rfind("Local\\korvane-", 0), 0u) << name;
    EXPECT_EQ(name.size(), 14u + 16u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 14), std::string::npos) << name;
  }
  for (size_t i = 0; i < std::size(names); ++i)
    for (size_t j = i + 1; j < std::size(names); ++j) EXPECT_NE(names[i], names[j]);
  EXPECT_EQ(InstanceLockName(R"(C:\KORVANE\)"), names[0]);
  EXPECT_EQ(InstanceLockName(""), "Local\\korvane-cbf29ce484222325");
}

}  // namespace
}  // namespace korvane
