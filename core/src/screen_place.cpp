#include "korvane/screen_place.h"

#include <algorithm>

namespace korvane {

namespace {

// The start of a span of the given length moved into [low, high); a span
// longer than that starts at low.
int KeepSpanInside(int start, int length, int low, int high) {
  return std::max(low, std::min(start, high - length));
}

}  // namespace

ScreenRect KeepInside(ScreenRect window, ScreenRect area) {
  int left = KeepSpanInside(window.left, window.Width(), area.left, area.right);
  int top = KeepSpanInside(window.top, window.Height(), area.top, area.bottom);
  return {left, top, left + window.Width(), top + window.Height()};
}

}  // namespace korvane
