// The command table: each command reaches the loader tool with its words and
// by its route, and its run ends in the pane with its end text, or with the
// failure line in its place, whichever route it goes by.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "Files.h"
#include "korvane/catalogue.h"

namespace korvane::testing {
namespace {

class CommandTable : public AppFixture {
 protected:
  // Runs the command by its route as a handler does, with no arguments of
  // its own: a script holds the command's line alone, a redirected run
  // writes into "out.txt" and its end text names "the subject".
  LoaderRun RunByRoute(const LoaderCommandRow& row) {
    Loader& loader = form->ToolLoader();
    auto shown = [](const LoaderRun&) { return true; };
    switch (row.route) {
      case LoaderRoute::Captured:
        return {loader.Captured(row.command), {}, {}};
      case LoaderRoute::Collected:
        return loader.Collected(row.command, shown);
      case LoaderRoute::Redirected:
        return loader.Redirected(
            loader.RedirectedLine(row.command, {}, app + "out.txt", "out", "the subject"), shown);
      case LoaderRoute::Script:
        form->RichEdit1.AppendLine(loader.Head(row.command, Route::Batch));
        return {loader.Script(row.command, "tempt"), {}, {}};
    }
    ADD_FAILURE() << "a route this test does not know";
    return {};
  }
};
INSTANTIATE_TEST_SUITE_P(AppFolder, CommandTable, ::testing::Values("korvane"));

TEST_P(CommandTable, EachRowReachesTheToolByItsRouteAndEndsWithItsText) {
  using enum LoaderCommand;
  using enum LoaderRoute;
  struct Case {
    LoaderCommand command;
    std::vector<std::string> words;  // the tool's arguments
    LoaderRoute route;
    std::optional<TextId> end;
  };
  const Case cases[] = {
      {ReadModules, {"-u", "dir"}, Redirected, {}},
      {ReadModuleDetails, {"-u", "info", "-d"}, Captured, {}},
      {SaveModules, {"-u", "save"}, Script, TextId::LineSaveDone},
      {DeleteModules, {"-usb", "erase"}, Script, TextId::LineDeleteDone},
      {DeleteModulesForced, {"-usb", "erase", "-f"}, Script, TextId::LineDeleteDone},
      {InstallModules, {"-u", "load"}, Script, TextId::LineInstallDone},
      {ReadDeviceInfo, {"-u", "deviceinfo"}, Captured, {}},
      {SaveEventLog, {"-u", "eventlog"}, Collected, TextId::LineSaveDone},
      {RadioOn, {"-usb", "radio", "on"}, Captured, {}},
      {RadioOff, {"-usb", "radio", "off"}, Captured, {}},
      {SetClock, {"-usb", "settime"}, Captured, {}},
      {Wipe, {"-u", "wipe"}, Script, TextId::LineWipeDone},
      {WipeApplications, {"-u", "wipe", "-a"}, Script, TextId::LineWipeDone},
      {WipeFileSystem, {"-u", "wipe", "-f"}, Script, TextId::LineWipeDone},
      {Screenshot, {"-u", "screenshot"}, Redirected, TextId::LineScreenshotPlace},
  };
  ASSERT_EQ(LoaderCommands().size(), std::size(cases)) << "a command this test does not know";
  SetOutput("printed\r\n");
  for (int exitCode : {0, 3}) {
    SetExitCode(exitCode);
    for (const Case& c : cases) {
      const LoaderCommandRow& row = CommandRow(c.command);
      SCOPED_TRACE(std::string(row.words) + ", exit " + std::to_string(exitCode));
      EXPECT_EQ(row.route, c.route);
      form->RichEdit1.Clear();
      DeleteFileQuietly(app + "zemblor.record");
      DeleteFileQuietly(app + "out.txt");
      LoaderRun run = RunByRoute(row);

      auto runs = Runs();
      ASSERT_EQ(runs.size(), 1u);
      // After the tool, which only the double records.
      std::vector<std::string> words = Args(runs[0].commandLine);
      ASSERT_FALSE(words.empty());
      words.erase(words.begin());
      EXPECT_EQ(words, c.words);
      // Where what the tool printed went shows the route.
      std::vector<std::string> pane;
      switch (c.route) {
        case Captured:
          EXPECT_EQ(runs[0].show, SW_HIDE);
          pane.push_back("printed");
          break;
        case Collected:
          EXPECT_EQ(runs[0].show, SW_HIDE);
          EXPECT_EQ(run.output, "printed\r\n");
          break;
        case Redirected:
          EXPECT_EQ(ReadBytes(app + "out.txt"), "printed\r\n");
          break;
        case Script:
          // The script, then what the tool printed in its console.
          pane = {form->ToolLoader().Head(c.command, Route::Batch), "printed"};
          EXPECT_FALSE(Exists(app + "tempt.bat"));
          break;
      }
      // Said by the route: the end text after a run that went well, the
      // failure line in its place after one that failed.
      std::string failure = form->ToolLoader().Failure(run.outcome);
      EXPECT_EQ(failure.empty(), exitCode == 0) << failure;
      if (!failure.empty())
        pane.push_back(failure);
      else if (c.end)
        pane.push_back(c.route == Redirected ? Say(*c.end, "the subject") : Say(*c.end));
      EXPECT_EQ(form->RichEdit1.Lines(), pane);
    }
  }
}

TEST_P(CommandTable, ACommandGivenToAnotherRouteIsRefusedAndNothingRuns) {
  Loader& loader = form->ToolLoader();
  auto shown = [](const LoaderRun&) { return true; };
  EXPECT_THROW(loader.Captured(LoaderCommand::Wipe), std::logic_error);
  EXPECT_THROW(loader.Collected(LoaderCommand::ReadDeviceInfo, shown), std::logic_error);
  EXPECT_THROW(loader.RedirectedLine(LoaderCommand::SaveEventLog, {}, app + "out.txt", "out"),
               std::logic_error);
  EXPECT_THROW(loader.Script(LoaderCommand::Screenshot, "tempt"), std::logic_error);
  EXPECT_TRUE(Runs().empty());
  EXPECT_TRUE(form->RichEdit1.Lines().empty());
}

}  // namespace
}  // namespace korvane::testing
