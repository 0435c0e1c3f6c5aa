#include "korvane/pane_lines.h"

#include "korvane/text.h"

namespace korvane {

std::vector<std::string_view> LinePieces(std::string_view line, std::size_t limit,
                                         std::size_t piece) {
  // Never more units than bytes: a short line needs no counting.
  if (line.size() <= limit || Utf16Length(line) <= limit) return {line};
  std::vector<std::string_view> pieces;
  std::size_t start = 0, units = 0, at = 0;
  while (at < line.size()) {
    std::size_t characterUnits = Utf16Units(line[at]);
    if (units + characterUnits > piece && at > start) {
      pieces.push_back(line.substr(start, at - start));
      start = at;
      units = 0;
    }
    units += characterUnits;
    at = CharacterEnd(line, at);
  }
  pieces.push_back(line.substr(start));
  return pieces;
}

std::string BreakLongLines(std::string_view text, std::size_t limit, std::size_t piece) {
  std::string broken;
  broken.reserve(text.size() + text.size() / piece + 1);
  while (true) {
    std::size_t end = text.find_first_of("\r\n");
    std::vector<std::string_view> pieces = LinePieces(text.substr(0, end), limit, piece);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) broken += '\r';
      broken += pieces[i];
    }
    if (end == std::string_view::npos) break;
    broken += text[end];
    text.remove_prefix(end + 1);
  }
  return broken;
}

}  // namespace korvane
