// The module listing parser on any text: the lines it cuts put the text back
// together, and every name and total it takes comes from the right line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "korvane/listing.h"

namespace {

using fuzz::Require;

// Exactly one break: "\n\r" or "\r\r" is two breaks, so CheckLines then expects an empty line
// between them.
bool IsLineBreak(std::string_view text) { return text == "\r" || text == "\n" || text == "\r\n"; }

// Empty, or a text holding one blank, at its end.
bool IsWordWithItsBlank(std::string_view word) {
  // The first blank must be the last character: "ab " passes (blank at 2, size 3), while "ab" and
  // "a b " do not.
  return word.empty() || word.find(' ') == word.size() - 1;
}

// Walks `at` from the text's start past each line in turn, so the first line must begin at the
// text's first byte and each later one right after one break; "a\r\nb\n" gives lines "a" and "b",
// gap "\r\n" and rest "\n".
void CheckLines(std::string_view text, const std::vector<std::string_view>& lines) {
  Require(lines.empty() == text.empty(), "a text has lines unless it is empty");
  const char* at = text.data();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    Require(line.find_first_of("\r\n") == std::string_view::npos, "a line holds no line break");
    Require(line.data() >= at && line.data() + line.size() <= text.data() + text.size(),
            "lines follow each other within the text");
    std::string_view between(at, static_cast<std::size_t>(line.data() - at));
    Require(i == 0 ? between.empty() : IsLineBreak(between),
            "exactly one line break stands between two lines");
    at = line.data() + line.size();
  }
  std::string_view rest(at, static_cast<std::size_t>(text.data() + text.size() - at));
  Require(rest.empty() || IsLineBreak(rest), "the text ends with its last line or one break");
}

void CheckListing(const std::vector<std::string_view>& lines, const korvane::ModuleListing& all,
                  const korvane::ModuleListing& shown) {
  // Two lines stand before the module lines and two after them, the last holding the totals; a
  // text of four lines or fewer holds no module.
  std::size_t modules = lines.size() > 4 ? lines.size() - 4 : 0;
  Require(all.names.size() == modules, "every module line gives a name");
  std::size_t next = 0;
  for (std::size_t i = 0; i < all.names.size(); ++i) {
    const std::string& name = all.names[i];
    Require(IsWordWithItsBlank(name), "a name is empty or ends at its first blank");
    Require(lines[i + 2].starts_with(name), "a name starts its own line");
    Require(name.empty() || lines[i + 2].find(' ') == name.size() - 1,
            "a name goes up to the line's first blank");
    // System modules are skipped here, and `next` walks shown.names, so the shown list must be
    // exactly the other names, in the same order.
    if (korvane::IsSystemModuleName(name)) continue;
    Require(next < shown.names.size() && shown.names[next] == name,
            "hiding system modules keeps the others in their order");
    ++next;
  }
  Require(next == shown.names.size(), "hiding system modules adds nothing");
  std::string_view totals = lines.back();
  Require(all.count == shown.count && all.capacity == shown.capacity,
          "the totals do not depend on hiding");
  Require(IsWordWithItsBlank(all.count) && totals.starts_with(all.count),
          "the count is the totals line's first word");
  Require(IsWordWithItsBlank(all.capacity) && totals.find(all.capacity) != std::string_view::npos,
          "the capacity is a word of the totals line");
}

}  // namespace

// Parses the same text with hiding off and with hiding on, so that CheckListing can compare the
// two readings line by line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines = korvane::TextLines(text);
  CheckLines(text, lines);
  std::optional<korvane::ModuleListing> all = korvane::ParseModuleListing(text, false);
  std::optional<korvane::ModuleListing> shown = korvane::ParseModuleListing(text, true);
  Require(all.has_value() == !lines.empty() && shown.has_value() == all.has_value(),
          "a listing is read from any text that has a line");
  // shown has a value here, since the Require above made its presence match that of all.
  if (all) CheckListing(lines, *all, *shown);
  return 0;
}
