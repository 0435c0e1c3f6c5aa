#include "Loader.h"

#include <windows.h>

#include "Files.h"
#include "korvane/catalogue.h"
#include "korvane/listing.h"
#include "korvane/run_report.h"
#include "korvane_version.h"
#include "kwin/process.h"

namespace korvane {

std::string Loader::Word(Route route) const {
  return PathArg(Tool(), route, Say(TextId::WhatLoaderToolPath), PathKind::ProgramFile);
}

std::optional<RunOutcome> Loader::Missing() const {
  if (FileExists(Tool())) return std::nullopt;
  RunOutcome outcome;
  outcome.missingProgram = Tool();
  return outcome;
}

std::optional<RunOutcome> Loader::CannotStart() const {
  if (std::optional<RunOutcome> missing = Missing()) return missing;
  return kwin::CheckStart(Word(Route::Direct));
}

RunOutcome Loader::Captured(const std::string& arguments) {
  std::optional<RunOutcome> missing = Missing();
  RunOutcome outcome =
      missing ? *missing : runner_.RunCaptured(Word(Route::Direct) + " " + arguments);
  if (std::string failure = Failure(outcome); !failure.empty()) pane_.AppendLine(failure);
  return outcome;
}

LoaderRun Loader::Collected(const std::string& arguments) {
  if (std::optional<RunOutcome> missing = Missing()) return {*missing, {}, {}};
  kwin::CapturedRun run = runner_.RunCollected(Word(Route::Direct) + " " + arguments, true);
  return {run.outcome, std::move(run.output), SplitCapturedLines(ConsoleText(run.errors))};
}

std::string Loader::RedirectedLine(const std::string& arguments, const std::string& outputFile,
                                   std::string_view what) const {
  return CmdLine(Word(Route::CmdSlashC) + " " + arguments + " >" +
                 PathArg(outputFile, Route::CmdSlashC, what, PathKind::ProgramFile));
}

LoaderRun Loader::Redirected(const std::string& line) {
  if (std::optional<RunOutcome> failed = CannotStart()) return {*failed, {}, {}};
  // What reaches the pipe is what the tool printed on standard error, and
  // the interpreter's own words: the standard output goes into the file.
  kwin::CapturedRun run = runner_.RunCollected(line);
  return {run.outcome, {}, SplitCapturedLines(ConsoleText(run.output))};
}

RunOutcome Loader::Script(const std::string& base,
                          const std::optional<std::vector<std::string>>& shown,
                          const std::string& folder) {
  if (std::optional<RunOutcome> failed = CannotStart()) return *failed;
  return runner_.RunPaneScript(base, shown, folder);
}

std::string Loader::ReadOutputFile(const std::string& path) const {
  return ConsoleText(ReadFileOrThrow(path));
}

void Loader::AppendOutput(std::string_view text) {
  std::vector<std::string> lines;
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

void Loader::AppendEnd(const LoaderRun& run, std::string_view completion) {
  std::vector<std::string> lines = run.errors;
  std::string failure = Failure(run.outcome);
  if (!failure.empty()) {
    lines.push_back(failure);
  } else if (!completion.empty()) {
    lines.emplace_back(completion);
  }
  pane_.AppendLines(lines);
}

}  // namespace korvane
