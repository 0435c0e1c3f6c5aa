/*
 * Tests PathForm, which chooses how a path is written for a set of code pages. When every code
 * page can write the path, it is returned as given. Otherwise the result is built on the short
 * form of the deepest existing folder the file system reports, and an Error naming the code page
 * and the first character it cannot write is thrown when no form fits. Each CodePage pairs a
 * number and a role with a predicate saying whether a text fits. RecordingHost plays the file
 * system from a map and records every path asked, so a test can also check that no lookup
 * happened.
 */
#include "korvane/path_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "korvane/error.h"

namespace korvane {
namespace {

// True only when every byte is below 0x80, so any multibyte UTF-8 character fails.
bool FitsAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII and U+0080 to U+00FF, which are C2 80 to C3 BF in UTF-8.
bool FitsLatin1(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) continue;
    // A lead byte other than C2 or C3, or one at the very end, is a character outside the range.
    // The byte after it is not examined.
    if ((byte != 0xC2 && byte != 0xC3) || at + 1 >= text.size()) return false;
    // Skips the second byte, so the loop resumes at the next character.
    ++at;
  }
  return true;
}

// A Western system's: the console's code page without "ø", the system's
// with it.
const CodePage kConsole{437, CodePageRole::Scripts, FitsAscii};
// kConsole fits ASCII only and takes the Scripts role; kSystem fits Latin-1 and takes the Programs
// role. "ø" (C3 B8) therefore fits kSystem but not kConsole.
const CodePage kSystem{1252, CodePageRole::Programs, FitsLatin1};

// Stands in for the file system: the paths that exist, each with the short
// form the system gives it, and every path asked about.
struct RecordingHost {
  // Maps each existing long path to its short form; a path missing from the map counts as not
  // existing.
  std::map<std::string, std::string> shortForms;
  std::vector<std::string> asked;

  // The lambda captures this, so the host must outlive every call made through the returned
  // function.
  ShortFormOf Function() {
    return [this](std::string_view path) -> std::optional<std::string> {
      // Recorded before the lookup, so paths that do not exist are listed too.
      asked.emplace_back(path);
      auto found = shortForms.find(std::string(path));
      if (found == shortForms.end()) return std::nullopt;
      return found->second;
    };
  }
};

