// The GDI owners give back what they hold as their scope ends, the way out
// an exception takes included.

#include <gtest/gtest.h>

#include <stdexcept>

#include "kwin/gdi.h"

namespace kwin {
namespace {

TEST(GdiOwners, GiveBackWhatTheyHoldOnEveryWayOut) {
  for (bool throwing : {false, true}) {
    SCOPED_TRACE(throwing ? "an exception" : "the end of the scope");
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HBRUSH brush = nullptr;
    {
      MemoryDc memory(screen);
      ASSERT_TRUE(memory);
      dc = memory.get();
      HGDIOBJ original = GetCurrentObject(dc, OBJ_BITMAP);
      try {
        GdiObject<HBITMAP> made(CreateCompatibleBitmap(screen, 8, 8));
        GdiObject<HBRUSH> madeBrush(CreateSolidBrush(RGB(1, 2, 3)));
        bitmap = made.get();
        brush = madeBrush.get();
        Selection selected(dc, bitmap);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), bitmap);
        if (throwing) throw std::runtime_error("drawing failed");
      } catch (const std::runtime_error&) {
      }
      // Selected out before it went, so that it could go.
      EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), original);
      EXPECT_EQ(GetObjectType(bitmap), 0U);
      EXPECT_EQ(GetObjectType(brush), 0U);
      EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    }
    EXPECT_EQ(GetObjectType(dc), 0U);
    ReleaseDC(nullptr, screen);
  }
}

}  // namespace
}  // namespace kwin
