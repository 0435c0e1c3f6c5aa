#pragma once
// What the system says of the user's language, for the choice of the
// language korvane and brox speak (korvane/language.h).

#include <windows.h>

#include <string>

#include "korvane/language.h"

namespace kwin {

// The user's interface language as a language tag ("zh-CN", "en-US"); empty
// when the system names none.
std::string UserInterfaceLanguage();

// Whether the code page holds every Chinese text of the catalogue.
bool HoldsChineseTexts(unsigned codePage);

// brox's language for its output: a console shows what its output code
// page holds; a file or pipe gets the ANSI code page.
korvane::Language ConsoleLanguage(HANDLE output);

}  // namespace kwin
