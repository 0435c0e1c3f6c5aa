// The JAR-to-COD conversion end to end: korvane, cmd.exe, the real brox.exe
// and the stand-in Java runtime, in an application folder whose name holds
// a blank and Chinese characters; the module made is installed onto the
// simulated handheld and read back into the module list, or inspected with
// programs and classes planted beside it.

#include <gtest/gtest.h>

#include <algorithm>

#include "AppFixture.h"
#include "Files.h"
#include "korvane/listing.h"
#include "korvane/text.h"
#include "kwin/process.h"
#include "kwin/text.h"
#include "system_text.h"

namespace korvane::testing {
namespace {

class Conversion : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    // The simulator in place of the recording loader double.
    std::string built = InstallStandIns();
    if (HasFailure()) return;
    jars = app + systemtext::Local("我的 jars\\");
    ASSERT_TRUE(CreateDirectoryW(kwin::Widen(jars).c_str(), nullptr));
    for (const char* extension : {".jar", ".jad"}) {
      ASSERT_TRUE(CopyFileW(kwin::Widen(built + "samples\\Hello" + extension).c_str(),
                            kwin::Widen(jars + "Hello World" + extension).c_str(), FALSE));
    }
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", kwin::Widen(app + "handheld").c_str());
    form->Edit6.SetText("");
    // As the platform's dialogs do, each leaves the current folder at the
    // chosen file's folder.
    for (TOpenDialog* dialog : {&form->OpenDialog2, &form->OpenDialog3})
      dialog->Show = [this](HWND, const std::string&) {
        std::string folder = chosen.substr(0, chosen.rfind('\\') + 1);
        SetCurrentDirectoryW(kwin::Widen(folder).c_str());
        return chosen;
      };
  }

  void TearDown() override {
    SetCurrentDirectoryW(kwin::Widen(TestProgramFolder()).c_str());
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", nullptr);
    AppFixture::TearDown();
  }

  std::string jars;  // ends with a backslash
  std::string chosen;
};

INSTANTIATE_TEST_SUITE_P(AppFolder, Conversion, ::testing::Values("Korvane 工具"));

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A conversion that succeeded shows what the compiler printed and nothing
// after it: no failure line.
void ExpectCompilerOutputAlone(const TForm1& form, const std::string& app) {
  std::vector<std::string> printed;
  std::string text = kwin::FromCodePage(ReadBytes(app + "jarcod.txt"), CP_ACP);
  for (std::string_view line : TextLines(text)) printed.emplace_back(line);
  EXPECT_FALSE(printed.empty());
  EXPECT_EQ(form.RichEdit1.Lines(), printed);
}

