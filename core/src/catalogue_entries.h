#pragma once
// The catalogues' tables, one per language, each an identifier and its text.

#include <span>
#include <string_view>

#include "korvane/catalogue.h"

namespace korvane {

struct CatalogueEntry {
  TextId id;
  std::string_view text;
};

std::span<const CatalogueEntry> ChineseTexts();
std::span<const CatalogueEntry> EnglishTexts();

}  // namespace korvane
