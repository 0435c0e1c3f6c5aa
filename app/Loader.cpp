/*
 * Maps each loader command to a table row: the tool's words, the route by which it runs, the
 * activity it counts as, and an optional text shown when it ends. Each run method looks up its row
 * through Row, which refuses a command of another route, checks that the tool is there, runs
 * through runner_, and then AppendEnd writes the tool's error lines and either a failure line or
 * the row's end text to pane_. RedirectedLine only builds a cmd line for Redirected to run later.
 */
#include "Loader.h"

#include <windows.h>

#include <stdexcept>

#include "Files.h"
#include "korvane/catalogue.h"
#include "korvane/listing.h"
#include "korvane/run_report.h"
#include "korvane_version.h"
#include "kwin/process.h"

namespace korvane {

namespace {

using enum LoaderCommand;
using enum LoaderRoute;

// The run of a command that only reads from the handheld, or one during
// which the tool may be writing to it.
constexpr Activity Reads(TextId what) { return {what, false}; }
constexpr Activity Writes(TextId what) { return {what, true}; }

// clang-format off
constexpr LoaderCommandRow kCommands[] = {
  {ReadModules,         "-u dir",         Redirected, Reads(TextId::ActivityReadModules),       {}},
  {ReadModuleDetails,   "-u info -d",     Captured,   Reads(TextId::ActivityReadModuleDetails), {}},
  {SaveModules,         "-u save",        Script,     Reads(TextId::ActivitySaveModules),       TextId::LineSaveDone},
  // Two blanks before the first module, as korvane has always written it.
  {DeleteModules,       "-usb erase ",    Script,     Writes(TextId::ActivityDeleteModules),    TextId::LineDeleteDone},
  {DeleteModulesForced, "-usb erase -f",  Script,     Writes(TextId::ActivityDeleteModules),    TextId::LineDeleteDone},
  {InstallModules,      "-u load",        Script,     Writes(TextId::ActivityInstallModules),   TextId::LineInstallDone},
  {ReadDeviceInfo,      "-u deviceinfo",  Captured,   Reads(TextId::ActivityReadDeviceInfo),    {}},
  {SaveEventLog,        "-u eventlog",    Collected,  Reads(TextId::ActivitySaveEventLog),      TextId::LineSaveDone},
  {RadioOn,             "-usb radio on",  Captured,   Writes(TextId::ActivityRadioOn),          {}},
  {RadioOff,            "-usb radio off", Captured,   Writes(TextId::ActivityRadioOff),         {}},
  {SetClock,            "-usb settime",   Captured,   Writes(TextId::ActivitySetClock),         {}},
  {Wipe,                "-u wipe",        Script,     Writes(TextId::ActivityWipe),             TextId::LineWipeDone},
  {WipeApplications,    "-u wipe -a",     Script,     Writes(TextId::ActivityWipe),             TextId::LineWipeDone},
  {WipeFileSystem,      "-u wipe -f",     Script,     Writes(TextId::ActivityWipe),             TextId::LineWipeDone},
  {Screenshot,          "-u screenshot",  Redirected, Reads(TextId::ActivityScreenshot),        TextId::LineScreenshotPlace},
};
// clang-format on

}  // namespace

std::span<const LoaderCommandRow> LoaderCommands() { return kCommands; }

const LoaderCommandRow& CommandRow(LoaderCommand command) {
  for (const LoaderCommandRow& row : kCommands)
    if (row.command == command) return row;
  // A command missing from kCommands is a program error, so it is a logic_error rather than an
  // Error.
  throw std::logic_error("a loader command without a row in the command table");
}

const LoaderCommandRow& Loader::Row(LoaderCommand command, LoaderRoute route) {
  const LoaderCommandRow& row = CommandRow(command);
  // Each run method passes its own route, so for example Captured(SaveModules) throws here, as
  // that row's route is Script.
  if (row.route != route)
    throw std::logic_error("Loader::Row: \"" + std::string(row.words) +
                           "\" is another route's command");
  return row;
}

std::string Loader::Word(Route route) const {
  return PathArg(Tool(), route, Say(TextId::WhatLoaderToolPath), PathKind::ProgramFile);
}

std::string Loader::Head(LoaderCommand command, Route route) const {
  // For ReadModuleDetails this is the tool word followed by " -u info -d".
  return Word(route) + " " + std::string(CommandRow(command).words);
}

std::optional<RunOutcome> Loader::Missing() const {
  // Nothing is started when the tool file is absent; the outcome only names it, and Failure words
  // it later.
  if (FileExists(Tool())) return std::nullopt;
  RunOutcome outcome;
  outcome.missingProgram = Tool();
  return outcome;
}

std::optional<RunOutcome> Loader::CannotStart() const {
  if (std::optional<RunOutcome> missing = Missing()) return missing;
  // Unlike Missing, this also asks kwin::CheckStart about the direct command word, before
  // Redirected and Script runs.
  return kwin::CheckStart(Word(Route::Direct));
}

RunOutcome Loader::Captured(LoaderCommand command, const std::string& arguments) {
  const LoaderCommandRow& row = Row(command, LoaderRoute::Captured);
  std::optional<RunOutcome> missing = Missing();
  // A missing tool still goes through AppendEnd below, so its failure line reaches the pane.
  // Arguments get a blank only when there are some: RadioOn with none gives "<tool> -usb radio
  // on".
  RunOutcome outcome = missing ? *missing
                               : runner_.RunCaptured(Head(command, Route::Direct) +
                                                     (arguments.empty() ? "" : " " + arguments));
  // No Captured row in the table has an end text, so only a failure line can be appended here.
  AppendEnd(row, {outcome, {}, {}});
  return outcome;
}

LoaderRun Loader::Collected(LoaderCommand command, const Showing& show) {
  const LoaderCommandRow& row = Row(command, LoaderRoute::Collected);
  LoaderRun run;
  if (std::optional<RunOutcome> missing = Missing()) {
    run.outcome = *missing;
  } else {
    kwin::CapturedRun collected = runner_.RunCollected(Head(command, Route::Direct), true);
    run = {collected.outcome, std::move(collected.output),
           SplitCapturedLines(ConsoleText(collected.errors))};
  }
  // show is asked whether the run did its work; its answer only matters when there is no failure
  // line.
  AppendEnd(row, run, show(run));
  return run;
}

RedirectedRun Loader::RedirectedLine(LoaderCommand command, const std::string& arguments,
                                     const std::string& outputFile, std::string_view what,
                                     std::string subject) const {
  // The row is looked up only to refuse a command of another route; nothing runs until Redirected.
  Row(command, LoaderRoute::Redirected);
  return {command,
          CmdLine(Head(command, Route::CmdSlashC) + (arguments.empty() ? "" : " " + arguments) +
                  " >" + PathArg(outputFile, Route::CmdSlashC, what, PathKind::ProgramFile)),
          std::move(subject)};
}

LoaderRun Loader::Redirected(const RedirectedRun& redirected, const Showing& show) {
  const LoaderCommandRow& row = Row(redirected.command, LoaderRoute::Redirected);
  LoaderRun run;
  if (std::optional<RunOutcome> failed = CannotStart()) {
    run.outcome = *failed;
  } else {
    // What reaches the pipe is what the tool printed on standard error, and
    // the interpreter's own words: the standard output goes into the file.
    kwin::CapturedRun collected = runner_.RunCollected(redirected.line);
    run = {collected.outcome, {}, SplitCapturedLines(ConsoleText(collected.output))};
  }
  // The subject fills the end text, as for Screenshot's LineScreenshotPlace.
  AppendEnd(row, run, show(run), redirected.subject);
  return run;
}

RunOutcome Loader::Script(LoaderCommand command, const std::string& base,
                          const std::optional<std::vector<std::string>>& shown,
                          const std::string& folder) {
  const LoaderCommandRow& row = Row(command, LoaderRoute::Script);
  std::optional<RunOutcome> failed = CannotStart();
  RunOutcome outcome = failed ? *failed : runner_.RunPaneScript(base, shown, folder);
  AppendEnd(row, {outcome, {}, {}});
  return outcome;
}

std::string Loader::ReadOutputFile(const std::string& path) const {
  // Files get the same ConsoleText treatment as the piped output in Collected and Redirected.
  return ConsoleText(ReadFileOrThrow(path));
}

void Loader::AppendOutput(std::string_view text) {
  std::vector<std::string> lines;
  // Each line is copied out of `text` before the pane gets them.
  for (std::string_view line : TextLines(text)) lines.emplace_back(line);
  pane_.AppendLines(lines);
}

std::string Loader::AppendOutputFile(const std::string& path) {
  std::string text = ReadOutputFile(path);
  AppendOutput(text);
  return text;
}

std::string Loader::Failure(const RunOutcome& outcome) const {
  return FailureLine(outcome, {Tool(), "korvane-" KORVANE_VERSION "-win64-simulated-handheld.zip"});
}

void Loader::AppendEnd(const LoaderCommandRow& row, const LoaderRun& run, bool done,
                       std::string_view subject) {
  // The tool's error lines come first; then a failure line wins over the end text. Errors ["e1"]
  // with failure F give e1, F; with no failure, done and an end text give e1 and that text; with
  // neither, e1 alone.
  std::vector<std::string> lines = run.errors;
  std::string failure = Failure(run.outcome);
  if (!failure.empty()) {
    lines.push_back(failure);
  } else if (done && row.end) {
    lines.push_back(subject.empty() ? Say(*row.end) : Say(*row.end, subject));
  }
  pane_.AppendLines(lines);
}

}  // namespace korvane
