#pragma once
// The loader tool, zemblor.exe in the application folder, and the one way
// korvane runs it. Each route looks for the tool first: when it is missing,
// nothing is started and the outcome says so, in the same words on every
// route ("找不到装载工具：" and its path, from FailureLine), with what to do:
// where the tool goes, and how to try korvane with the simulated handheld.
// No route takes a missing tool from an exit code. What the tool prints is
// read in the console's code page on every route (ConsoleText): the tool
// writes the same bytes into a pipe and into a file. A tool that is there
// but cannot start (no program, a library, a program for another processor,
// a file another program holds) gives the system's reason on every route,
// as a run that could not start: the direct routes (Captured, Collected)
// from their own start of it; the routes through the command interpreter
// (Redirected, Script), whose words would stand for the system's, from a
// start of the tool alone that is ended before it runs (kwin::CheckStart),
// and then nothing is written or started.
//
// Every command korvane gives the tool is one row of the command table
// (LoaderCommands): its words, its route, what its run does and the line
// that ends it. A handler names its command; the route writes the words and
// ends the run in the pane itself, so that no run ends unsaid.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "RichEdit.h"
#include "RunSession.h"
#include "Runner.h"
#include "korvane/catalogue.h"
#include "korvane/command_line.h"
#include "korvane/run_outcome.h"

namespace korvane {

// How a command reaches the tool: started hidden with what it prints shown
// in the pane as it prints it (Captured); started hidden with its standard
// output collected and its standard error apart (Collected); through the
// command interpreter, hidden, with its standard output redirected into a
// file (Redirected); as lines of a batch script composed in the pane and run
// in a console window (Script).
enum class LoaderRoute { Captured, Collected, Redirected, Script };

// The commands korvane gives the tool, one row each in LoaderCommands().
enum class LoaderCommand {
  ReadModules,
  ReadModuleDetails,
  SaveModules,
  DeleteModules,
  DeleteModulesForced,
  InstallModules,
  ReadDeviceInfo,
  SaveEventLog,
  RadioOn,
  RadioOff,
  SetClock,
  Wipe,
  WipeApplications,
  WipeFileSystem,
  Screenshot,
};

// One command: the tool's sub-command words, as the lines write them after
// the tool (the arguments a handler adds follow after a blank); the route it
// goes by; what its run does, as the window's title names it while it runs;
// the line that ends the run in the pane when it went well, none where the
// tool's own words end it.
struct LoaderCommandRow {
  LoaderCommand command;
  std::string_view words;
  LoaderRoute route;
  Activity activity;
  std::optional<TextId> end;
};

// The command table, one row per command, in the order of the tabs.
std::span<const LoaderCommandRow> LoaderCommands();
const LoaderCommandRow& CommandRow(LoaderCommand command);

// A redirected run, its line composed (and refused) before anything the
// run needs is made.
struct RedirectedRun {
  LoaderCommand command;
  std::string line;
  // What the command's end text names (the file it made), if it names one.
  std::string subject;
};

// How a run of the tool went, and what it printed where the route keeps it.
struct LoaderRun {
  RunOutcome outcome;
  // Collected: what it printed on standard output, as printed (the
  // console's code page).
  std::string output;
  // Collected, Redirected: the lines it printed on standard error, and the
  // command interpreter's own words (Redirected).
  std::vector<std::string> errors;
};

class Loader {
 public:
  Loader(const std::string& app, Runner& runner, TRichEdit& pane)
      : app_(app), runner_(runner), pane_(pane) {}
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // <app> + "zemblor.exe".
  std::string Tool() const { return app_ + "zemblor.exe"; }
  // Tool() as the first word of a line of that route, by its short form
  // where the route's code pages cannot hold it (PathArg).
  std::string Word(Route route) const;
  // The tool and the command's words, as a line of that route starts.
  std::string Head(LoaderCommand command, Route route) const;

  // What a handler shows of a run before the route ends it in the pane:
  // called after every run that started or was refused, it returns false
  // when a run that went well did not give what the command is for, so that
  // the command's end text is not said (the handler says why after).
  using Showing = std::function<bool(const LoaderRun& run)>;

  // Each route runs the commands of its route only (a command of another
  // is a fault of the caller, raised as std::logic_error) and ends the run
  // in the pane (what the tool printed on standard error where the route
  // keeps it apart, then the end text or the failure line in its place).

  // The command with the arguments (written for Route::Direct) started
  // hidden; what it prints, standard output and error, goes into the pane
  // as it prints it.
  RunOutcome Captured(LoaderCommand command, const std::string& arguments = {});
  // The command started hidden; its standard output collected, its
  // standard error apart.
  LoaderRun Collected(LoaderCommand command, const Showing& show);
  // "cmd.exe /c " + the command, the arguments (written for
  // Route::CmdSlashC) and " >" + outputFile: the line of a redirected run,
  // composed (and refused) before anything the run needs is made. `what`
  // names the file in the error raised when it cannot be passed; the
  // subject is what the end text names.
  RedirectedRun RedirectedLine(LoaderCommand command, const std::string& arguments,
                               const std::string& outputFile, std::string_view what,
                               std::string subject = {}) const;
  // The redirected run's line run hidden: the tool's standard output goes
  // into the file, its standard error into the run's errors.
  LoaderRun Redirected(const RedirectedRun& run, const Showing& show);
  // The pane's script, whose lines start the command (from Head of
  // Route::Batch), run as Runner::RunPaneScript runs it; nothing is written
  // when the tool is missing or cannot start.
  RunOutcome Script(LoaderCommand command, const std::string& base,
                    const std::optional<std::vector<std::string>>& shown = std::nullopt,
                    const std::string& folder = {});

  // The text of a file the command interpreter wrote for the tool, read as
  // the tool wrote it (ConsoleText).
  std::string ReadOutputFile(const std::string& path) const;
  // Appends the lines of what the tool printed to the pane.
  void AppendOutput(std::string_view text);
  // AppendOutput of ReadOutputFile; the text.
  std::string AppendOutputFile(const std::string& path);

  // The failure line of a run of the tool, "" when it succeeded.
  std::string Failure(const RunOutcome& outcome) const;
  bool Succeeded(const RunOutcome& outcome) const { return Failure(outcome).empty(); }

 private:
  // The command's row, refusing a command of another route.
  static const LoaderCommandRow& Row(LoaderCommand command, LoaderRoute route);
  // Appends what the run printed on standard error (where the route keeps
  // it apart), then the command's end text, naming the subject, when the
  // run succeeded and `done`, else the failure line in its place: a failure
  // is never shown as done.
  void AppendEnd(const LoaderCommandRow& row, const LoaderRun& run, bool done = true,
                 std::string_view subject = {});
  // The outcome of a run that cannot start because the tool is missing, or
  // nothing when it is there.
  std::optional<RunOutcome> Missing() const;
  // The outcome of a run that cannot start because the tool is missing or
  // the system cannot start it, or nothing when it can start.
  std::optional<RunOutcome> CannotStart() const;

  const std::string& app_;
  Runner& runner_;
  TRichEdit& pane_;
};

}  // namespace korvane
