// The device commands of the tab "其他功能", run against a recording double
// in application folders with plain and awkward names.

#include <gtest/gtest.h>

#include <utility>

#include "AppFixture.h"
#include "Files.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

class DeviceTab : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // What the handheld lists when the wipe is followed by a read.
    SetListing("Modules\r\nName\r\n-----\r\n0 modules; 65536 bytes free\r\n");
  }
  // <app> + "zemblor.exe" as the command line writes it: quoted only when the
  // folder's name needs it.
  std::string Tool() const {
    std::string tool = app + "zemblor.exe";
    return tool.find_first_of(" &%") == std::string::npos ? tool : "\"" + tool + "\"";
  }
};

INSTANTIATE_TEST_SUITE_P(AppFolders, DeviceTab,
                         ::testing::Values("korvane", "Program Files & Co", "工具 100%"));

TEST_P(DeviceTab, CapturedCommandsShowExactlyWhatTheToolPrinted) {
  struct Case {
    void (TForm1::*handler)();
    const char* arguments;
  };
  const Case cases[] = {
      {&TForm1::Button12Click, " -u deviceinfo"},
      {&TForm1::Button6Click, " -usb radio on"},
      {&TForm1::Button13Click, " -usb radio off"},
      {&TForm1::Button4Click, " -usb settime"},
  };
  SetOutput("Model 8800\r\nPIN 2100000A\r\n");
  // A failing tool's words (standard error too) and then the failure line.
  const std::vector<std::string> printed = {"Model 8800", "PIN 2100000A"};
  std::vector<std::string> failed = printed;
  failed.insert(failed.end(), {"No handheld connected", "命令执行失败，退出代码 3"});
  for (const auto& [exitCode, lines] : {std::pair{0, printed}, std::pair{3, failed}}) {
    SetExitCode(exitCode);
    if (exitCode != 0) SetError("No handheld connected\r\n");
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.arguments) + " exit " + std::to_string(exitCode));
      form->RichEdit1.AppendLine("left over");
      DeleteFileQuietly(app + "zemblor.record");
      form->Dispatch(c.handler);
      EXPECT_EQ(form->RichEdit1.Lines(), lines);
      auto runs = Runs();
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].commandLine, Tool() + c.arguments);
      EXPECT_EQ(runs[0].folder + "\\", app);
      EXPECT_EQ(runs[0].show, SW_HIDE);
    }
  }
  EXPECT_TRUE(asked.empty());
}

TEST_P(DeviceTab, EventLogIsSavedAndItsPathReported) {
  for (const char* log : {"first log\r\n", "second\r\n"}) {
    SetOutput(log);
    form->Dispatch(&TForm1::Button5Click);
    EXPECT_EQ(ReadBytes(app + "devicelog.txt"), log);  // replaced, not appended
    EXPECT_EQ(form->RichEdit1.Lines(),
              (std::vector<std::string>{"路径:" + app + "devicelog.txt", "保存完成！"}));
  }
  // The log is what the tool printed on standard output; what it said on
  // standard error goes to the pane.
  SetOutput("the log\r\n");
  SetError("USB 1.1: read slowly\r\n");
  form->Dispatch(&TForm1::Button5Click);
  EXPECT_EQ(ReadBytes(app + "devicelog.txt"), "the log\r\n");
  EXPECT_EQ(form->RichEdit1.Lines(),
            (std::vector<std::string>{"路径:" + app + "devicelog.txt", "USB 1.1: read slowly",
                                      "保存完成！"}));
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 3u);
  // The interpreter hands the program its own part of the line.
  EXPECT_EQ(runs[0].commandLine.substr(0, Tool().size() + 12), Tool() + " -u eventlog");
}

