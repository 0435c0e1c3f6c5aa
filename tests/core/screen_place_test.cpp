/*
 * Tests KeepInside, which moves a window rectangle into a work area by the least distance without
 * changing its size. A window larger than the area goes to the area's top left. PrintTo lets gtest
 * show ScreenRect values in failure messages.
 */
#include "korvane/screen_place.h"

#include <gtest/gtest.h>

#include <ostream>

namespace korvane {

// Defined in namespace korvane beside ScreenRect, so gtest finds it by argument-dependent lookup.
// It prints left, top, right, bottom.
void PrintTo(const ScreenRect& r, std::ostream* out) {
  *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

TEST(KeepInside, MovesTheLeastThatBringsTheWindowInside) {
  struct Case {
    const char* what;
    ScreenRect window, area, expected;
  };
  const ScreenRect screen{0, 0, 1280, 1024};
  // The main window (left 269, top 155, 664 x 521) scaled as it opens.
  const Case cases[] = {
      {"96 dpi: as designed", {269, 155, 933, 676}, screen, {269, 155, 933, 676}},
      {"120 dpi: fits", {336, 194, 1166, 845}, screen, {336, 194, 1166, 845}},
      {"144 dpi: over the right edge", {404, 233, 1400, 1015}, screen, {284, 233, 1280, 1015}},
      {"144 dpi over a task bar", {404, 233, 1400, 1015}, {0, 0, 1280, 984}, {284, 202, 1280, 984}},
      {"192 dpi on 2560 x 1600: fits",
       {538, 310, 1866, 1352},
       {0, 0, 2560, 1600},
       {538, 310, 1866, 1352}},
      {"larger than the area: at its top left", {538, 310, 1866, 1352}, screen, {0, 0, 1328, 1042}},
      {"over the left and top edges", {-50, -30, 150, 70}, screen, {0, 0, 200, 100}},
      {"touching every edge", {0, 0, 1280, 1024}, screen, {0, 0, 1280, 1024}},
      {"a monitor right of the main one, below its task bar",
       {404, 10, 1400, 792},
       {1280, 40, 2560, 1024},
       {1280, 40, 2276, 822}},
      {"a monitor left of the main one",
       {269, 155, 933, 676},
       {-1280, 0, 0, 1024},
       {-664, 155, 0, 676}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Worked: at 144 dpi the right edge is 1400, 120 past 1280, so the window moves left by 120 to
    // span 284 to 1280. Over a task bar ending at 984, the bottom 1015 also moves up by 31, and
    // top 233 becomes 202.
    ScreenRect placed = KeepInside(c.window, c.area);
    EXPECT_EQ(placed, c.expected);
    // However far it moves, the window keeps its width and height.
    EXPECT_EQ(placed.Width(), c.window.Width());
    EXPECT_EQ(placed.Height(), c.window.Height());
  }
}

}  // namespace
}  // namespace korvane
