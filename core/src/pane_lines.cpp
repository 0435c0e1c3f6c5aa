/*
 * Prepares text for an output pane. It caps how many lines are kept, shows control bytes as the
 * Unicode control pictures, and cuts over-long lines into pieces counted in UTF-16 units.
 * BreakLongLines runs LinePieces on each line, joins the pieces with a bare CR, and copies each
 * original break byte as it was.
 */
#include "korvane/pane_lines.h"

#include <algorithm>

#include "korvane/text.h"

namespace korvane {

namespace {

// Whether the pane shows byte c as a mark.
bool Marked(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F;
}

}  // namespace

// When the total is over the cap, the count falls to the new lines alone, raised to at least 1% of
// most and never above most - 1. With most 1000 and held 990: adding 20 keeps 20, and adding 3
// keeps 10.
std::size_t PaneLinesKept(std::size_t held, std::size_t adding, std::size_t most) {
  if (held + adding <= most) return held + adding;
  // For most 0 or 1 this still allows one line.
  std::size_t beside = most > 1 ? most - 1 : 1;
  std::size_t least = std::max<std::size_t>(most / 100, 1);
  return std::min({beside, held + adding, std::max(adding, least)});
}

std::vector<std::string_view> LinePieces(std::string_view line, std::size_t limit,
                                         std::size_t piece) {
  // Never more units than bytes: a short line needs no counting.
  if (line.size() <= limit || Utf16Length(line) <= limit) return {line};
  std::vector<std::string_view> pieces;
  std::size_t start = 0, units = 0, at = 0;
  while (at < line.size()) {
    std::size_t characterUnits = Utf16Units(line[at]);
    // at > start keeps every piece non-empty: a character wider than piece goes alone into a piece
    // of its own.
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

std::string ShowControlBytes(std::string_view text) {
  std::string marked;
  marked.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (!Marked(byte)) {
      marked += c;
      continue;
    }
    // U+2400 + byte, U+2421 for DEL, in UTF-8: E2 90 80+.
    unsigned char last = byte == 0x7F ? 0xA1 : static_cast<unsigned char>(0x80 + byte);
    marked += '\xE2';
    marked += '\x90';
    marked += static_cast<char>(last);
  }
  return marked;
}

bool HasControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return Marked(static_cast<unsigned char>(c)); });
}

std::string BreakLongLines(std::string_view text, std::size_t limit, std::size_t piece) {
  std::string broken;
  // Adds room for about one extra CR per piece.
  broken.reserve(text.size() + text.size() / piece + 1);
  while (true) {
    std::size_t end = text.find_first_of("\r\n");
    std::vector<std::string_view> pieces = LinePieces(text.substr(0, end), limit, piece);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) broken += '\r';
      broken += pieces[i];
    }
    if (end == std::string_view::npos) break;
    // A CRLF is copied in two rounds: the CR here, then the LF ends an empty line in the next
    // round.
    broken += text[end];
    text.remove_prefix(end + 1);
  }
  return broken;
}

}  // namespace korvane
