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

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RichEdit.h"
#include "Runner.h"
#include "korvane/command_line.h"
#include "korvane/run_outcome.h"

namespace korvane {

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

  // The tool with the arguments (written for Route::Direct) started hidden;
  // what it prints, standard output and error, goes into the pane as it
  // prints it, then the failure line when it failed.
  RunOutcome Captured(const std::string& arguments);
  // The tool with the arguments started hidden; its standard output
  // collected, its standard error apart.
  LoaderRun Collected(const std::string& arguments);
  // "cmd.exe /c " + the tool, the arguments (written for Route::CmdSlashC)
  // and " >" + outputFile: the line of a redirected run, composed (and
  // refused) before anything the run needs is made. `what` names the file
  // in the error raised when it cannot be passed.
  std::string RedirectedLine(const std::string& arguments, const std::string& outputFile,
                             std::string_view what) const;
  // The redirected run's line run hidden: the tool's standard output goes
  // into the file, its standard error into the run's errors.
  LoaderRun Redirected(const std::string& line);
  // The pane's script, whose lines start the tool, run as
  // Runner::RunPaneScript runs it; nothing is written when the tool is
  // missing or cannot start.
  RunOutcome Script(const std::string& base,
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
  // Appends what the run printed on standard error (where the route keeps
  // it apart), then the completion line (none when empty) when the run
  // succeeded, else the failure line in its place: a failure is never shown
  // as done.
  void AppendEnd(const LoaderRun& run, std::string_view completion = {});
  // The same for a run whose standard error went with its output.
  void AppendEnd(const RunOutcome& outcome, std::string_view completion) {
    AppendEnd({outcome, {}, {}}, completion);
  }

 private:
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
