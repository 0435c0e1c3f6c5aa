// The output files the handlers load: an earlier run's output is never
// shown as this run's.

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Files.h"
#include "Unit2.h"
#include "kwin/handle.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

// Holds a file open so that it can be neither deleted nor replaced, as a
// virus scanner or an editor may do.
kwin::Handle Lock(const std::string& path) {
  return kwin::Handle(CreateFileW(kwin::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
}

class OutputFiles : public AppFixture {};
INSTANTIATE_TEST_SUITE_P(AppFolder, OutputFiles, ::testing::Values("korvane"));

// The command interpreter cannot replace an output file that is held open,
// so the handler would load the previous run's: each stops before its run
// with the platform's reason instead.
TEST_P(OutputFiles, AnOldOutputThatCannotBeRemovedStopsTheHandlerBeforeItsRun) {
  form->JarFileName = app + "game.jar";
  form->CodFileName = app + "app.cod";
  form->Edit8.SetText(app + "shots");
  struct Case {
    void (TForm1::*handler)();
    const char* output;
  };
  const Case cases[] = {
      {&TForm1::Button7Click, "dir.txt"},       {&TForm1::Button1Click, "bmp.txt"},
      {&TForm1::Button5Click, "devicelog.new"}, {&TForm1::Button15Click, "jarcod.txt"},
      {&TForm1::Button17Click, "java.txt"},     {&TForm1::Button18Click, "java1.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    asked.clear();
    std::string output = app + c.output;
    WriteBytes(output, "the previous run's output\r\n");
    {
      kwin::Handle held = Lock(output);
      ASSERT_TRUE(held);
      form->Dispatch(c.handler);
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind("无法删除旧的输出文件“" + output + "”：", 0), 0u)
        << asked[0].text;
    EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    for (const std::string& line : form->RichEdit1.Lines())
      EXPECT_EQ(line.find("previous run"), std::string::npos) << line;
    EXPECT_FALSE(Exists(app + "java.bat"));
    EXPECT_FALSE(Exists(app + "java1.bat"));
    DeleteFileQuietly(output);
  }
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(Form2, nullptr);
}

}  // namespace
}  // namespace korvane::testing
