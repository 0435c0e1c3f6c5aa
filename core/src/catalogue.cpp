/*
 * Keeps the current language and looks texts up by identifier in the Chinese or English table,
 * each turned into an array indexed by identifier on first use. It also fills the numbered
 * placeholders {1} to {9} and lists the numbers a text uses.
 */
#include "korvane/catalogue.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "catalogue_entries.h"

namespace korvane {

namespace {

// Atomic, so that the language can be set and read from different threads.
std::atomic<Language> current{Language::Chinese};

using Texts = std::array<std::string_view, kTextIdCount>;

// An identifier without an entry keeps an empty text, and a later entry for the same identifier
// replaces an earlier one.
Texts Indexed(std::span<const CatalogueEntry> entries) {
  Texts texts{};
  for (const CatalogueEntry& entry : entries) {
    auto at = static_cast<std::size_t>(entry.id);
    if (at < texts.size()) texts[at] = entry.text;
  }
  return texts;
}

constexpr std::string_view kNames[] = {
#define TEXT_ID(name) #name,
#include "korvane/text_ids.def"
#undef TEXT_ID
};

// The number of the placeholder {n} that starts at `at`, or 0.
int PlaceholderAt(std::string_view text, std::size_t at) {
  // Only one digit from 1 to 9 counts: "{3}" gives 3, while "{0}" and "{12}" give 0.
  if (at + 2 >= text.size() || text[at] != '{' || text[at + 2] != '}') return 0;
  char digit = text[at + 1];
  return digit >= '1' && digit <= '9' ? digit - '0' : 0;
}

}  // namespace

void SetLanguage(Language language) { current = language; }

Language CurrentLanguage() { return current; }

std::string_view TextOf(TextId id, Language language) {
  // Built once, on the first call, by thread-safe static initialization.
  static const Texts chinese = Indexed(ChineseTexts());
  static const Texts english = Indexed(EnglishTexts());
  auto at = static_cast<std::size_t>(id);
  if (at >= kTextIdCount) return {};
  return language == Language::English ? english[at] : chinese[at];
}

std::string_view TextIdName(TextId id) {
  auto at = static_cast<std::size_t>(id);
  return at < std::size(kNames) ? kNames[at] : std::string_view();
}

// A placeholder numbered beyond args stays as written: with args {"x"}, "{1}-{2}" gives "x-{2}".
// Filled arguments are not scanned again.
std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& args) {
  std::string filled;
  filled.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    int number = PlaceholderAt(text, at);
    if (number > 0 && static_cast<std::size_t>(number) <= args.size()) {
      filled += args[static_cast<std::size_t>(number) - 1];
      at += 3;
    } else {
      filled += text[at++];
    }
  }
  return filled;
}

// Sorted and without duplicates: "{2}{1}{2}" gives 1, 2.
std::vector<int> PlaceholdersOf(std::string_view text) {
  std::vector<int> numbers;
  for (std::size_t at = 0; at < text.size(); ++at)
    if (int number = PlaceholderAt(text, at)) numbers.push_back(number);
  std::ranges::sort(numbers);
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace korvane
