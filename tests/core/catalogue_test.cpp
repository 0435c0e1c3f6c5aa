#include "korvane/catalogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "code_points.h"
#include "korvane/text.h"

namespace korvane {
namespace {

constexpr Language kLanguages[] = {Language::Chinese, Language::English};

const char* NameOf(Language language) {
  return language == Language::Chinese ? "Chinese" : "English";
}

// Says in one language while it lives.
class Speaking {
 public:
  explicit Speaking(Language language) : before_(CurrentLanguage()) { SetLanguage(language); }
  ~Speaking() { SetLanguage(before_); }
  Speaking(const Speaking&) = delete;
  Speaking& operator=(const Speaking&) = delete;

 private:
  Language before_;
};

TEST(Catalogue, HasATextForEveryIdentifierInEveryLanguage) {
  for (std::size_t i = 0; i < kTextIdCount; ++i) {
    auto id = static_cast<TextId>(i);
    for (Language language : kLanguages)
      EXPECT_FALSE(TextOf(id, language).empty()) << TextIdName(id) << " in " << NameOf(language);
  }
}

// Each language may place the placeholders where its sentence needs them,
// but both fill in the same ones, numbered from 1 without a gap; a brace
// before a digit is always one of them, never a typo such as {0} or {10}.
TEST(Catalogue, TextsOfOneIdentifierHoldTheSamePlaceholders) {
  for (std::size_t i = 0; i < kTextIdCount; ++i) {
    auto id = static_cast<TextId>(i);
    SCOPED_TRACE(std::string(TextIdName(id)));
    std::string_view chinese = TextOf(id, Language::Chinese);
    std::string_view english = TextOf(id, Language::English);
    std::vector<int> numbers = PlaceholdersOf(chinese);
    EXPECT_EQ(PlaceholdersOf(english), numbers) << chinese << " / " << english;
    for (std::size_t n = 0; n < numbers.size(); ++n) EXPECT_EQ(numbers[n], static_cast<int>(n + 1));
    for (std::string_view text : {chinese, english}) {
      for (std::size_t at = text.find('{'); at != std::string_view::npos;
           at = text.find('{', at + 1)) {
        bool digit = at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9';
        bool placeholder = at + 2 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9' &&
                           text[at + 2] == '}';
        EXPECT_TRUE(!digit || placeholder) << text;
      }
    }
  }
}

// A Western system shows the English texts whole: none holds a character
// beyond the Latin, general punctuation and symbol blocks (CJK would draw as
// boxes).
TEST(Catalogue, EnglishTextsHoldNoEastAsianCharacter) {
  for (std::size_t i = 0; i < kTextIdCount; ++i) {
    auto id = static_cast<TextId>(i);
    std::string_view text = TextOf(id, Language::English);
    EXPECT_EQ(code_points::FirstEastAsian(text), 0u) << TextIdName(id) << ": " << text;
  }
}

// The English texts korvane and brox have always shown stay the same
// whatever the language.
TEST(Catalogue, FixedEnglishTextsAreTheSameInBothLanguages) {
  const TextId fixed[] = {
      TextId::ErrorCannotOpenFile, TextId::ErrorCannotCreateFile, TextId::ErrorCannotCreateFolder,
      TextId::ErrorUnableToWrite,  TextId::ErrorCreateKey,        TextId::ErrorSetData,
      TextId::BroxNoJavaHome,      TextId::BroxNoPellDir,
  };
  for (TextId id : fixed)
    EXPECT_EQ(TextOf(id, Language::English), TextOf(id, Language::Chinese)) << TextIdName(id);
}

TEST(FillPlaceholders, PutsEachArgumentWhereItsNumberStandsOnce) {
  struct Case {
    const char* text;
    std::vector<std::string> args;
    const char* filled;
  };
  const Case cases[] = {
      {"共 {1} 个，最多 {2} 个", {"9000", "8191"}, "共 9000 个，最多 8191 个"},
      {"{2} in row {1}", {"3", "Module name"}, "Module name in row 3"},
      {"{1} and {1}", {"a"}, "a and a"},
      {"{1}", {""}, ""},
      // What an argument holds is never read again.
      {"{1}{2}", {"{2}", "x"}, "{2}x"},
      // Braces that are no placeholder, and a placeholder without argument.
      {"{0} {10} {a} { {1} {3}", {"x"}, "{0} {10} {a} { x {3}"},
      {"100%{1}}", {"5"}, "100%5}"},
      {"", {"x"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FillPlaceholders(c.text, c.args), c.filled);
  }
}

TEST(PlaceholdersOf, ListsEachNumberOnceInOrder) {
  EXPECT_EQ(PlaceholdersOf("{3}{1}{3}{2}"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(PlaceholdersOf("{0}{10}{}{"), std::vector<int>{});
  EXPECT_EQ(PlaceholdersOf("无"), std::vector<int>{});
}

TEST(Say, SpeaksTheLanguageSetAndFillsNumbersAndTexts) {
  const std::string tool = R"(C:\工具\zemblor.exe)";
  {
    Speaking english(Language::English);
    EXPECT_EQ(Say(TextId::ErrorCommandTooLong, std::size_t{9000}, 8191),
              "The command line is too long to run: 9000 characters, at most 8191 allowed");
    EXPECT_EQ(Say(TextId::LineProgramNotFound, tool), "Program not found: " + tool);
    EXPECT_EQ(Say(TextId::LineRunStopped), "Stopped by the user");
  }
  Speaking chinese(Language::Chinese);
  EXPECT_EQ(Say(TextId::ErrorCommandTooLong, 9000u, 8191),
            "命令行过长，无法执行：共 9000 个字符，最多允许 8191 个");
  EXPECT_EQ(Say(TextId::LineProgramNotFound, std::string_view(tool)), "找不到程序：" + tool);
}

TEST(Say, IsChineseUntilALanguageIsSet) {
  // The tests of the texts of core, korvane and brox read Chinese.
  EXPECT_EQ(CurrentLanguage(), Language::Chinese);
  EXPECT_EQ(Say(TextId::LineRunStopped), "运行已被用户停止");
}

TEST(ChooseLanguage, TheSettingForcesOneElseTheInterfaceLanguageDecides) {
  struct Case {
    std::optional<std::string_view> setting;
    std::string_view system;
    Language chosen;
  };
  const Case cases[] = {
      {std::nullopt, "zh-CN", Language::Chinese},
      {std::nullopt, "zh-TW", Language::Chinese},
      {std::nullopt, "zh-Hant-HK", Language::Chinese},
      {std::nullopt, "zh", Language::Chinese},
      {std::nullopt, "ZH-cn", Language::Chinese},
      {std::nullopt, "en-US", Language::English},
      {std::nullopt, "ja-JP", Language::English},
      {std::nullopt, "de", Language::English},
      // Zhuang is not Chinese; no language known is not either.
      {std::nullopt, "za-CN", Language::English},
      {std::nullopt, "zha", Language::English},
      {std::nullopt, "", Language::English},
      {"en", "zh-CN", Language::English},
      {"EN", "zh-CN", Language::English},
      {"zh", "en-US", Language::Chinese},
      {"Zh", "", Language::Chinese},
      // A missing key reads as "0"; these and every other value follow the
      // system.
      {"0", "en-US", Language::English},
      {"0", "zh-CN", Language::Chinese},
      {"", "zh-CN", Language::Chinese},
      {"fr", "zh-CN", Language::Chinese},
      {"zh-CN", "en-US", Language::English},
      {"english", "zh-CN", Language::Chinese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting.value_or("(none)")) + " on " + std::string(c.system));
    EXPECT_EQ(ChooseLanguage(c.setting, c.system), c.chosen);
  }
}

TEST(ChooseConsoleLanguage, IsChineseOnlyWhereTheOutputCanShowIt) {
  EXPECT_EQ(ChooseConsoleLanguage("zh-CN", true), Language::Chinese);
  EXPECT_EQ(ChooseConsoleLanguage("zh-TW", true), Language::Chinese);
  EXPECT_EQ(ChooseConsoleLanguage("zh-CN", false), Language::English);
  EXPECT_EQ(ChooseConsoleLanguage("en-US", true), Language::English);
  EXPECT_EQ(ChooseConsoleLanguage("", true), Language::English);
}

}  // namespace
}  // namespace korvane
