// Paths the code pages of korvane's lines cannot write: the program's own
// folder and the save, install and screenshot folders, a COD file and a JAR,
// all named with "Ελένη", which code pages 936, 1252 and 437 lack. Every
// route names them by their short form, which reaches the same file, and
// works; a folder still to be made whose name no code page holds is refused
// before anything is made. korvane_app_western_locale runs these on a
// Western system as well.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "AppFixture.h"
#include "FormAccess.h"
#include "Files.h"
#include "Unit2.h"
#include "korvane/text.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

// The written path is another name, one the code page holds, of the same
// file or folder as the path.
void ExpectOtherName(const std::string& written, const std::string& path, unsigned codePage) {
  SCOPED_TRACE(written + " for " + path);
  EXPECT_NE(written, path);
  EXPECT_TRUE(kwin::FitsCodePage(written, codePage));
  std::optional<FileStamp> a = StampOf(written), b = StampOf(path);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->volume, b->volume);
  EXPECT_EQ(a->index, b->index);
}

class ShortForms : public AppFixture {
 protected:
  // As it stands: no code page holds it.
  std::string FolderName() const override { return GetParam(); }
  void SetUp() override {
    AppFixture::SetUp();
    root = app.substr(0, app.find_last_of('\\', app.size() - 2) + 1);
    ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "ini").c_str(), nullptr));
  }
  // A folder in root, made now.
  std::string Folder(const std::string& name) const {
    std::string folder = root + name;
    EXPECT_TRUE(CreateDirectoryW(kwin::Widen(folder).c_str(), nullptr)) << folder;
    return folder;
  }
  void Check(const std::string& name) const {
    TAdvStringGrid& grid = form->advstringgrid1;
    for (int row = 1; row < grid.RowCount(); ++row)
      grid.SetCheckBoxState(0, row, Strip(grid.Cells(1, row)) == name);
  }
  // The arguments of a run, the last or the one `back` runs before it, the
  // program first, checked against the code page its command line passed.
  std::vector<std::string> RunArgs(std::size_t back = 0) const {
    std::vector<Run> runs = Runs();
    EXPECT_GT(runs.size(), back);
    if (runs.size() <= back) return {""};
    const std::string& line = runs[runs.size() - 1 - back].commandLine;
    EXPECT_TRUE(kwin::FitsCodePage(line, CP_ACP)) << line;
    std::vector<std::string> args = Args(line);
    ExpectOtherName(args.at(0), app + "zemblor.exe", CP_ACP);
    return args;
  }

  std::string root;  // the folder that holds <app>, ends with a backslash
};

INSTANTIATE_TEST_SUITE_P(AppFolder, ShortForms, ::testing::Values("Ελένη korvane"));

