// The user's language as the system reports it. The cases run in the
// Chinese locale and once more in a Western one (see CMakeLists.txt).

#include "kwin/language.h"

#include <gtest/gtest.h>

#include "kwin/handle.h"

namespace kwin {
namespace {

// What each locale's users are to get.
korvane::Language Expected() {
  return GetACP() == 936 ? korvane::Language::Chinese : korvane::Language::English;
}

TEST(Language, TheUserInterfaceLanguageIsTheLocales) {
  std::string tag = UserInterfaceLanguage();
  SCOPED_TRACE(tag);
  EXPECT_FALSE(tag.empty());
  EXPECT_EQ(korvane::ChooseLanguage(std::nullopt, tag), Expected());
}

TEST(Language, ChineseTextsNeedAChineseCodePage) {
  EXPECT_TRUE(HoldsChineseTexts(936));
  EXPECT_TRUE(HoldsChineseTexts(CP_UTF8));
  for (unsigned codePage : {437u, 850u, 1252u, 932u, 949u})
    EXPECT_FALSE(HoldsChineseTexts(codePage)) << codePage;
}

// Written to a pipe or file, brox's output is in the ANSI code page.
TEST(Language, BroxSpeaksTheLocalesLanguageIntoAPipe) {
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
  Handle reader(read), writer(write);
  EXPECT_EQ(ConsoleLanguage(writer.get()), Expected());
}

}  // namespace
}  // namespace kwin
