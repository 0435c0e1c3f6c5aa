#pragma once
// Every text korvane and brox show, in one catalogue per language: the
// Chinese one (catalogue_zh.cpp) words them as the system always has, the
// English one (catalogue_en.cpp) as an English Windows utility would. Code
// holds identifiers (text_ids.def), never the texts themselves.
//
// A text may hold placeholders {1} to {9}, filled in by the arguments of Say
// in order; each language places them where its sentence needs them. Every
// other brace is text. To add a text: an identifier in text_ids.def that says
// what the text is for (and what its placeholders hold), and its text in both
// catalogues; the catalogue tests check that both have it with the same
// placeholders. All texts are UTF-8.

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/language.h"

namespace korvane {

enum class TextId {
#define TEXT_ID(name) name,
#include "korvane/text_ids.def"
#undef TEXT_ID
};

inline constexpr std::size_t kTextIdCount = 0
#define TEXT_ID(name) +1
#include "korvane/text_ids.def"
#undef TEXT_ID
    ;

// The language Say speaks, set once at the program's start; Chinese until set.
void SetLanguage(Language language);
Language CurrentLanguage();

// The text of an identifier in a language, placeholders unfilled; empty when
// that catalogue lacks it.
std::string_view TextOf(TextId id, Language language);

// The identifier's name, as text_ids.def spells it.
std::string_view TextIdName(TextId id);

// The text with each placeholder {n} replaced by args[n - 1], in one pass:
// what an argument holds is never read as a placeholder. A placeholder
// without an argument stays as it is.
std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& args);

// The numbers of the placeholders a text holds, ascending, each once.
std::vector<int> PlaceholdersOf(std::string_view text);

// One argument of Say: a text, or a number written in decimal.
template <class T>
concept TextNumber = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

class TextArg {
 public:
  TextArg(std::string_view text) : text_(text) {}
  template <TextNumber Number>
  TextArg(Number number) : text_(std::to_string(number)) {}

  std::string&& Take() { return std::move(text_); }

 private:
  std::string text_;
};

// The identifier's text in the current language with its placeholders filled.
template <class... Args>
std::string Say(TextId id, Args&&... args) {
  std::vector<std::string> filled;
  filled.reserve(sizeof...(args));
  (filled.push_back(TextArg(std::forward<Args>(args)).Take()), ...);
  return FillPlaceholders(TextOf(id, CurrentLanguage()), filled);
}

}  // namespace korvane
