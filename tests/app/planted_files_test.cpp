// Programs and classes planted in every folder a user works in — korvane's
// current folder, the JAR's, the COD's and the save folder — and programs
// named like the tools with the extension .com, which the command
// interpreter would run before a .exe of the same name, planted beside the
// tools in the application folder, while every
// handler that starts a program runs against the simulated handheld, the
// real brox and the stand-in runtime. A planted program is the recording
// loader double, which leaves zemblor.record beside itself if it runs; a
// planted Program.class is one the stand-in runtime would run, and the
// recording runtime of the reports names the class file it loaded.

#include <gtest/gtest.h>

#include <functional>

#include "AppFixture.h"
#include "Files.h"
#include "korvane/text.h"
#include "kwin/text.h"
#include "system_text.h"

namespace korvane::testing {
namespace {

class PlantedFiles : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    built = InstallStandIns();
    ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "ini").c_str(), nullptr));
    if (HasFailure()) return;
    std::string root = app.substr(0, app.rfind('\\', app.size() - 2) + 1);
    current = root + systemtext::Local("当前 文件夹\\");
    jars = root + systemtext::Local("我的 jars\\");
    cods = root + systemtext::Local("我的 cods\\");
    saves = root + systemtext::Local("保存 文件夹\\");
    for (const std::string& folder : Folders()) {
      ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder).c_str(), nullptr)) << folder;
      for (const char* program :
           {"cmd.exe", "java.exe", "zemblor.exe", "brox.exe", "0.exe", "sa.exe"}) {
        ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "zemblor_double.exe").c_str(),
                              kwin::Widen(folder + program).c_str(), FALSE));
      }
      ASSERT_TRUE(CopyFileW(kwin::Widen(built + "class\\Program.class").c_str(),
                            kwin::Widen(folder + "Program.class").c_str(), FALSE));
    }
    for (const std::string& program : ToolComs()) {
      ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "zemblor_double.exe").c_str(),
                            kwin::Widen(program).c_str(), FALSE));
    }
    ASSERT_TRUE(CopyFileW(kwin::Widen(built + "samples\\Hello.jar").c_str(),
                          kwin::Widen(jars + "Hello World.jar").c_str(), FALSE));
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", kwin::Widen(app + "handheld").c_str());
    // As the platform's dialogs do, each leaves the current folder at the
    // chosen file's folder.
    for (TOpenDialog* dialog : {&form->OpenDialog2, &form->OpenDialog3})
      dialog->Show = [this](HWND, const std::string&) {
        SetCurrentDirectoryW(kwin::Widen(chosen.substr(0, chosen.rfind('\\') + 1)).c_str());
        return chosen;
      };
    form->FolderBrowser = [this](const std::string&, const std::string&) {
      SetCurrentDirectoryW(kwin::Widen(saves).c_str());
      return std::optional<std::string>(saves.substr(0, saves.size() - 1));
    };
  }

  void TearDown() override {
    SetCurrentDirectoryW(kwin::Widen(TestProgramFolder()).c_str());
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", nullptr);
    AppFixture::TearDown();
  }

  std::vector<std::string> Folders() const { return {current, jars, cods, saves}; }
  std::vector<std::string> ToolComs() const {
    return {app + "zemblor.com", app + "api\\brox.com", app + "jre\\bin\\java.com"};
  }

  std::string built, current, jars, cods, saves;  // each ends with a backslash
  std::string chosen;
};

INSTANTIATE_TEST_SUITE_P(AppFolder, PlantedFiles, ::testing::Values("Korvane 工具"));

