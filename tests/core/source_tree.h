#pragma once
// korvane's and brox's own sources as the scans of tests/core read them:
// the files of app/, core/, win/ and launcher/, their string literals, and
// their code with comments and literals blanked out.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace source_tree {

// Each source file (.cpp, .h) of the folders by its path from the top, with
// "/", in order.
std::vector<std::string> SourceFiles();

// The bytes of a file, by its path from the top.
std::string Read(const std::string& file);

struct Literal {
  int line;
  std::string text;  // as written between its quotes
};

// The string literals of a C++ source, with the lines they start on.
// Comments, character literals and #include lines hold none.
std::vector<Literal> Literals(std::string_view source);

// The source with its comments, string and character literals and #include
// lines turned into blanks, line breaks kept: the code alone, each part on
// its line and column.
std::string CodeOnly(std::string_view source);

// The line (from 1) of the offset in a text.
int LineAt(std::string_view text, std::size_t offset);

// What a scan of the files found: "file:line: what" for each finding
// outside the pending files, one a line, and the pending files it found
// nothing in, which are to leave the list.
struct Scan {
  std::string found, stale;
};
// Scans each file with `findings`, which gives "line: what" for each.
Scan ScanFiles(const std::vector<std::string>& files, const std::vector<std::string>& pending,
               const std::function<std::vector<std::string>(const std::string& file)>& findings);

}  // namespace source_tree
