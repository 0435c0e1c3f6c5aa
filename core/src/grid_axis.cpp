/*
 * Lays out lines along one axis: each takes the default size or its own size from a map sorted by
 * index, scaled by dpi over 96, with one unit after it. Offset sums these from zero, and IndexAt
 * searches Offset to map a position back to a line.
 */
#include "korvane/grid_axis.h"

#include <algorithm>
#include <limits>

namespace korvane {

void GridAxis::SetCount(int count) {
  count_ = count;
  // Own sizes at or past the new count are dropped, so lines added by a later growth start at the
  // default size.
  sizes_.erase(sizes_.lower_bound(count), sizes_.end());
}

void GridAxis::SetSize(int index, int size) {
  if (index >= 0 && index < count_) sizes_[index] = size < 0 ? 0 : size;
}

// Rounds to the nearest unit: size 25 at dpi 144 gives (3600 + 48) / 96 = 38.
std::int64_t GridAxis::Scaled(int size) const { return (std::int64_t{size} * dpi_ + 48) / 96; }

int GridAxis::Size(int index) const {
  auto own = sizes_.find(index);
  std::int64_t size = Scaled(own == sizes_.end() ? default_ : own->second);
  return static_cast<int>(std::min<std::int64_t>(size, std::numeric_limits<int>::max()));
}

std::int64_t GridAxis::Offset(int index) const {
  std::int64_t line = Scaled(default_) + 1;
  std::int64_t offset = index * line;
  for (auto it = sizes_.begin(); it != sizes_.end() && it->first < index; ++it)
    offset += Scaled(it->second) + 1 - line;
  return offset;
}

int GridAxis::IndexAt(std::int64_t offset) const {
  // The last line that starts at or before the offset.
  int low = 0;
  int high = count_;
  while (low < high) {
    // The middle is rounded up so that low = middle always advances and the loop ends.
    int middle = low + (high - low + 1) / 2;
    if (Offset(middle) <= offset) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

}  // namespace korvane
