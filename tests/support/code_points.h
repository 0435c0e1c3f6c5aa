#pragma once
// The characters of a UTF-8 text as code points, and the test the English
// texts pass: none of them is East Asian, which a Western system would draw
// as boxes.

#include <string_view>
#include <vector>

#include "korvane/text.h"

namespace code_points {

inline std::vector<char32_t> Of(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t at = 0, end = 0; at < text.size(); at = end) {
    end = korvane::CharacterEnd(text, at);
    auto lead = static_cast<unsigned char>(text[at]);
    char32_t point = end - at == 1 ? lead : lead & (0x7F >> (end - at));
    for (std::size_t i = at + 1; i < end; ++i)
      point = point << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    points.push_back(point);
  }
  return points;
}

// The first character beyond the Latin, general punctuation and symbol
// blocks (from U+2E80, where the East Asian scripts begin), or 0.
inline char32_t FirstEastAsian(std::string_view text) {
  for (char32_t point : Of(text))
    if (point >= U'\u2E80') return point;
  return 0;
}

}  // namespace code_points