TEST_P(PlantedFiles, NothingPlantedRunsAndEachHandlerWorksOrStopsWithAnError) {
  auto click = [this](void (TForm1::*handler)()) { form->Dispatch(handler); };
  auto checkRows = [this](int count) {
    for (int row = 1; row <= count && row < form->advstringgrid1.RowCount(); ++row)
      form->advstringgrid1.SetCheckBoxState(0, row, true);
  };
  // The reports run against the recording runtime, which names the class
  // file it loaded.
  auto inspect = [this, click](void (TForm1::*report)()) {
    ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "java_double.exe").c_str(),
                          kwin::Widen(app + "jre\\bin\\java.exe").c_str(), FALSE));
    CopyFileW(kwin::Widen(jars + "Planted.cod").c_str(), kwin::Widen(cods + "Planted.cod").c_str(),
              TRUE);
    chosen = cods + "Planted.cod";
    click(&TForm1::Button16Click);
    click(report);
  };
  struct Row {
    const char* handler;
    std::function<void()> act;
    std::string shown;  // in the pane after success, or the start of the error
    bool refused;
    // The starts of the pane's last lines after success: nothing, no failure
    // line, comes after them.
    std::vector<std::string> last = {};
  };
  // In order: each row works on what the rows before it left on the
  // handheld and in the folders.
  const Row rows[] = {
      {"read", [&] { click(&TForm1::Button7Click); }, "Name", false, {"30 modules, "}},
      {"details",
       [&] { form->Dispatch([this] { form->advstringgrid1ClickCell(1, 1); }); },
       "Module:",
       false,
       {"Installed:"}},
      {"save to \"0\"",
       [&] {
         form->Edit7.SetText("0");
         checkRows(2);
         click(&TForm1::Button10Click);
       },
       "COD保存路径“0”", true},
      {"save to \"saves\"",
       [&] {
         form->Edit7.SetText("saves");
         click(&TForm1::Button10Click);
       },
       "COD保存路径“saves”", true},
      {"save",
       [&] {
         form->Edit7.SetText(saves);
         click(&TForm1::Button10Click);
         EXPECT_EQ(FindNames(saves + "*.cod").size(), 2u);
       },
       "保存完成！",
       false,
       {"保存完成！"}},
      {"delete", [&] { click(&TForm1::Button9Click); }, "删除完成！", false, {"28 modules, "}},
      {"install",
       [&] {
         click(&TForm1::Button8Click);
         checkRows(2);
         click(&TForm1::Button11Click);
       },
       "安装完成！",
       false,
       {"30 modules, "}},
      {"device info",
       [&] { click(&TForm1::Button12Click); },
       "simulator",
       false,
       {"File system:", "Simulator state:   " + app + "handheld"}},
      {"event log", [&] { click(&TForm1::Button5Click); }, "路径:", false, {"保存完成！"}},
      {"radio on", [&] { click(&TForm1::Button6Click); }, "Radio ", false, {"Radio "}},
      {"radio off",
       [&] { click(&TForm1::Button13Click); },
       "Radio switched off",
       false,
       {"Radio switched off"}},
      {"clock",
       [&] { click(&TForm1::Button4Click); },
       "Device clock set",
       false,
       {"Device clock set"}},
      {"screenshot",
       [&] {
         form->Edit8.SetText(saves.substr(0, saves.size() - 1));
         click(&TForm1::Button1Click);
       },
       "Screenshot saved to " + saves,
       false,
       {"截图位置：" + saves}},
      {"conversion",
       [&] {
         chosen = jars + "Hello World.jar";
         click(&TForm1::Button14Click);
         form->Edit6.SetText("Planted");
         click(&TForm1::Button15Click);
       },
       "Writing " + jars + "Planted",
       false,
       {"Done."}},
      {"signatures",
       [&] { inspect(&TForm1::Button17Click); },
       "Program " + cods + "Planted.cod",
       false,
       {"Program " + cods + "Planted.cod"}},
      {"API calls",
       [&] { inspect(&TForm1::Button18Click); },
       "Program1 " + cods + "Planted.cod",
       false,
       {"Program1 " + cods + "Planted.cod", "本次调用API检查没有生成调用表"}},
      {"wipe", [&] { click(&TForm1::Button3Click); }, "WIPE完成", false, {"20 modules, "}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.handler);
    ASSERT_TRUE(SetCurrentDirectoryW(kwin::Widen(current).c_str()));
    asked.clear();
    row.act();
    std::string pane;
    for (const std::string& line : form->RichEdit1.Lines()) pane += line + "\n";
    std::vector<std::string> errors;
    for (const AskedBox& box : asked)
      if ((box.flags & MB_ICONMASK) == MB_ICONERROR) errors.push_back(box.text);
    if (row.refused) {
      ASSERT_EQ(errors.size(), 1u) << pane;
      EXPECT_EQ(errors[0].rfind(row.shown, 0), 0u) << errors[0];
      EXPECT_EQ(pane.find("完成"), std::string::npos) << pane;
    } else {
      EXPECT_TRUE(errors.empty()) << errors[0];
      EXPECT_NE(pane.find(row.shown), std::string::npos) << pane;
      std::vector<std::string> lines = form->RichEdit1.Lines();
      ASSERT_GE(lines.size(), row.last.size()) << pane;
      for (size_t i = 0; i < row.last.size(); ++i) {
        const std::string& line = lines[lines.size() - row.last.size() + i];
        EXPECT_EQ(line.rfind(row.last[i], 0), 0u) << pane;
      }
    }
    // Each row answers for its own runs.
    std::vector<std::string> places = Folders();
    for (const std::string& program : ToolComs())
      places.push_back(program.substr(0, program.rfind('\\') + 1));
    for (const std::string& folder : places) {
      std::string marker = folder + "zemblor.record";
      EXPECT_FALSE(Exists(marker)) << ReadBytes(marker);
      DeleteFileW(kwin::Widen(marker).c_str());
    }
  }
  // Each report loaded the application's own class.
  std::vector<std::string> runs = SplitLines(ReadBytes(app + "java.record"));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].substr(runs[0].rfind(" | ") + 3), app + "class\\Program.class");
  EXPECT_EQ(runs[1].substr(runs[1].rfind(" | ") + 3), app + "class\\Program1.class");
}

}  // namespace
}  // namespace korvane::testing