TEST_P(Conversion, SampleJarBecomesAModuleThatTheHandheldLists) {
  chosen = jars + "Hello World.jar";
  form->Dispatch(&TForm1::Button14Click);
  form->Edit6.SetText("HelloWorld");
  form->CheckBox5.SetChecked(true);
  form->Dispatch(&TForm1::Button15Click);
  std::string shown = Joined(form->RichEdit1.Lines());
  EXPECT_NE(shown.find("simulator"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Writing "), std::string::npos) << shown;
  ExpectCompilerOutputAlone(*form, app);
  EXPECT_TRUE(asked.empty());
  ASSERT_TRUE(Exists(jars + "HelloWorld.cod"));
  EXPECT_NE(ReadBytes(jars + "HelloWorld.alx").find("<files>HelloWorld.cod</files>"),
            std::string::npos);

  kwin::CapturedRun load = kwin::RunCapturedProcess(
      "\"" + app + "zemblor.exe\" -u load \"" + jars + "HelloWorld.cod\"", 2400);
  ASSERT_TRUE(load.outcome.started);
  EXPECT_EQ(load.outcome.exitCode, 0u) << load.output;

  form->Dispatch(&TForm1::Button7Click);
  std::vector<std::string> names;
  for (int row = 1; row < form->advstringgrid1.RowCount(); ++row)
    names.push_back(Strip(form->advstringgrid1.Cells(1, row)));
  EXPECT_NE(std::find(names.begin(), names.end(), "HelloWorld"), names.end()) << Joined(names);
}

TEST_P(Conversion, JarThatIsNotAZipArchiveShowsTheCompilerErrorAndTheFailure) {
  WriteBytes(jars + "Broken.jar", "this is not a ZIP archive\r\n");
  chosen = jars + "Broken.jar";
  form->Dispatch(&TForm1::Button14Click);
  form->Dispatch(&TForm1::Button15Click);
  std::vector<std::string> lines = form->RichEdit1.Lines();
  ASSERT_GE(lines.size(), 2u);
  std::string shown = Joined(lines);
  EXPECT_NE(shown.find("ZIP"), std::string::npos) << shown;
  EXPECT_EQ(lines.back(), "命令执行失败，退出代码 1") << shown;
  EXPECT_FALSE(Exists(jars + "Broken.cod"));
}

// A user's folder that holds, beside the JAR, inspection classes that are not
// the application's and a rich-text file of the ALX's name, and, beside the
// module made there, a program named as the Java runtime (it leaves
// brox.record beside it if it runs): the conversion and both reports on the
// module run with the application's own, and nothing there changes but the
// new files.
TEST_P(Conversion, NothingPlantedBesideTheJarOrTheCodRunsOrChanges) {
  std::vector<std::pair<std::string, std::string>> planted = {
      {"Report.rtf", "{\\rtf1 the user's report \xB0\xA1}"},
      {"Program.class", "\xCA\xFE\xBA\xBE planted Program"},
      {"Program1.class", "\xCA\xFE\xBA\xBE planted Program1"},
      {"Hex.class", "\xCA\xFE\xBA\xBE planted Hex"},
  };
  for (const auto& [name, bytes] : planted) WriteBytes(jars + name, bytes);

  chosen = jars + "Hello World.jar";
  form->Dispatch(&TForm1::Button14Click);
  form->Edit6.SetText("Report");
  form->CheckBox5.SetChecked(true);
  form->Dispatch(&TForm1::Button15Click);
  std::string shown = Joined(form->RichEdit1.Lines());
  EXPECT_NE(shown.find("Writing "), std::string::npos) << shown;
  ExpectCompilerOutputAlone(*form, app);
  ASSERT_TRUE(Exists(jars + "Report.cod"));
  EXPECT_NE(ReadBytes(jars + "Report.alx").find("<files>Report.cod</files>"), std::string::npos);

  ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "brox_double.exe").c_str(),
                        kwin::Widen(jars + "java.exe").c_str(), FALSE));
  chosen = jars + "Report.cod";
  form->Dispatch(&TForm1::Button16Click);
  form->Dispatch(&TForm1::Button17Click);
  shown = Joined(form->RichEdit1.Lines());
  EXPECT_NE(shown.find("QOR-DEV"), std::string::npos) << shown;
  form->Dispatch(&TForm1::Button18Click);
  shown = Joined(form->RichEdit1.Lines());
  EXPECT_NE(shown.find("Call table: " + jars + "Report.xml"), std::string::npos) << shown;
  EXPECT_TRUE(asked.empty()) << asked[0].text;

  EXPECT_FALSE(Exists(jars + "brox.record"));
  for (const auto& [name, bytes] : planted) EXPECT_EQ(ReadBytes(jars + name), bytes) << name;
  std::vector<std::string> names = FindNames(jars + "*");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{".", "..", "Hello World.jad", "Hello World.jar", "Hex.class",
                                      "Program.class", "Program1.class", "Report.alx", "Report.cod",
                                      "Report.rtf", "Report.xml", "java.exe"}));
}

// A new user's machine: no runtime on PATH, the release's in <app>jre\bin;
// and files planted beside the JAR, whose folder a file dialog left as the
// current one. Each planted program is the recording double, which writes
// a record beside itself if it runs.
TEST_P(Conversion, RunsTheReleasesRuntimeAndNothingPlantedBesideTheJar) {
  for (const char* planted : {"java.exe", "cmd.exe", "brox.exe", "zemblor.exe"}) {
    ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "zemblor_double.exe").c_str(),
                          kwin::Widen(jars + planted).c_str(), FALSE));
  }
  wchar_t previousFolder[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previousFolder);
  std::wstring previousPath(32768, L'\0');
  previousPath.resize(GetEnvironmentVariableW(L"PATH", previousPath.data(), 32768));
  wchar_t system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  SetEnvironmentVariableW(L"PATH", std::wstring(system, n).c_str());
  ASSERT_TRUE(SetCurrentDirectoryW(kwin::Widen(jars).c_str()));

  chosen = jars + "Hello World.jar";
  form->Dispatch(&TForm1::Button14Click);
  form->Edit6.SetText("Planted");
  form->Dispatch(&TForm1::Button15Click);
  std::string shown = Joined(form->RichEdit1.Lines());
  SetCurrentDirectoryW(previousFolder);
  SetEnvironmentVariableW(L"PATH", previousPath.c_str());

  EXPECT_TRUE(asked.empty()) << asked[0].text;
  ExpectCompilerOutputAlone(*form, app);
  EXPECT_TRUE(Exists(jars + "Planted.cod")) << shown;
  EXPECT_FALSE(Exists(jars + "zemblor.record")) << ReadBytes(jars + "zemblor.record");
}

}  // namespace
}  // namespace korvane::testing