TEST_P(ShortForms, EveryRouteOfTheLoaderNamesItsPathsByAFormItsCodePageHolds) {
  SetListing("Modules\r\nName\r\nn1 1.0\r\nn2 1.0\r\n-----\r\n2 modules; 4096 bytes free\r\n");
  // The list, through the interpreter into the program's folder.
  form->Dispatch(&TForm1::Button7Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  RunArgs();
  std::string pane;
  for (const std::string& line : form->RichEdit1.Lines()) pane += line + "\n";
  EXPECT_EQ(Strip(form->advstringgrid1.Cells(1, 2)), "n2") << pane;

  // A module's details, started directly.
  form->advstringgrid1ClickCell(1, 1);
  EXPECT_EQ(RunArgs().back(), "n1.cod");

  // Saved into a folder still to be made below one whose name the
  // console's code page cannot write: entered by that one's short form.
  std::string saves = Folder("Ελένη saves") + "\\COD";
  form->Edit7.SetText(saves);
  Check("n1");
  form->Dispatch(&TForm1::Button10Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_EQ(form->RichEdit1.Lines().back(), "保存完成！");
  EXPECT_EQ(RunArgs().back(), "n1.cod");
  ExpectOtherName(Runs().back().folder, saves, CP_OEMCP);

  answer = IDOK;
  form->Dispatch(&TForm1::Button9Click);
  EXPECT_EQ(RunArgs(1).back(), "n1.cod");  // then the list, read again
  asked.clear();

  // Installed from such a folder: the file by its folder's short form.
  std::string apps = Folder("Ελένη apps");
  WriteBytes(apps + "\\n1.cod", "x");
  TForm1Access::SetInstallFolder(*form, apps);
  Check("n1");
  form->Dispatch(&TForm1::Button11Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  std::vector<std::string> load = RunArgs(1);  // then the list, read again
  ASSERT_EQ(load.size(), 4u);
  ExpectOtherName(load[3], apps + "\\n1.cod", CP_OEMCP);

  // A screenshot into such a folder: the tool gets the short form, the user
  // is shown the long one.
  std::string shots = Folder("Ελένη shots");
  form->Edit8.SetText(shots);
  form->Dispatch(&TForm1::Button1Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  std::string picture = RunArgs().back();
  ExpectOtherName(ExtractFilePath(picture), shots + "\\", CP_ACP);
  EXPECT_EQ(form->RichEdit1.Lines().back(),
            "没有得到截图文件：" + shots + "\\" + ExtractFileName(picture));
}

TEST_P(ShortForms, AFolderStillToBeMadeThatNoCodePageHoldsIsRefusedBeforeAnythingIsMade) {
  std::string folder = root + "Ελένη new";
  struct Case {
    TEdit& edit;
    void (TForm1::*handler)();
    std::string refusal;
  };
  const Case cases[] = {
      {form->Edit7, &TForm1::Button10Click,
       "COD保存路径“" + folder + "”含有命令行使用的代码页 " + std::to_string(GetOEMCP()) +
           " 写不出的字符 U+03"},
      {form->Edit8, &TForm1::Button1Click,
       "截图保存路径“" + folder + "”含有程序读取命令行所用的系统代码页 " +
           std::to_string(GetACP()) + " 写不出的字符 U+03"},
  };
  form->advstringgrid1.SetRowCount(2);
  form->advstringgrid1.SetCell(1, 1, "m");
  form->advstringgrid1.AddCheckBox(0, 1, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    asked.clear();
    c.edit.SetText(folder);
    form->Dispatch(c.handler);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind(c.refusal, 0), 0u) << asked[0].text;
    EXPECT_NE(asked[0].text.find("也没有这个代码页写得出的短名称"), std::string::npos);
    EXPECT_FALSE(Exists(folder));
  }
  EXPECT_TRUE(Runs().empty());
}

// The project's stand-ins from the same folders: the simulated handheld,
// brox with the Java runtime, and the inspection classes.
class ShortFormsWithStandIns : public ShortForms {
 protected:
  void SetUp() override {
    ShortForms::SetUp();
    if (HasFatalFailure()) return;
    built = InstallStandIns();
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", kwin::Widen(root + "handheld").c_str());
    // As the platform's dialogs do, each leaves the current folder at the
    // chosen file's folder.
    for (TOpenDialog* dialog : {&form->OpenDialog2, &form->OpenDialog3})
      dialog->Show = [this](HWND, const std::string&) {
        SetCurrentDirectoryW(kwin::Widen(ExtractFilePath(chosen)).c_str());
        return chosen;
      };
  }
  void TearDown() override {
    SetCurrentDirectoryW(kwin::Widen(TestProgramFolder()).c_str());
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", nullptr);
    ShortForms::TearDown();
  }
  bool Listed(const std::string& name) const {
    const TAdvStringGrid& grid = form->advstringgrid1;
    for (int row = 1; row < grid.RowCount(); ++row)
      if (Strip(grid.Cells(1, row)) == name) return true;
    return false;
  }
  std::string Pane() const {
    std::string text;
    for (const std::string& line : form->RichEdit1.Lines()) text += line + "\n";
    return text;
  }

  std::string built, chosen;
};

INSTANTIATE_TEST_SUITE_P(AppFolder, ShortFormsWithStandIns, ::testing::Values("Ελένη korvane"));

TEST_P(ShortFormsWithStandIns, SaveDeleteInstallConvertAndInspect) {
  form->CheckBox7.SetChecked(true);  // the user's modules only
  form->Dispatch(&TForm1::Button7Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  ASSERT_GE(form->advstringgrid1.RowCount(), 2);
  const std::string module = Strip(form->advstringgrid1.Cells(1, 1));
  ASSERT_FALSE(module.empty());

  std::string saves = Folder("Ελένη saves") + "\\COD";
  form->Edit7.SetText(saves);
  Check(module);
  form->Dispatch(&TForm1::Button10Click);
  EXPECT_EQ(form->RichEdit1.Lines().back(), "保存完成！") << Pane();
  EXPECT_TRUE(Exists(saves + "\\" + module + ".cod"));

  form->CheckBox3.SetChecked(true);
  Check(module);
  answer = IDOK;
  form->Dispatch(&TForm1::Button9Click);
  EXPECT_FALSE(Listed(module)) << Pane();
  asked.clear();  // the deletion's question

  form->FolderBrowser = [&](const std::string&, const std::string& start) {
    EXPECT_EQ(start, saves);  // before any choice, the save folder
    return std::optional<std::string>(saves);
  };
  form->Dispatch(&TForm1::Button8Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  // The choice is remembered by a name the settings file can hold.
  std::string remembered = form->SettingsFile().InstallFolder().value_or("");
  ExpectOtherName(remembered, saves, CP_ACP);
  Check(module);
  form->Dispatch(&TForm1::Button11Click);
  EXPECT_TRUE(Listed(module)) << Pane();
  asked.clear();

  std::string jars = Folder("Ελένη jars") + "\\";
  for (const char* extension : {".jar", ".jad"})
    ASSERT_TRUE(CopyFileW(kwin::Widen(built + "samples\\Hello" + extension).c_str(),
                          kwin::Widen(jars + "Hello" + extension).c_str(), FALSE));
  chosen = jars + "Hello.jar";
  form->Dispatch(&TForm1::Button14Click);
  form->Dispatch(&TForm1::Button15Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  ASSERT_TRUE(Exists(jars + "Hello.cod")) << Pane();

  chosen = jars + "Hello.cod";
  form->Dispatch(&TForm1::Button16Click);
  form->Dispatch(&TForm1::Button17Click);
  EXPECT_NE(Pane().find("ignature"), std::string::npos) << Pane();
  form->Dispatch(&TForm1::Button18Click);
  EXPECT_TRUE(Exists(jars + "Hello.xml")) << Pane();
  ASSERT_NE(Form2, nullptr);
  EXPECT_TRUE(asked.empty()) << asked[0].text;
  SendMessageW(Form2->Handle, WM_CLOSE, 0, 0);
}

}  // namespace
}  // namespace korvane::testing
