// Every text korvane and brox show comes from the catalogue: no source file
// of app/, core/, win/ or launcher/ holds a literal that words something for
// the user, except the catalogues themselves.
//
// A string literal words something when it holds a character beyond ASCII
// as written, or when it starts with two words of two letters or more with
// a blank between them ("Cannot create", "the main window"). Escapes such
// as "\u00B9" name characters korvane handles, not words. Comments,
// character literals and #include lines hold no literal. kNotWording lists
// the literals of the second kind that are syntax or data, not words.
//
// The uninstaller's script names the Explorer verb by its menu text in each
// language, as the catalogue words it. Every English text of the installer
// and of the READMEs names only English names, or names without language.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "code_points.h"
#include "korvane/catalogue.h"
#include "source_tree.h"

namespace {

using source_tree::Literal;
using source_tree::Literals;
using source_tree::Read;
using source_tree::SourceFiles;

const char* const kCatalogues[] = {"core/src/catalogue_en.cpp", "core/src/catalogue_zh.cpp"};

const char* const kNotWording[] = {
    "if errorlevel 1 exit /b 1",  // a script line
    "MS Sans Serif",              // a font
    "korvane alx maker",          // a field's first value, written into ALX files
    // The kinds of the controls map in docs/.
    "tab sheet",
    "page control",
    "group box",
    "check box",
    "status pane",
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether a literal, as written, words something for the user.
bool Words(std::string_view text) {
  if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return true;
  if (std::ranges::find(kNotWording, text) != std::end(kNotWording)) return false;
  std::size_t at = text.find_first_not_of(" \t");
  auto word = [&](bool underscore) {
    std::size_t start = at;
    while (at < text.size() && (IsLetter(text[at]) || (underscore && text[at] == '_'))) ++at;
    return at - start >= 2;
  };
  if (at == std::string_view::npos || !word(true)) return false;
  if (at >= text.size() || text[at] != ' ') return false;
  ++at;
  return word(false);
}

std::vector<Literal> Wording(const std::string& file) {
  std::vector<Literal> wording;
  for (Literal& literal : Literals(Read(file)))
    if (Words(literal.text)) wording.push_back(std::move(literal));
  return wording;
}

template <std::size_t N>
bool Listed(const char* const (&list)[N], const std::string& file) {
  return std::ranges::find(list, file) != std::end(list);
}

TEST(SourceTexts, NoSourceWordsATextOutsideTheCatalogue) {
  std::vector<std::string> files = SourceFiles();
  ASSERT_GT(files.size(), 50u);
  std::string found;
  for (const std::string& file : files) {
    if (Listed(kCatalogues, file)) continue;
    for (const Literal& literal : Wording(file))
      found += file + ":" + std::to_string(literal.line) + ": \"" + literal.text + "\"\n";
  }
  EXPECT_EQ(found, "") << "put these texts into the catalogue (core/korvane/text_ids.def)";
}

// The value of `!define name "value"` in an installer script, or nothing.
std::optional<std::string> Defined(const std::string& script, const std::string& name) {
  std::string start = "\n!define " + name + " \"";
  std::size_t at = script.find(start);
  if (at == std::string::npos) return std::nullopt;
  at += start.size();
  return script.substr(at, script.find('"', at) - at);
}

TEST(SourceTexts, TheUninstallerFindsTheVerbWhicheverLanguageNamedIt) {
  using korvane::Language;
  std::string script = Read("packaging/NSIS.template.in");
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(Defined(script, "VERB"),
            std::string(korvane::TextOf(korvane::TextId::ExplorerVerb, Language::Chinese)));
  EXPECT_EQ(Defined(script, "VERB_EN"),
            std::string(korvane::TextOf(korvane::TextId::ExplorerVerb, Language::English)));
}

// The texts of an installer script's `LangString name ${LANG_language} "text"`
// lines in that language, by name.
std::vector<std::pair<std::string, std::string>> LangStrings(const std::string& script,
                                                             const std::string& language) {
  std::vector<std::pair<std::string, std::string>> texts;
  std::istringstream lines(script);
  std::string line;
  const std::string mark = " ${LANG_" + language + "} \"";
  while (std::getline(lines, line)) {
    std::size_t at = line.find(mark);
    if (!line.starts_with("LangString ") || at == std::string::npos) continue;
    std::string name = line.substr(11, at - 11);
    std::size_t start = at + mark.size();
    texts.emplace_back(name, line.substr(start, line.rfind('"') - start));
  }
  return texts;
}

// The part of a text from the line that starts with `first` to the one that
// starts with `end` (or to its end).
std::string Between(const std::string& text, const std::string& first, const std::string& end) {
  std::size_t from = text.find("\n" + first);
  std::size_t to = end.empty() ? std::string::npos : text.find("\n" + end, from);
  return from == std::string::npos ? ""
                                   : text.substr(from, to == std::string::npos ? to : to - from);
}

// A Western system draws East Asian characters as boxes, and an English
// window shows no Chinese caption to look for.
TEST(SourceTexts, EnglishTextsOfTheInstallerAndTheReadmesHoldNoEastAsianName) {
  std::string script = Read("packaging/NSIS.template.in");
  std::vector<std::pair<std::string, std::string>> english = LangStrings(script, "ENGLISH");
  ASSERT_EQ(english.size(), LangStrings(script, "SIMPCHINESE").size());
  ASSERT_GT(english.size(), 20u);
  struct Part {
    std::string label, text;
  };
  std::vector<Part> parts;
  for (const auto& [name, text] : english) parts.push_back({"the installer's " + name, text});
  parts.push_back({"README.txt", Between(Read("packaging/README.txt.in"),
                                         "Korvane @PROJECT_VERSION@ — a toolkit", "")});
  parts.push_back(
      {"README.md", Between(Read("README.md"), "## Installing and trying it", "## Two commands")});
  for (const Part& part : parts) {
    SCOPED_TRACE(part.label);
    EXPECT_GT(part.text.size(), 10u);
    char32_t found = code_points::FirstEastAsian(part.text);
    EXPECT_EQ(found, 0u) << "U+" << std::hex << static_cast<unsigned>(found);
  }
}

// The pane's line for a missing loader tool tells the user to add the
// simulated handheld by the name the installer's components page gives it.
TEST(SourceTexts, TheMissingLoaderLineNamesTheInstallersComponent) {
  using korvane::Language;
  std::string script = Read("packaging/NSIS.template.in");
  struct Case {
    const char* language;
    Language spoken;
    const char *open, *close;
  };
  for (const Case& c : {Case{"ENGLISH", Language::English, "\"", "\""},
                        Case{"SIMPCHINESE", Language::Chinese, "“", "”"}}) {
    SCOPED_TRACE(c.language);
    std::string name;
    for (const auto& [id, text] : LangStrings(script, c.language))
      if (id == "SecSimulatedName") name = text;
    ASSERT_FALSE(name.empty());
    std::string_view line = korvane::TextOf(korvane::TextId::LineLoaderToolNotFound, c.spoken);
    EXPECT_NE(line.find(c.open + name + c.close), std::string_view::npos) << line;
  }
}

TEST(SourceTexts, TheRuleTellsWordsFromSyntax) {
  struct Case {
    const char* source;
    std::vector<std::string> wording;
  };
  const Case cases[] = {
      {R"(throw Error("Cannot create " + folder);)", {"Cannot create "}},
      {R"(AppendLine("保存完成！"); // "注释")", {"保存完成！"}},
      {R"(Arg(x, "第 " + n + " 行"))", {"第 ", " 行"}},
      {R"(run(" -usb radio on"); run("cmd.exe /c "); f("a", "x y");)", {}},
      {R"(f("\u00B9", "\\", "\"", '"', "%1"))", {}},
      {"/* \"块注释\" */ g(\"Not an automation object\");", {"Not an automation object"}},
      {"#include \"a b.h\"\nx = 'a' + \"the main window\";", {"the main window"}},
      {R"raw(f(R"(中"文)", "_NewEnum gave no enumerator");)raw",
       {"中\"文", "_NewEnum gave no enumerator"}},
      {R"(font = "MS Sans Serif"; line = "if errorlevel 1 exit /b 1";)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<std::string> wording;
    for (const Literal& literal : Literals(c.source))
      if (Words(literal.text)) wording.push_back(literal.text);
    EXPECT_EQ(wording, c.wording);
  }
  std::vector<Literal> literals =
      Literals("a\n/* x\ny */ b(\"one two\");\nc(R\"(p\nq)\", \"er rr\")");
  ASSERT_EQ(literals.size(), 3u);
  EXPECT_EQ(literals[0].line, 3);
  EXPECT_EQ(literals[1].line, 4);
  EXPECT_EQ(literals[2].line, 5);
}

}  // namespace
