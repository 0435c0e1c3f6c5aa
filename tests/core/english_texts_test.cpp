// core's own texts in English: each built from the English catalogue, with
// its parts in the places the English sentence gives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "korvane/catalogue.h"
#include "korvane/child_start.h"
#include "korvane/command_line.h"
#include "korvane/error.h"
#include "korvane/listing.h"
#include "korvane/path_form.h"
#include "korvane/questions.h"
#include "korvane/script_lines.h"
#include "korvane/settings_file.h"

namespace korvane {
namespace {

// The fixture switches the whole program to English for one test and back to Chinese afterwards,
// so later tests still see the default texts.
class InEnglish : public ::testing::Test {
 protected:
  InEnglish() { SetLanguage(Language::English); }
  ~InEnglish() override { SetLanguage(Language::Chinese); }
};

// The text of the error the call throws.
std::string Refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& error) {
    return error.what();
  }
  return "(nothing thrown)";
}

// With 21 names, only the first 20 are listed, followed by a line giving the total. One name uses
// the singular wording.
TEST_F(InEnglish, Questions) {
  std::vector<std::string> names;
  for (int i = 1; i <= 21; ++i) names.push_back("m" + std::to_string(i));
  std::string question = DeleteQuestion(names);
  EXPECT_TRUE(question.starts_with("Delete these modules?\nm1\nm2\n")) << question;
  EXPECT_TRUE(question.ends_with("\nm20\n… 21 modules in all")) << question;
  EXPECT_EQ(DeleteQuestion({"m1", "m2"}), "Delete these modules?\nm1\nm2");
  EXPECT_EQ(DeleteQuestion({"m1"}), "Delete this module?\nm1");
  EXPECT_EQ(WipeQuestion(WipeScope::Applications),
            "Wipe the handheld?\n-a: erases all applications on the handheld; the file system "
            "stays.");
}

TEST_F(InEnglish, Refusals) {
  // This code page fit test accepts only bytes below 0x80, so "€" and "ø" fail it.
  auto fitsAscii = [](std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  struct Case {
    const char* label;
    std::function<void()> call;
    std::string text;
  };
  // Three characters of "D:\" plus 300 exceed the 258-character limit named in the message.
  const std::string longFolder = "D:\\" + std::string(300, 'x');
  const Case cases[] = {
      {"quote", [] { QuoteArg("a\"b", Route::Direct, {}, "Module name in row 3"); },
       "Module name in row 3 \"a\"b\" cannot go on a command line: it contains a double quote"},
      {"no what", [] { QuoteArg("a\nb", Route::Direct); },
       "Text \"a\\x0Ab\" cannot go on a command line: it contains a line break"},
      {"variable", [] { CmdSlashC("echo %PATH%"); },
       "Command line \"echo %PATH%\" cannot go on a command line: the command interpreter would "
       "replace %PATH% in it with a variable's value"},
      {"code page",
       [&] {
         // The Scripts role gives the wording "the code page of the command line, 437,", unlike
         // the Programs wording in the Chinese test.
         QuoteArg("D:\\€", Route::Batch, {}, "COD folder",
                  {{437, CodePageRole::Scripts, fitsAscii}});
       },
       "COD folder \"D:\\€\" cannot go on a command line: it contains a character that the code "
       "page of the command line, 437, cannot represent: U+20AC"},
      {"device", [] { CheckOutputFolder(R"(D:\cod\con.txt)", FolderUse::Entered, "COD folder"); },
       "COD folder \"D:\\cod\\con.txt\": \"con.txt\" is a device name, which Windows takes for a "
       "device, not a folder. Choose another name"},
      {"relative", [] { CheckOutputFolder("cod", FolderUse::Entered, "COD folder"); },
       "COD folder \"cod\" is not a full path: enter a folder that starts with a drive letter "
       "(such as D:\\cod) or a network folder (such as \\\\server\\share\\cod)"},
      {"too long", [&] { InFolderLines(longFolder, "COD folder"); },
       "COD folder \"" + longFolder +
           "\" is too long: the command interpreter can enter folders of at most 258 characters"},
      {"program", [] { ProgramFile("zemblor -u dir", R"(C:\windows\system32)"); },
       "Program \"zemblor\" is not a full path; korvane does not search any folder for it"},
      {"command", [] { CheckCommandLineLength("cmd /c " + std::string(9000, 'x')); },
       "The command line is too long to run: 9007 characters, at most 8191 allowed"},
      {"slash", [] { CheckOutputFolder("D:/cod", FolderUse::Entered, "COD folder"); },
       "COD folder \"D:/cod\" contains \"/\": separate its folders with \"\\\""},
      {"path beyond the code page",
       [&] {
         // The short-name lookup returns nothing, so no fallback name exists and the path is
         // refused.
         PathForm(
             "D:\\Søren\\cod", {{437, CodePageRole::Scripts, fitsAscii}},
             [](std::string_view) { return std::nullopt; }, "COD folder", PathKind::Folder);
       },
       "COD folder \"D:\\Søren\\cod\" contains a character that the code page of the command "
       "line, 437, cannot write, U+00F8, and has no short name that this code page can write, so "
       "korvane cannot write it into a batch script: choose a folder whose names use only "
       "letters of that code page"},
  };
  // Each refusal is compared word for word, so inserts out of place or missing punctuation would
  // fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Refusal(c.call), c.text);
  }
}

