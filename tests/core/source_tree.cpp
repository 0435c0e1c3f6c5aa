/*
 * Shared helpers for the scans over the source tree. SourceFiles lists every .cpp and .h under
 * four folders of SOURCE_ROOT, sorted, and Read returns a file's bytes. Lex walks a source once,
 * reporting each double-quoted literal with its starting line and replacing comments, #include
 * lines and literal contents with blanks. Newlines are kept during blanking, so offsets and LineAt
 * agree between the source and CodeOnly's result. ScanFiles runs a per-file finder and sets the
 * findings of listed pending files apart.
 */
#include "source_tree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace source_tree {

namespace {

namespace fs = std::filesystem;

// These are searched recursively under SOURCE_ROOT.
const char* const kFolders[] = {"app", "core", "win", "launcher"};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Walks a C++ source: hands each string literal to `literal` and blanks
// out, in `code`, what is no code.
void Lex(std::string_view source, std::string& code,
         const std::function<void(const Literal&)>& literal) {
  code.assign(source);
  // Blanking keeps each '\n' and the length, so an offset in code is the same offset in source.
  // The end is clamped for an unterminated comment or literal.
  auto blank = [&](std::size_t from, std::size_t to) {
    to = std::min(to, code.size());
    for (std::size_t i = from; i < to; ++i)
      if (code[i] != '\n') code[i] = ' ';
  };
  int line = 1;
  bool lineStart = true;
  for (std::size_t at = 0; at < source.size();) {
    char c = source[at];
    if (c == '\n') {
      ++line;
      lineStart = true;
      ++at;
      continue;
    }
    // Only #include is blanked, and only when it follows nothing but blanks on its line. Other
    // directives stay as code.
    if (lineStart && c == '#' && source.substr(at).starts_with("#include")) {
      std::size_t end = std::min(source.find('\n', at), source.size());
      blank(at, end);
      at = end;
      continue;
    }
    if (c != ' ' && c != '\t') lineStart = false;
    // The newline itself is left, so the next pass counts the line.
    if (source.substr(at).starts_with("//")) {
      std::size_t end = std::min(source.find('\n', at), source.size());
      blank(at, end);
      at = end;
      continue;
    }
    // An unterminated block comment runs to the end. Its newlines are counted here because `at`
    // jumps past them.
    if (source.substr(at).starts_with("/*")) {
      std::size_t end = source.find("*/", at + 2);
      end = end == std::string_view::npos ? source.size() : end + 2;
      blank(at, end);
      line += static_cast<int>(std::count(source.begin() + at, source.begin() + end, '\n'));
      at = end;
      continue;
    }
    // A raw literal: R"delimiter( ... )delimiter".
    if (c == 'R' && at + 1 < source.size() && source[at + 1] == '"' &&
        (at == 0 || !IsLetter(source[at - 1]))) {
      std::size_t open = source.find('(', at + 2);
      // With delimiter "x" the closing sequence is `)x"`. With no delimiter it is `)"`.
      std::string close = ")" + std::string(source.substr(at + 2, open - at - 2)) + "\"";
      std::size_t end = source.find(close, open);
      std::string_view text = source.substr(open + 1, end - open - 1);
      // The text between the parentheses is reported as written, quotes included, with the line
      // where it opens.
      literal({line, std::string(text)});
      line += static_cast<int>(std::ranges::count(text, '\n'));
      // R" and the final quote stay, so the code still shows a literal where one was.
      blank(at + 2, end + close.size() - 1);
      at = end + close.size();
      continue;
    }
    // A backslash skips the character after it, so an escaped quote does not end the literal.
    // Character literals are blanked but not reported, and the quote marks themselves are kept.
    if (c == '"' || c == '\'') {
      std::size_t end = at + 1;
      while (end < source.size() && source[end] != c) end += source[end] == '\\' ? 2 : 1;
      if (c == '"') literal({line, std::string(source.substr(at + 1, end - at - 1))});
      blank(at + 1, end);
      at = end + 1;
      continue;
    }
    ++at;
  }
}

}  // namespace

std::vector<std::string> SourceFiles() {
  std::vector<std::string> files;
  for (const char* folder : kFolders) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(SOURCE_ROOT) / folder)) {
      std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
      // Paths are relative with forward slashes, so they compare equal to entries such as
      // "win/kwin/handle.h".
      files.push_back(fs::relative(entry.path(), SOURCE_ROOT).generic_string());
    }
  }
  // Sorting fixes the order in which files are reported, whatever order the directory walk gives.
  std::ranges::sort(files);
  return files;
}

std::string Read(const std::string& file) {
  // Binary mode keeps CRLF as it is, so byte offsets match the file.
  std::ifstream stream(fs::path(SOURCE_ROOT) / file, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

std::vector<Literal> Literals(std::string_view source) {
  std::vector<Literal> literals;
  std::string code;
  Lex(source, code, [&](const Literal& literal) { literals.push_back(literal); });
  return literals;
}

std::string CodeOnly(std::string_view source) {
  std::string code;
  Lex(source, code, [](const Literal&) {});
  return code;
}

// Lines count from 1: an offset just past the first newline gives 2.
int LineAt(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

Scan ScanFiles(const std::vector<std::string>& files, const std::vector<std::string>& pending,
               const std::function<std::vector<std::string>(const std::string& file)>& findings) {
  Scan scan;
  for (const std::string& file : files) {
    // Findings are gathered for pending files too, so a pending file with none left goes to stale.
    // A pending file's own findings are not reported.
    std::vector<std::string> found = findings(file);
    if (std::ranges::find(pending, file) != pending.end()) {
      if (found.empty()) scan.stale += file + "\n";
      continue;
    }
    for (const std::string& what : found) scan.found += file + ":" + what + "\n";
  }
  return scan;
}

}  // namespace source_tree
