/*
 * Checks GridAxis, which lays out the rows or columns of a grid. Each line has a size, set per
 * line or taken from the default given at construction, and is followed by a one-pixel grid line.
 * Offset returns a line's 64-bit start position and IndexAt maps a position back to a line. SetDpi
 * scales sizes but not grid lines, and SetCount drops the sizes of lines that are cut.
 */
#include "korvane/grid_axis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace korvane {
namespace {

TEST(GridAxis, LinesFollowEachOtherWithAGridLineBetween) {
  GridAxis columns(4, 64);
  columns.SetSize(0, 20);
  columns.SetSize(2, 301);
  // Extents 21, 65, 302, 65.
  EXPECT_EQ(columns.Offset(0), 0);
  EXPECT_EQ(columns.Offset(1), 21);
  EXPECT_EQ(columns.Offset(2), 86);
  // Offset at the count is the total extent: 21+65+302+65=453.
  EXPECT_EQ(columns.Offset(4), 453);
  EXPECT_EQ(columns.Size(2), 301);
  struct Hit {
    int offset, index;
  };
  // Each grid pixel belongs to the line before it. Positions at or past 453 give the count, 4.
  for (Hit h : {Hit{0, 0}, Hit{20, 0}, Hit{21, 1}, Hit{85, 1}, Hit{86, 2}, Hit{452, 3}, Hit{453, 4},
                Hit{100000, 4}}) {
    SCOPED_TRACE(h.offset);
    EXPECT_EQ(columns.IndexAt(h.offset), h.index);
  }
}

TEST(GridAxis, ScalesSizesButNotGridLines) {
  GridAxis rows(10000, 20);
  rows.SetDpi(144);
  // At 144 dpi the size of 20 reads back as 30, while grid lines stay one pixel: 10000 × 31 =
  // 310000.
  EXPECT_EQ(rows.Size(5), 30);
  EXPECT_EQ(rows.Offset(10000), 310000);
  EXPECT_EQ(rows.IndexAt(31 * 9999), 9999);
  rows.SetDpi(120);  // 25 pixels
  EXPECT_EQ(rows.Offset(2), 52);
}

TEST(GridAxis, OffsetsOutgrowAnInt) {
  // 100,000 rows of 30,000 pixels: about three billion pixels in all.
  GridAxis rows(100000, 30000);
  rows.SetSize(50000, 60000);
  const std::int64_t end = std::int64_t{100000} * 30001 + 30000;
  EXPECT_EQ(rows.Offset(100000), end);
  EXPECT_EQ(rows.Offset(99999), end - 30001);
  EXPECT_EQ(rows.IndexAt(end - 1), 99999);
  EXPECT_EQ(rows.IndexAt(end), 100000);
  EXPECT_EQ(rows.IndexAt(std::int64_t{50001} * 30001 + 29999), 50000);
  EXPECT_EQ(rows.IndexAt(std::int64_t{50001} * 30001 + 30000), 50001);
  // A size beyond what a line can have at this scale is held at INT_MAX.
  rows.SetDpi(192);
  rows.SetSize(1, std::numeric_limits<int>::max());
  EXPECT_EQ(rows.Size(1), std::numeric_limits<int>::max());
  EXPECT_EQ(rows.Offset(2), 60001 + std::int64_t{std::numeric_limits<int>::max()} * 2 + 1);
}

TEST(GridAxis, ShrinkingForgetsTheSizesOfTheLinesCut) {
  GridAxis columns(3, 10);
  columns.SetSize(2, 50);
  // A size set beyond the count is ignored.
  columns.SetSize(5, 70);  // no such line
  columns.SetCount(2);
  columns.SetCount(6);
  EXPECT_EQ(columns.Offset(6), 6 * 11);
  columns.SetSize(1, -5);
  EXPECT_EQ(columns.Size(1), 0);
  EXPECT_EQ(columns.Offset(2), 12);
}

}  // namespace
}  // namespace korvane
