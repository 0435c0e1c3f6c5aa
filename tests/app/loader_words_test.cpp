// The loader's words read right on every route, in the code pages of the
// system korvane runs on: the tool writes the same bytes into a pipe, into a
// file the command interpreter opened for it and into a script's output,
// and korvane reads them in the console's code page each time. The case
// runs once per pair of code pages (CMakeLists.txt), with a user folder and
// a module named in letters of that system outside ASCII; where the two
// code pages differ, a route that read the system's code page instead would
// show other letters.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "codfile.h"
#include "korvane/text.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

// A system's two code pages, and a user and a module named in letters both
// of them hold.
struct System {
  UINT ansi, oem;
  const char* user;
  const char* module;
};

const System kSystems[] = {
    {936, 936, "张伟", "记事本"},       {1252, 437, "Jürgen", "Übersicht"},
    {1252, 850, "Søren", "Smørrebrød"}, {1251, 866, "Дмитрий", "Заметки"},
    {932, 932, "田中", "メモ帳"},
};

const System* ThisSystem() {
  for (const System& system : kSystems)
    if (system.ansi == GetACP() && system.oem == GetOEMCP()) return &system;
  return nullptr;
}

class LoaderWords : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", nullptr);
  }

  // The pane's lines, each as one text.
  std::string Pane() const {
    std::string text;
    for (const std::string& line : form->RichEdit1.Lines()) text += line + "\n";
    return text;
  }

  bool PaneHas(const std::string& words) const { return Pane().find(words) != std::string::npos; }
};
INSTANTIATE_TEST_SUITE_P(AppFolder, LoaderWords, ::testing::Values("korvane"));

TEST_P(LoaderWords, ReadRightOnEveryRoute) {
  // The row says which system it means to run on: a locale Wine did not
  // take would pass without showing anything.
  wchar_t expected[32] = {};
  if (GetEnvironmentVariableW(L"KORVANE_EXPECT_CODE_PAGES", expected, 32) > 0) {
    ASSERT_EQ(kwin::Narrow(expected), std::to_string(GetACP()) + "/" + std::to_string(GetOEMCP()));
  }
  const System* system = ThisSystem();
  ASSERT_NE(system, nullptr) << "no names for code pages " << GetACP() << "/" << GetOEMCP();
  const std::string module = system->module;
  ASSERT_TRUE(kwin::FitsCodePage(module, CP_OEMCP) && kwin::FitsCodePage(module, CP_ACP));

  // korvane in a folder under the user's name, with the simulated handheld
  // beside it, as an installation for that user puts it.
  form.reset();
  app += std::string(system->user) + "\\";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "ini").c_str(), nullptr));
  InstallStandIns();
  form = std::make_unique<TForm1>(app);
  form->Ask = [this](const std::string& text, const std::string& caption, UINT flags) {
    asked.push_back({text, caption, flags});
    return IDOK;
  };
  form->Create();
  form->CheckBox7.SetChecked(true);

  // A module of that name installed from a folder of the user's: the
  // script's output, then the module list read again through its file.
  cod::Module made;
  made.name = module;
  made.version = "1.0";
  made.vendor = system->user;
  made.payload = {1, 2, 3};
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(cod::Encode(made, &bytes, &error)) << error;
  const std::string mine = app + "mine";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(mine).c_str(), nullptr));
  WriteBytes(mine + "\\" + module + ".cod", std::string(bytes.begin(), bytes.end()));
  form->FolderBrowser = [&](const std::string&, const std::string&) { return mine; };
  form->Dispatch(&TForm1::Button8Click);
  ASSERT_EQ(form->advstringgrid1.Cells(1, 1), module);
  form->advstringgrid1.SetCheckBoxState(0, 1, true);
  form->Dispatch(&TForm1::Button11Click);
  EXPECT_TRUE(asked.empty()) << asked.front().text;
  EXPECT_TRUE(PaneHas("Loaded module " + module + " 1.0")) << Pane();

  // The module list, as the grid and the pane show it.
  int row = 0;
  for (int r = 1; r < form->advstringgrid1.RowCount(); ++r)
    if (Strip(form->advstringgrid1.Cells(1, r)) == module) row = r;
  ASSERT_NE(row, 0) << Pane();
  EXPECT_EQ(form->advstringgrid1.Cells(1, row), module + " ");

  // Its details, through the captured run's pipe.
  form->Dispatch([&] { form->advstringgrid1ClickCell(row, 1); });
  EXPECT_EQ(form->RichEdit1.Lines().at(0), "Module:     " + module);
  EXPECT_TRUE(PaneHas("Vendor:     " + std::string(system->user))) << Pane();

  // Saved by its name into a folder of the user's: the loader finds it.
  form->Edit7.SetText(app + "saved");
  form->advstringgrid1.SetCheckBoxState(0, row, true);
  form->Dispatch(&TForm1::Button10Click);
  EXPECT_TRUE(asked.empty()) << asked.front().text;
  EXPECT_EQ(ReadBytes(app + "saved\\" + module + ".cod"), std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(PaneHas("Saved " + module + ".cod")) << Pane();

  // The device information names the simulated handheld's folder.
  form->Dispatch(&TForm1::Button12Click);
  EXPECT_TRUE(PaneHas("Simulator state:   " + app + "handheld")) << Pane();

  // The tool's own screenshot line, through its output file.
  form->Edit8.SetText(app + "shots");
  form->Dispatch(&TForm1::Button1Click);
  EXPECT_TRUE(asked.empty()) << asked.front().text;
  EXPECT_TRUE(PaneHas("Screenshot saved to " + app + "shots\\")) << Pane();

  // The saved event log keeps the tool's bytes as they came.
  form->Dispatch(&TForm1::Button5Click);
  EXPECT_NE(ReadBytes(app + "devicelog.txt").find(kwin::ToCodePage("Module " + module, CP_OEMCP)),
            std::string::npos);
}

// What the tool says on its standard error, where a route keeps it apart
// from its output (the event log's, the module list's, the screenshot's)
// or with it (a pipe, a script), reads right above the failure line.
TEST_P(LoaderWords, ItsErrorsReadRightOnEveryRoute) {
  const System* system = ThisSystem();
  ASSERT_NE(system, nullptr) << "no names for code pages " << GetACP() << "/" << GetOEMCP();
  const std::string words = "No handheld answers " + std::string(system->user);
  SetError(kwin::ToCodePage(words + "\r\n", CP_OEMCP));
  SetExitCode(3);
  form->Edit7.SetText(app + "saved");
  form->Edit8.SetText(app + "shots");
  struct Route {
    const char* label;
    void (TForm1::*handler)();
  };
  const Route routes[] = {
      {"event log", &TForm1::Button5Click},    {"device information", &TForm1::Button12Click},
      {"module list", &TForm1::Button7Click},  {"screenshot", &TForm1::Button1Click},
      {"save script", &TForm1::Button10Click},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.label);
    form->advstringgrid1.SetRowCount(2);
    form->advstringgrid1.SetCell(1, 1, "m1");
    form->advstringgrid1.AddCheckBox(0, 1, true);
    form->advstringgrid1.SetFixedCols(0);
    form->Dispatch(route.handler);
    EXPECT_TRUE(asked.empty()) << asked.front().text;
    std::vector<std::string> lines = form->RichEdit1.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], words);
    EXPECT_EQ(lines.back(), "命令执行失败，退出代码 3");
  }
}

}  // namespace
}  // namespace korvane::testing
