#pragma once
// Which language korvane and brox speak: Chinese, the system's own, or
// English.

#include <optional>
#include <string_view>

namespace korvane {

enum class Language { Chinese, English };

// korvane's language. The value of the key "lang" in section "ui" of the
// settings file forces it: "zh" Chinese, "en" English, ASCII case ignored.
// A missing or any other value follows the user's interface language, a
// language tag such as "zh-CN" or "en-US": Chinese for "zh" and every
// "zh-..." tag, English for any other (an empty one included).
Language ChooseLanguage(std::optional<std::string_view> setting,
                        std::string_view interfaceLanguage);

// brox's language, by its console: Chinese when the user's interface
// language is Chinese (as above) and the code page its output is shown or
// written in holds the Chinese texts; English otherwise, so that a console
// that cannot show Chinese never shows question marks.
Language ChooseConsoleLanguage(std::string_view interfaceLanguage, bool outputHoldsChinese);

}  // namespace korvane
