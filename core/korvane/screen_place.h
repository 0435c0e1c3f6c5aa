#pragma once
// Where a window opens on the screen: its designed place, scaled, kept
// inside the work area of the monitor it opens on.

namespace korvane {

// Screen pixels; right and bottom lie just outside.
struct ScreenRect {
  int left, top, right, bottom;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const ScreenRect&) const = default;
};

// The window moved by as little as brings it inside the area, its size
// unchanged. A window wider or taller than the area starts at the area's
// left or top edge, so that its caption and left side stay reachable.
ScreenRect KeepInside(ScreenRect window, ScreenRect area);

}  // namespace korvane
