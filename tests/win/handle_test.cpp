// The handle owners give each handle back once: when the owner goes, the
// way out an exception takes included, or when it takes another; never
// after handing it on. A file made new says why it could not be, as the
// system said it at the failing call.

#include "kwin/handle.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_folder.h"
#include "kwin/text.h"

namespace kwin {
namespace {

std::vector<HANDLE> closed;
BOOL closeAnswer = TRUE;

BOOL RecordClose(HANDLE handle) {
  closed.push_back(handle);
  return closeAnswer;
}

using Recorded = Owned<HANDLE, RecordClose>;

HANDLE Fake(int n) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(n)); }

TEST(HandleOwners, GiveEachHandleBackOnceOnEveryWayOut) {
  closed.clear();
  try {
    Recorded owner(Fake(1));
    throw std::runtime_error("a step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(closed, std::vector<HANDLE>{Fake(1)});

  closed.clear();
  {
    Recorded first(Fake(2));
    Recorded second(std::move(first));
    Recorded third;
    third = std::move(second);
    EXPECT_FALSE(first);
    EXPECT_TRUE(closed.empty());
    third.reset(Fake(3));
    EXPECT_EQ(closed, std::vector<HANDLE>{Fake(2)});
    Recorded handedOn(Fake(4));
    EXPECT_EQ(handedOn.release(), Fake(4));
    Recorded none(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(none);
  }
  EXPECT_EQ(closed, (std::vector<HANDLE>{Fake(2), Fake(3)}));

  // Closing now says whether the system took it, and only once.
  closed.clear();
  closeAnswer = FALSE;
  Recorded refused(Fake(5));
  EXPECT_FALSE(refused.Close());
  EXPECT_FALSE(refused);
  closeAnswer = TRUE;
  EXPECT_TRUE(refused.Close());
  EXPECT_EQ(closed, std::vector<HANDLE>{Fake(5)});
}

TEST(HandleOwners, ANewFileIsMadeOnceAndSaysWhyNot) {
  std::wstring path = Widen(testing::TestFolder() + "新文件 handle_test.tmp");
  DeleteFileW(path.c_str());
  NewFile made = CreateNewFile(path);
  ASSERT_TRUE(made.file);
  EXPECT_EQ(made.error, static_cast<DWORD>(ERROR_SUCCESS));
  NewFile again = CreateNewFile(path);
  EXPECT_FALSE(again.file);
  EXPECT_EQ(again.error, static_cast<DWORD>(ERROR_FILE_EXISTS));
  made.file.reset();
  NewFile nowhere = CreateNewFile(Widen(testing::TestFolder() + "没有的文件夹\\x.tmp"));
  EXPECT_FALSE(nowhere.file);
  EXPECT_EQ(nowhere.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

}  // namespace
}  // namespace kwin