// The English texts a user meets most, each with its inserts filled by
// distinct words: the whole sentence reads with every insert in its place.
TEST_F(InEnglish, TextsUsersMeetMostReadWholeWithTheirInserts) {
  // A catalogue text, the inserts to fill it with, and the full sentence expected.
  struct Case {
    TextId id;
    std::vector<std::string> inserts;
    std::string sentence;
  };
  const Case cases[] = {
      {TextId::ErrorCannotOpenFile,
       {"C:\\k\\dir.txt", "Access is denied"},
       "Cannot open file \"C:\\k\\dir.txt\". Access is denied"},
      {TextId::ErrorCannotCreateFile,
       {"C:\\k\\tempb.bat", "The disk is full"},
       "Cannot create file \"C:\\k\\tempb.bat\". The disk is full"},
      {TextId::ErrorLineNotInCodePage,
       {"Script line", "cd D:\\Ørsted", "the code page of the command line, 437,",
        "the batch file"},
       "Script line \"cd D:\\Ørsted\" contains characters that the code page of the command line, "
       "437, cannot represent, so it cannot be written to the batch file"},
      {TextId::ErrorNotForCommandLine,
       {"Module name in row 2", "a\"b", "it contains a double quote"},
       "Module name in row 2 \"a\"b\" cannot go on a command line: it contains a double quote"},
      {TextId::ErrorListingEmpty,
       {"C:\\k\\dir.txt"},
       "The module list \"C:\\k\\dir.txt\" is empty: it has no totals line"},
      {TextId::ErrorCannotLoadPicture,
       {"D:\\shots\\1.bmp", "The data is invalid"},
       "Cannot load the picture \"D:\\shots\\1.bmp\": The data is invalid"},
      {TextId::ErrorCannotDeleteOutput,
       {"C:\\k\\bmp.txt", "Access is denied"},
       "Cannot delete the old output file \"C:\\k\\bmp.txt\": Access is denied"},
      {TextId::ErrorSettingValue,
       {"COD folder", "D:\\Ørsted", "contains characters outside the system's code page",
        "C:\\k\\ini\\set.ini"},
       "COD folder \"D:\\Ørsted\" contains characters outside the system's code page, so the "
       "settings file C:\\k\\ini\\set.ini cannot hold it unchanged. Not saved"},
      {TextId::ErrorSettingCut,
       {"Screenshot folder", "C:\\k\\ini\\set.ini", "2047"},
       "Screenshot folder in the settings file C:\\k\\ini\\set.ini is longer than 2047 "
       "characters; only the first 2047 were read"},
      {TextId::LineFolderNotSaved,
       {"It is not a full path", "COD folder", "D:\\cod"},
       "It is not a full path. COD folder not saved; it stays \"D:\\cod\""},
      {TextId::LineNoScreenshot,
       {"D:\\shots\\1.bmp"},
       "No screenshot file was made: D:\\shots\\1.bmp"},
      {TextId::LineNoCodMade,
       {"D:\\jar\\Hello.cod"},
       "The compiler made no COD file: D:\\jar\\Hello.cod"},
      {TextId::LineFailedWithLargeCode,
       {"3221225477", "0xC0000005"},
       "The command failed with exit code 3221225477 (0xC0000005)"},
      {TextId::LineExplorerVerbNotOurs,
       {"&Send to HX", "D:\\other\\zemblor.exe -u load \"%1\""},
       "The menu entry \"&Send to HX\" belongs to another installation (command: "
       "D:\\other\\zemblor.exe -u load \"%1\") and was not removed"},
      {TextId::ErrorViewerNeedsSpreadsheet,
       {"D:\\cod\\Hello.xml", "Show"},
       "Showing the call table needs a spreadsheet program that answers to the automation name "
       "excel.application (such as Microsoft Excel), and this computer has none. Install one and "
       "press \"Show\" again, or open the call table \"D:\\cod\\Hello.xml\" in another "
       "spreadsheet program"},
      {TextId::QuestionStopAndExit,
       {"reading the module list"},
       "korvane is reading the module list. Stop it and exit?"},
      {TextId::TitleRunning,
       {"Korvane", "taking a screenshot", "12"},
       "Korvane - taking a screenshot, 12 s (press Esc to stop)"},
  };
  // The identifier's name traces each case, and the catalogue text is filled in insert order.
  for (const Case& c : cases) {
    SCOPED_TRACE(TextIdName(c.id));
    EXPECT_EQ(FillPlaceholders(TextOf(c.id, Language::English), c.inserts), c.sentence);
  }
}

TEST_F(InEnglish, SettingsAndLabels) {
  // A leading blank is flagged. 2048 characters is one more than the 2047 allowed.
  EXPECT_EQ(SettingValueProblem(" D:\\cod"), "begins or ends with a blank");
  EXPECT_EQ(SettingValueProblem(std::string(2048, 'x')), "is longer than 2047 characters");
  // The marker is appended after the label's own trailing blank. A label that already carries it
  // comes back unchanged.
  EXPECT_EQ(MarkedAsLastRead("Modules: 12 "), "Modules: 12  (last read)");
  EXPECT_EQ(MarkedAsLastRead("Modules: 12  (last read)"), "Modules: 12  (last read)");
}

}  // namespace
}  // namespace korvane
