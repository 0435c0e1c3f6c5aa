#pragma once
// How the status pane cuts long lines. The rich-edit control takes memory and
// time that grow with the square of a line's length (under Wine a line of
// 8,192 characters costs about 15 MB and a quarter of a second), so a line
// longer than kPaneLineLimit is shown in pieces of kPanePieceLength. Lengths
// are in UTF-16 units, as the control counts; a character is never cut in two.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The longest line the pane shows whole.
constexpr std::size_t kPaneLineLimit = 8192;
// The length of the pieces of a longer line: a line of 1 MB then costs the
// pane about 130 MB and 2.5 s under Wine.
constexpr std::size_t kPanePieceLength = 256;

// The most lines the pane keeps by default. Wine's rich edit takes about
// 5.7 KB of memory for a line of a tool's output, so that the pane then
// takes some 600 MB at most.
constexpr std::size_t kPaneMaxLines = 100000;

// How many of the newest lines the pane keeps when, holding `held` lines,
// it is given `adding` more and keeps at most `most`: all of them when they
// fit. Otherwise the pane starts again with a line that says how many it
// dropped and keeps the newest ones beside it: all the added ones that fit,
// and at least `most` / 100 lines, so that the end of the output before
// them stays in sight. Emptying a rich-edit control from its start takes
// time that grows with the lines it holds times the lines removed; a new
// control filled with the lines kept takes time that grows with them only.
std::size_t PaneLinesKept(std::size_t held, std::size_t adding, std::size_t most);

// The line (without line breaks) as it is shown: whole when it is at most
// limit units long, else in pieces of piece units, the last one shorter.
std::vector<std::string_view> LinePieces(std::string_view line, std::size_t limit,
                                         std::size_t piece);

// The text with every control byte but tab, CR and LF shown as its mark
// from Unicode's Control Pictures: NUL as U+2400 "␀", 0x01-0x1F as U+2401
// to U+241F, DEL as U+2421. The control stops reading its text at a NUL and
// draws the others as nothing, so a tool's output would lose or hide text.
std::string ShowControlBytes(std::string_view text);
// Whether ShowControlBytes changes the text.
bool HasControlBytes(std::string_view text);

// The text with a CR put in between the pieces of every line (ended by CR,
// LF or CR LF) that LinePieces cuts.
std::string BreakLongLines(std::string_view text, std::size_t limit, std::size_t piece);

}  // namespace korvane
