/*
 * Picks the language: a setting of zh or en, in any case, wins; any other setting, or none, falls
 * back to the interface language tag. The console gets Chinese only when that tag is Chinese and
 * the output can also hold it.
 */
#include "korvane/language.h"

#include "korvane/text.h"

namespace korvane {

namespace {

// "zh" alone or as the first subtag of a tag ("zh-CN", "zh-Hant-TW").
bool IsChineseTag(std::string_view tag) {
  // With no - or _, find gives npos and substr keeps the whole tag.
  std::string_view language = tag.substr(0, tag.find_first_of("-_"));
  return EqualsIgnoringCase(language, "zh");
}

}  // namespace

Language ChooseLanguage(std::optional<std::string_view> setting,
                        std::string_view interfaceLanguage) {
  if (setting && EqualsIgnoringCase(*setting, "zh")) return Language::Chinese;
  if (setting && EqualsIgnoringCase(*setting, "en")) return Language::English;
  return IsChineseTag(interfaceLanguage) ? Language::Chinese : Language::English;
}

Language ChooseConsoleLanguage(std::string_view interfaceLanguage, bool outputHoldsChinese) {
  return IsChineseTag(interfaceLanguage) && outputHoldsChinese ? Language::Chinese
                                                               : Language::English;
}

}  // namespace korvane