TEST(PathForm, TheLongFormWhereItFitsElseTheShortFormOfTheDeepestExistingFolder) {
  struct Case {
    const char* label;
    std::string path;
    std::map<std::string, std::string> existing;
    std::string form;
  };
  // Contains "ø", which kConsole cannot write, so each case built on it needs a short form.
  const std::string documents = "C:\\users\\S\u00F8ren\\Documents";
  const Case cases[] = {
      {"fits", R"(C:\Korvane\COD)", {{R"(C:\Korvane)", R"(C:\KORVANE)"}}, R"(C:\Korvane\COD)"},
      {"names still to be made after the deepest existing folder",
       documents + "\\Korvane\\COD",
       {{documents, R"(C:\users\SREN~1\DOCUME~1)"},
        {"C:\\users\\S\u00F8ren", R"(C:\users\SREN~1)"}},
       R"(C:\users\SREN~1\DOCUME~1\Korvane\COD)"},
      {"an existing file keeps its own name",
       "C:\\S\u00F8ren\\Hello.cod",
       {{"C:\\S\u00F8ren", R"(C:\SREN~1)"},
        {"C:\\S\u00F8ren\\Hello.cod", R"(C:\SREN~1\HELLO.COD)"}},
       R"(C:\SREN~1\Hello.cod)"},
      {"an existing file whose own name does not fit",
       "C:\\data\\S\u00F8ren.cod",
       {{R"(C:\data)", R"(C:\data)"}, {"C:\\data\\S\u00F8ren.cod", R"(C:\data\SREN~1.COD)"}},
       R"(C:\data\SREN~1.COD)"},
      {"an existing folder whose own name does not fit",
       "C:\\S\u00F8ren",
       {{"C:\\", "C:\\"}, {"C:\\S\u00F8ren", R"(C:\SREN~1)"}},
       R"(C:\SREN~1)"},
      {"a folder with its trailing backslash",
       "C:\\S\u00F8ren\\Korvane\\",
       {{"C:\\S\u00F8ren\\Korvane", R"(C:\SREN~1\Korvane)"}},
       R"(C:\SREN~1\Korvane\)"},
      {"a network folder",
       "\\\\srv\\share\\S\u00F8ren\\cods",
       {{"\\\\srv\\share\\S\u00F8ren", R"(\\srv\share\SREN~1)"}},
       R"(\\srv\share\SREN~1\cods)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingHost host{c.existing, {}};
    // The label passed here opens any refusal message, as the refusal cases below show.
    EXPECT_EQ(
        PathForm(c.path, {kConsole, kSystem}, host.Function(), "COD保存路径", PathKind::Folder),
        c.form);
    // A line stays as it was wherever the long form fits.
    if (c.form == c.path) {
      // A path that already fits every code page must not cause a single short-form lookup.
      EXPECT_TRUE(host.asked.empty());
    }
  }
}

TEST(PathForm, RefusesAPathWithNoFormTheCodePagesHoldNamingTheCodePageAndWhatToDo) {
  struct Case {
    const char* label;
    std::string path;
    std::map<std::string, std::string> existing;
    CodePages pages;
    PathKind kind;
    std::string refusal;
  };
  const std::string soren = "C:\\users\\S\u00F8ren";
  const std::string inScript = "，也没有这个代码页写得出的短名称，korvane 无法把它写进批处理脚本：";
  const Case cases[] = {
      {"a volume without short names",
       soren + "\\Korvane\\korvane.exe",
       {{soren + "\\Korvane", soren + "\\Korvane"}},
       {kConsole, kSystem},
       PathKind::ProgramFile,
       "路径“" + soren + "\\Korvane\\korvane.exe”含有命令行使用的代码页 437 写不出的字符 U+00F8" +
           inScript + "请把 korvane 安装到名字只用这个代码页中的字母的文件夹中，如 C:\\Korvane"},
      {"a name still to be made that does not fit",
       "C:\\Korvane\\\u622A\u56FE",
       {{R"(C:\Korvane)", R"(C:\Korvane)"}},
       {kConsole},
       PathKind::Folder,
       "路径“C:\\Korvane\\\u622A\u56FE”含有命令行使用的代码页 437 写不出的字符 U+622A" + inScript +
           "请改用名字只用这个代码页中的字母的文件夹"},
      {"nothing of it exists",
       "D:\\S\u00F8ren\\a.jar",
       {},
       {kConsole},
       PathKind::File,
       "路径“D:\\S\u00F8ren\\a.jar”含有命令行使用的代码页 437 写不出的字符 U+00F8" + inScript +
           "请把文件放到名字只用这个代码页中的字母的文件夹中，文件名也只用这些字母"},
      {"a short form the code page cannot write either",
       soren + "\\a.cod",
       {{soren, "C:\\users\\S\u00F8REN~1"}},
       {kConsole},
       PathKind::File,
       "路径“" + soren + "\\a.cod”含有命令行使用的代码页 437 写不出的字符 U+00F8" + inScript +
           "请把文件放到名字只用这个代码页中的字母的文件夹中，文件名也只用这些字母"},
      {"the system's code page on a command line",
       "C:\\\u5F20\u4F1F\\a.cod",
       {},
       {kSystem},
       PathKind::File,
       "路径“C:\\\u5F20\u4F1F\\a.cod”含有程序读取命令行所用的系统代码页 1252 写不出的字符 U+5F20，"
       "也没有这个代码页写得出的短名称，korvane 无法把它写进命令行："
       "请把文件放到名字只用这个代码页中的字母的文件夹中，文件名也只用这些字母"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingHost host{c.existing, {}};
    try {
      // Worked: in "a volume without short names" the deepest existing folder maps to itself and
      // still holds "ø". No form fits code page 437, so the refusal names U+00F8, and for
      // ProgramFile the advice is about where to install.
      PathForm(c.path, c.pages, host.Function(), "路径", c.kind);
      ADD_FAILURE() << "passed";
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), c.refusal);
    }
  }
  // The system's code page holds "ø": only the console's wants the short form.
  RecordingHost none;
  // Only kSystem is given, and it writes "ø", so the long form comes back unchanged.
  EXPECT_EQ(PathForm(soren, {kSystem}, none.Function(), "路径", PathKind::Folder), soren);
  // Without a file system to ask, only the long form is there.
  EXPECT_THROW(PathForm(soren, {kConsole}, {}, "路径", PathKind::Folder), Error);
}

}  // namespace
}  // namespace korvane