TEST_P(DeviceTab, EventLogFailureKeepsThePreviousLogAndShowsWhatTheToolPrinted) {
  SetOutput("the log\r\n");
  form->Dispatch(&TForm1::Button5Click);
  SetOutput("Reading the log\r\n");
  SetError("No handheld connected\r\n");
  SetExitCode(3);
  form->Dispatch(&TForm1::Button5Click);
  EXPECT_EQ(ReadBytes(app + "devicelog.txt"), "the log\r\n");
  // No path is named for a log that was not written.
  EXPECT_EQ(form->RichEdit1.Lines(),
            (std::vector<std::string>{"Reading the log", "No handheld connected",
                                      "命令执行失败，退出代码 3"}));
  EXPECT_FALSE(Exists(app + "devicelog.new"));
}

TEST_P(DeviceTab, WipeCancelledWritesAndRunsNothing) {
  answer = IDCANCEL;
  form->RichEdit1.AppendLine("old");
  form->Dispatch(&TForm1::Button3Click);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text,
            "要WIPE(清空)吗？\n将擦除手机上的全部内容：所有应用程序和整个文件系统。");
  EXPECT_EQ(asked[0].caption, "警告");
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING));
  EXPECT_TRUE(form->RichEdit1.Lines().empty());
  EXPECT_FALSE(Exists(app + "tempaw.rtf"));
  EXPECT_FALSE(Exists(app + "tempaw.bat"));
  EXPECT_TRUE(Runs().empty());
}

TEST_P(DeviceTab, WipeRunsItsScriptWithTheChosenOptionAndCleansUp) {
  struct Case {
    bool applications, fileSystem;  // clicked in this order
    const char* arguments;
    const char* erased;  // the question's second line
  };
  const Case cases[] = {
      {false, false, " -u wipe", "将擦除手机上的全部内容：所有应用程序和整个文件系统。"},
      {true, false, " -u wipe -a", "-a：将擦除手机上的所有应用程序，文件系统保留。"},
      {false, true, " -u wipe -f", "-f：将擦除手机上的整个文件系统，应用程序保留。"},
      // the second click unchecks the first box
      {true, true, " -u wipe -f", "-f：将擦除手机上的整个文件系统，应用程序保留。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    form->CheckBox1.SetChecked(false);
    form->CheckBox2.SetChecked(false);
    // Clicks as the user makes them, through the controls themselves.
    if (c.applications) SendMessageW(form->CheckBox1.Handle, BM_CLICK, 0, 0);
    if (c.fileSystem) SendMessageW(form->CheckBox2.Handle, BM_CLICK, 0, 0);
    EXPECT_FALSE(form->CheckBox1.Checked() && form->CheckBox2.Checked());
    DeleteFileQuietly(app + "zemblor.record");
    asked.clear();
    form->Dispatch(&TForm1::Button3Click);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, std::string("要WIPE(清空)吗？\n") + c.erased);
    EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING));
    std::string line = Tool() + c.arguments;
    std::string scriptLine = line;
    for (size_t at = 0; (at = scriptLine.find('%', at)) != std::string::npos; at += 2)
      scriptLine.insert(at, "%");
    // The list read again after the wipe follows.
    EXPECT_EQ(form->RichEdit1.Lines(),
              (std::vector<std::string>{"WIPE...", scriptLine, "WIPE完成", "Modules", "Name",
                                        "-----", "0 modules; 65536 bytes free"}));
    EXPECT_EQ(form->Label20.Text(), "模块:0 ");
    auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].commandLine, line);
    EXPECT_FALSE(Exists(app + "tempaw.rtf"));
    EXPECT_FALSE(Exists(app + "tempaw.bat"));
  }
}

TEST_P(DeviceTab, UnwritableScriptEndsTheWipeThroughTheErrorBox) {
  // A folder in the way of the script's rich-text copy.
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "tempaw.rtf").c_str(), nullptr));
  form->Dispatch(&TForm1::Button3Click);
  ASSERT_EQ(asked.size(), 2u);  // the question, then the error
  EXPECT_EQ(asked[1].text.rfind("Cannot create file \"" + app + "tempaw.rtf\". ", 0), 0u)
      << asked[1].text;
  EXPECT_EQ(asked[1].caption, form->Title());
  EXPECT_EQ(asked[1].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_TRUE(Runs().empty());
  EXPECT_FALSE(Exists(app + "tempaw.bat"));
}

}  // namespace
}  // namespace korvane::testing
