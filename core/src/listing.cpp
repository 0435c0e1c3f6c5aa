/*
 * Parses a module listing printed as text. TextLines splits it on CR, LF or CRLF. Every line
 * between two head lines and two tail lines gives a name by its first word, and the last line
 * gives the count and capacity. System modules can be left out by prefix, and a label gets the
 * last-read mark at most once.
 */
#include "korvane/listing.h"

#include "korvane/catalogue.h"
#include "korvane/text.h"

namespace korvane {

namespace {

// The text up to and including its first blank; empty when it has none.
std::string FirstWord(std::string_view text) {
  size_t blank = text.find(' ');
  return blank == std::string_view::npos ? std::string() : std::string(text.substr(0, blank + 1));
}

// The text without its first character (all the bytes of a UTF-8 sequence).
std::string_view AfterFirstCharacter(std::string_view text) {
  return text.empty() ? text : text.substr(CharacterEnd(text, 0));
}

// Skips one character after the first ';' and takes the next word: "3 used; 5 free" gives "5 ".
// Without a ';' the whole text is used.
std::string Capacity(std::string_view totals) {
  size_t semicolon = totals.find(';');
  std::string_view rest =
      semicolon == std::string_view::npos ? totals : totals.substr(semicolon + 1);
  return FirstWord(AfterFirstCharacter(rest));
}

}  // namespace

std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    size_t next = end + 1;
    // A CR followed by LF counts as one break. Text ending in a break adds no empty last line,
    // since the loop stops on empty text.
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
  }
  return lines;
}

bool IsSystemModuleName(std::string_view name) {
  return name.starts_with("net_qor_") || name.starts_with("dynamic_");
}

std::optional<ModuleListing> ParseModuleListing(std::string_view text, bool hideSystemModules) {
  std::vector<std::string_view> lines = TextLines(text);
  if (lines.empty()) return std::nullopt;
  ModuleListing listing;
  // The first two and the last two lines hold no names; with four lines or fewer, no name is read.
  for (size_t i = 2; i + 2 < lines.size(); ++i) {
    std::string name = FirstWord(lines[i]);
    // Names keep their trailing blank, which does not affect the prefix check.
    if (hideSystemModules && IsSystemModuleName(name)) continue;
    listing.names.push_back(std::move(name));
  }
  listing.count = FirstWord(lines.back());
  listing.capacity = Capacity(lines.back());
  return listing;
}

std::string MarkedAsLastRead(std::string_view label) {
  std::string mark = Say(TextId::MarkLastRead);
  // An empty label is left without the mark, and one already ending in it is not marked twice.
  if (label.empty() || label.ends_with(mark)) return std::string(label);
  return std::string(label) + mark;
}

}  // namespace korvane
