#pragma once
// How korvane starts outside programs and shows what they print: the
// captured run into the status pane, the run-and-wait in a console of its
// own, and the script steps (the pane saved as a batch script and run).
//
// Every child starts in the application folder unless a caller names another
// current folder, named by its full path (kwin/process.h), with <app> +
// "jre\bin" at the end of its PATH. Each run goes on as a run of the session,
// which names it in the window's title and lets the user stop it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RichEdit.h"
#include "RunSession.h"
#include "korvane/catalogue.h"
#include "korvane/command_line.h"
#include "korvane/path_form.h"
#include "korvane/run_outcome.h"
#include "kwin/process.h"

namespace korvane {

// The console's code page, in which the command interpreter reads a batch
// script: on a Western system not the system's (437 against 1252).
CodePage ScriptCodePage();
// The system's code page, in which the programs korvane starts may read
// their command lines.
CodePage ProgramCodePage();
// What a console program printed, as text. A console program writes to
// anything that is not a console, a pipe or a file alike, in the console's
// (OEM) code page: so the loader's words are read on every route, through
// the captured run's pipe, from a file the command interpreter wrote for it
// and from a script's output, and so is what the command interpreter says.
std::string ConsoleText(std::string_view bytes);
// The code pages a text on a line of that route passes through: a script
// line's are read in the console's code page and reach their program as the
// system's holds them; a command line reaches its program through the
// system's only.
CodePages CodePagesOf(Route route);
// The short forms of the file system (ShortPath).
ShortFormOf SystemShortForms();

// The text as one argument of a command line or script line of that route
// (korvane::QuoteArg with korvane's environment and the route's code pages);
// `what` names the text in the error raised when it cannot be passed.
std::string Arg(std::string_view text, Route route, std::string_view what);
// key + value as one argument (korvane::QuoteOption with korvane's
// environment and the route's code pages).
std::string Option(std::string_view key, std::string_view value, Route route, std::string_view what,
                   bool alwaysQuoted = false);
// A full path in the form a line of that route names it by: as it is where
// the route's code pages hold it, else by its short form (PathForm). Fails
// before anything is made, naming it as `what`, when it has neither.
std::string PathOnLine(std::string_view path, Route route, std::string_view what, PathKind kind);
// PathOnLine as one argument of that route.
std::string PathArg(std::string_view path, Route route, std::string_view what, PathKind kind);
// key + PathOnLine as one argument of that route.
std::string PathOption(std::string_view key, std::string_view path, Route route,
                       std::string_view what, PathKind kind, bool alwaysQuoted = false);
// "cmd.exe /c " + line, for korvane's environment.
std::string CmdLine(std::string_view line);

// Removes the files a run writes when it goes, whatever happened.
class RunFiles {
 public:
  explicit RunFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  ~RunFiles();

 private:
  std::vector<std::string> paths_;
};

class Runner {
 public:
  // app ends with a backslash; chunkSize is the size in bytes of the pieces
  // a captured run reads its output in, the main window's StatusBufferSize.
  Runner(const std::string& app, int chunkSize, RunSession& session, TRichEdit& pane)
      : app_(app), chunkSize_(chunkSize), session_(session), pane_(pane) {}
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Runs a program hidden and appends what it prints (standard output and
  // error) to the status pane as it prints it.
  RunOutcome RunCaptured(const std::string& commandLine, const std::string& currentFolder = {});
  // Runs a program hidden and returns what it printed once it has ended:
  // standard output and error together, or apart when errorsApart.
  kwin::CapturedRun RunCollected(const std::string& commandLine, bool errorsApart = false);
  // Runs a program in a console of its own (show state 0 hidden, 5 shown).
  RunOutcome RunAndWait(const std::string& commandLine, int showState,
                        const std::string& currentFolder = {});
  // Fails, naming the first, unless the console's code page holds every
  // line of a script: so that the lines are refused before anything they
  // need is made.
  void CheckScriptLines(const std::vector<std::string>& lines) const;
  // Composes nothing: saves the pane, which holds exactly the script, as
  // <app> + base + ".rtf" and as the batch file <app> + base + ".bat", in
  // the OEM code page in which the command interpreter reads it. A script
  // that code page cannot hold is refused before anything is written.
  void SaveScript(const std::string& base);
  // Saves the pane, which holds exactly an ALX text, as folder + base +
  // ".alx" by way of a transient rich-text copy beside it under a name that
  // no file there has (folder + base + ".rtf", else with "~1", "~2" ...
  // before ".rtf"), which is deleted afterwards, also when the save fails.
  // A text the ANSI code page cannot hold is refused before anything is
  // written.
  void SaveAlx(const std::string& folder, const std::string& base);
  // Runs <app> + base + ".bat" hidden, echo off, and appends what its
  // programs print (standard output and error) to the status pane as they
  // print it.
  RunOutcome RunScript(const std::string& base, const std::string& currentFolder = {});
  // One script run from a button: the pane, which holds exactly the
  // script, is saved (SaveScript), the pane shows `shown` instead when one
  // is given, the script runs (RunScript) in `folder`, and its ".rtf" and
  // ".bat" are removed whatever happens.
  RunOutcome RunPaneScript(const std::string& base,
                           const std::optional<std::vector<std::string>>& shown = std::nullopt,
                           const std::string& folder = {});
  // After the completion line of a run that was stopped, one line `what`
  // with folder + file in its placeholder for each of the files, named as
  // the tool names them, that what the run printed, from pane line `from`
  // on, does not name: the tool may have left them incomplete.
  void AppendUnreported(const RunOutcome& outcome, std::size_t from,
                        const std::vector<std::string>& files, TextId what,
                        std::string_view folder = {});

 private:
  // How a child starts: in the folder, or the application folder when it
  // is empty.
  kwin::ChildSetup ChildIn(const std::string& folder) const;
  std::size_t ChunkSize() const { return static_cast<std::size_t>(chunkSize_); }
  // Fails when one of the lines cannot be written in the code page, naming
  // the line as lineKind, the code page by pageName and the file as fileKind.
  static void CheckFits(const std::vector<std::string>& lines, const TextFits& fits,
                        std::string_view pageName, std::string_view lineKind,
                        std::string_view fileKind);
  // The pane's lines as transient in rich text, then as target in plain
  // text in the code page.
  void SavePane(const std::string& transient, const std::string& target, unsigned codePage);

  const std::string& app_;
  int chunkSize_;
  RunSession& session_;
  TRichEdit& pane_;
};

}  // namespace korvane
