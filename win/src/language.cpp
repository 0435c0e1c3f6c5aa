/*
 * Works out the language of the console output from two things: the user's interface language as a
 * locale tag, and whether the output code page (the console's, or the ANSI one when the handle is
 * no console) holds every Chinese text of the catalogue.
 */
#include "kwin/language.h"

#include "korvane/catalogue.h"
#include "kwin/text.h"

namespace kwin {

std::string UserInterfaceLanguage() {
  wchar_t tag[LOCALE_NAME_MAX_LENGTH] = {};
  LCID language = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(language, tag, LOCALE_NAME_MAX_LENGTH, 0) == 0) return {};
  return Narrow(tag);
}

bool HoldsChineseTexts(unsigned codePage) {
  std::string texts;
  for (std::size_t i = 0; i < korvane::kTextIdCount; ++i)
    texts += korvane::TextOf(static_cast<korvane::TextId>(i), korvane::Language::Chinese);
  return FitsCodePage(texts, codePage);
}

korvane::Language ConsoleLanguage(HANDLE output) {
  DWORD mode = 0;
  unsigned codePage = GetConsoleMode(output, &mode) ? GetConsoleOutputCP() : GetACP();
  return korvane::ChooseConsoleLanguage(UserInterfaceLanguage(), HoldsChineseTexts(codePage));
}

}  // namespace kwin
