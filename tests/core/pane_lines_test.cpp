/*
 * Tests the output-pane line helpers. LinePieces cuts a line over a limit into pieces counted in
 * UTF-16 units. ShowControlBytes and HasControlBytes make control bytes visible. PaneLinesKept
 * decides how many lines a capped pane keeps, and BreakLongLines cuts every long line of a text,
 * joining the pieces with carriage returns. Each test runs a table of cases under SCOPED_TRACE, so
 * a failure names its case.
 */
#include "korvane/pane_lines.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Copies each view LinePieces yields into an owned string, so the result outlives the input and
// compares directly with the table's vectors.
std::vector<std::string> Pieces(std::string_view line, std::size_t limit, std::size_t piece) {
  std::vector<std::string> pieces;
  for (std::string_view cut : LinePieces(line, limit, piece)) pieces.emplace_back(cut);
  return pieces;
}

TEST(LinePieces, CutsOnlyLinesOverTheLimitInUtf16UnitsNeverInsideACharacter) {
  struct Case {
    const char* line;
    std::vector<std::string> pieces;
  };
  // Lines of up to 6 units stay whole; longer ones go in pieces of 4.
  const Case cases[] = {
      {"", {""}},
      {"abcdef", {"abcdef"}},
      {"游戏存档读取", {"游戏存档读取"}},  // 18 bytes, 6 units
      {"abcdefghi", {"abcd", "efgh", "i"}},
      {"游戏存档读取数", {"游戏存档", "读取数"}},
      // A character beyond U+FFFF takes two units and stays whole.
      {"abc😀defg", {"abc", "😀de", "fg"}},
      {"😀😀😀😀", {"😀😀", "😀😀"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Worked: "abc😀defg" is 9 units, over the limit of 6, so it is cut into pieces of at most 4
    // units. "abc" plus the two-unit emoji would make 5, so the first cut falls before the emoji.
    EXPECT_EQ(Pieces(c.line, 6, 4), c.pieces);
  }
}

TEST(ShowControlBytes, MarksEveryControlByteButTabAndLineBreaksAndKeepsWhatFollows) {
  using namespace std::string_literals;
  struct Case {
    const char* label;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"NUL in a line", "ab\0cd"s, "ab␀cd"},
      {"NULs at both ends", "\0\0x\0"s, "␀␀x␀"},
      {"tab and line breaks stay", "a\tb\r\nc\rd\n", "a\tb\r\nc\rd\n"},
      {"bell, backspace, escape", "\a\b\x1B[31mred", "␇␈␛[31mred"},
      {"last C0 byte and DEL", "\x1F\x7F", "␟␡"},
      {"form feed and vertical tab", "\f\v", "␌␋"},
      {"other characters stay", "模块 ÿ~ 😀", "模块 ÿ~ 😀"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ShowControlBytes(c.text), c.shown);
    // HasControlBytes must be true exactly when showing changed the text, so both functions must
    // agree on which bytes are control bytes.
    EXPECT_EQ(HasControlBytes(c.text), c.shown != c.text);
  }
}

TEST(PaneLinesKept, AllThatFitElseTheNewestBesideTheNote) {
  struct Case {
    std::size_t held, adding, most, kept;
  };
  const Case cases[] = {
      {0, 0, 100000, 0},
      {99000, 1000, 100000, 100000},   // exactly full
      {99000, 1001, 100000, 1001},     // the added ones beside the note
      {100000, 1, 100000, 1000},       // and at least a hundredth
      {100000, 999, 100000, 1000},     //
      {0, 250000, 100000, 99999},      // the newest that fit beside the note
      {50000, 100000, 100000, 99999},  //
      {5, 1, 5, 1},                    // a small pane keeps at least one
      {1, 5, 5, 4},                    //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.held) + " held, " + std::to_string(c.adding) +
                 " added, at most " + std::to_string(c.most));
    // Worked: 100000 held plus 1 added is over 100000, yet 1000 are kept, a hundredth of the limit
    // rather than the one added line. With 0 held and 250000 added, 99999 are kept, one short of
    // the limit, beside the note.
    EXPECT_EQ(PaneLinesKept(c.held, c.adding, c.most), c.kept);
  }
}

TEST(BreakLongLines, BreaksOnlyTheLongLinesAndKeepsTheirLineBreaks) {
  struct Case {
    const char* text;
    const char* broken;
  };
  const Case cases[] = {
      {"abcdef\r\nabc\n", "abcdef\r\nabc\n"},
      {"abcdefghij\r\nxy\r\n", "abcd\refgh\rij\r\nxy\r\n"},
      {"ab\rabcdefgh\nabcdefg", "ab\rabcd\refgh\nabcd\refg"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An over-long line's pieces are joined by a lone "\r", and the line's own ending stays.
    // "abcdefghij\r\n" becomes "abcd\refgh\rij\r\n".
    EXPECT_EQ(BreakLongLines(c.text, 6, 4), c.broken);
  }
}

TEST(BreakLongLines, AMegabyteLineComesOutInPiecesAndALineAtTheLimitWhole) {
  std::string line(1 << 20, 'x');
  std::string broken = BreakLongLines(line, kPaneLineLimit, kPanePieceLength);
  // One "\r" goes between each two pieces, so the text grows by one byte fewer than the number of
  // pieces.
  EXPECT_EQ(broken.size(), line.size() + (1 << 20) / kPanePieceLength - 1);
  // The first break comes right after the first full piece.
  EXPECT_EQ(broken.find('\r'), kPanePieceLength);
  std::string longest(kPaneLineLimit, 'x');
  // A line exactly kPaneLineLimit long is not over the limit, so both copies stay whole on either
  // side of the "\r\n".
  EXPECT_EQ(BreakLongLines(longest + "\r\n" + longest, kPaneLineLimit, kPanePieceLength),
            longest + "\r\n" + longest);
}

}  // namespace
}  // namespace korvane
