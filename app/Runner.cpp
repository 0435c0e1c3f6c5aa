/*
 * Turns texts and paths into command-line arguments that fit the code pages a route passes
 * through, starts child programs, and writes the pane out as a batch script or an ALX file. Each
 * run method holds a RunSession::Running for exactly the span of its child, so the window's title
 * and the stop follow the child's life. Saving goes through SavePane, which writes a rich-text
 * copy and then the plain-text target. The script steps chain SaveScript, RunScript and RunFiles,
 * and every code-page check comes before anything is written.
 */
#include "Runner.h"

#include <windows.h>

#include <optional>
#include <utility>

#include "Files.h"
#include "korvane/catalogue.h"
#include "korvane/child_start.h"
#include "korvane/command_line.h"
#include "korvane/error.h"
#include "korvane/run_report.h"
#include "kwin/handle.h"
#include "kwin/process.h"
#include "kwin/text.h"

namespace korvane {

CodePage ScriptCodePage() {
  return {GetOEMCP(), CodePageRole::Scripts,
          [](std::string_view text) { return kwin::FitsCodePage(text, CP_OEMCP); }};
}

CodePage ProgramCodePage() {
  return {GetACP(), CodePageRole::Programs,
          [](std::string_view text) { return kwin::FitsCodePage(text, CP_ACP); }};
}

std::string ConsoleText(std::string_view bytes) { return kwin::FromCodePage(bytes, CP_OEMCP); }

CodePages CodePagesOf(Route route) {
  // A script line is read first in the console's code page and then reaches its program in the
  // system's, so both must hold it; every other route passes only through the system's.
  if (route == Route::Batch) return {ScriptCodePage(), ProgramCodePage()};
  return {ProgramCodePage()};
}

ShortFormOf SystemShortForms() { return ShortPath; }

std::string Arg(std::string_view text, Route route, std::string_view what) {
  return QuoteArg(text, route, kwin::EnvironmentDefines, what, CodePagesOf(route));
}

std::string Option(std::string_view key, std::string_view value, Route route, std::string_view what,
                   bool alwaysQuoted) {
  return QuoteOption(key, value, route, kwin::EnvironmentDefines, what, alwaysQuoted,
                     CodePagesOf(route));
}

std::string PathOnLine(std::string_view path, Route route, std::string_view what, PathKind kind) {
  return PathForm(path, CodePagesOf(route), SystemShortForms(), what, kind);
}

std::string PathArg(std::string_view path, Route route, std::string_view what, PathKind kind) {
  return Arg(PathOnLine(path, route, what, kind), route, what);
}

std::string PathOption(std::string_view key, std::string_view path, Route route,
                       std::string_view what, PathKind kind, bool alwaysQuoted) {
  return Option(key, PathOnLine(path, route, what, kind), route, what, alwaysQuoted);
}

std::string CmdLine(std::string_view line) { return CmdSlashC(line, kwin::EnvironmentDefines); }

kwin::ChildSetup Runner::ChildIn(const std::string& folder) const {
  // The runtime the release brings is the last resort: one the user put on
  // PATH is found first.
  return {folder.empty() ? app_ : folder, app_ + "jre\\bin"};
}

RunOutcome Runner::RunCaptured(const std::string& commandLine, const std::string& currentFolder) {
  // A line is shown once its line feed has come; the last one also without.
  std::string partial;
  // Bytes gather in `partial`, and only the text up to the last line feed goes to the pane, so a
  // line split across chunks is converted whole: chunks "ab\ncd" then "e\n" show "ab\n" and then
  // "cde\n".
  auto show = [this, &partial](std::string_view bytes) {
    partial += bytes;
    std::size_t end = partial.rfind('\n');
    if (end == std::string::npos) return;
    pane_.AppendOutput(ConsoleText(std::string_view(partial).substr(0, end + 1)));
    partial.erase(0, end + 1);
  };
  // Declared before the run and after `partial`, so the title and the stop cover the child and the
  // showing of its last unterminated line.
  RunSession::Running running(session_);
  kwin::CapturedRun run =
      kwin::RunCapturedProcess(commandLine, ChunkSize(), ChildIn(currentFolder), show);
  if (!partial.empty()) pane_.AppendLine(ConsoleText(partial));
  return run.outcome;
}

kwin::CapturedRun Runner::RunCollected(const std::string& commandLine, bool errorsApart) {
  RunSession::Running running(session_);
  // An empty folder makes ChildIn start the child in the application folder.
  kwin::ChildSetup setup = ChildIn({});
  setup.errorsApart = errorsApart;
  return kwin::RunCapturedProcess(commandLine, ChunkSize(), setup);
}

RunOutcome Runner::RunAndWait(const std::string& commandLine, int showState,
                              const std::string& currentFolder) {
  RunSession::Running running(session_);
  return kwin::RunAndWaitProcess(commandLine, showState, ChildIn(currentFolder));
}

void Runner::CheckFits(const std::vector<std::string>& lines, const TextFits& fits,
                       std::string_view pageName, std::string_view lineKind,
                       std::string_view fileKind) {
  for (const std::string& line : lines)
    if (!fits(line))
      throw Error(Say(TextId::ErrorLineNotInCodePage, lineKind, line, pageName, fileKind));
}

void Runner::CheckScriptLines(const std::vector<std::string>& lines) const {
  CodePage page = ScriptCodePage();
  CheckFits(lines, page.fits, CodePageName(page), Say(TextId::WhatScriptLine),
            Say(TextId::WhatBatchFile));
}

void Runner::SavePane(const std::string& transient, const std::string& target, unsigned codePage) {
  pane_.SaveToFile(transient);
  // PlainText is set only for the target save and is reset on both paths, so a failed save does
  // not leave the pane saving plain text later.
  pane_.PlainText = true;
  try {
    pane_.SaveToFile(target, codePage);
  } catch (...) {
    pane_.PlainText = false;
    throw;
  }
  pane_.PlainText = false;
}

// The command interpreter reads a script in the console's code page, which
// is the OEM one: on a Western system not the ANSI one.
void Runner::SaveScript(const std::string& base) {
  CheckScriptLines(pane_.Lines());
  // The ".rtf" is the rich-text copy and the ".bat" the plain-text script, both in the application
  // folder.
  SavePane(app_ + base + ".rtf", app_ + base + ".bat", CP_OEMCP);
}

void Runner::SaveAlx(const std::string& folder, const std::string& base) {
  CheckFits(
      pane_.Lines(), [](std::string_view text) { return kwin::FitsCodePage(text, CP_ACP); },
      Say(TextId::CodePageOfFiles, GetACP()), Say(TextId::WhatAlxLine), Say(TextId::WhatAlxFile));
  // The folder is the user's: the rich-text copy takes a name that no file
  // there has, claimed by creating the file, and only that file is deleted
  // again, also when the save fails.
  constexpr int kTries = 100;
  std::string transient;
  // Tries base.rtf, base~1.rtf and so on up to base~99.rtf. A name whose file already exists moves
  // on to the next one. A failure with no file at that name, such as a missing folder, throws at
  // once, and so does the hundredth failure.
  for (int n = 0; transient.empty(); ++n) {
    std::string name = folder + base + (n == 0 ? "" : "~" + std::to_string(n)) + ".rtf";
    std::wstring wide = kwin::Widen(name);
    kwin::NewFile made = kwin::CreateNewFile(wide);
    if (made.file) {
      transient = name;
    } else if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES || n + 1 == kTries) {
      throw Error(Say(TextId::ErrorCannotCreateFile, name, kwin::SystemErrorText(made.error)));
    }
  }
  // Only the transient copy is deleted on failure; whatever the save left at the ".alx" target
  // stays.
  try {
    SavePane(transient, folder + base + ".alx", CP_ACP);
  } catch (...) {
    DeleteFileQuietly(transient);
    throw;
  }
  DeleteFileQuietly(transient);
}

RunOutcome Runner::RunScript(const std::string& base, const std::string& currentFolder) {
  // The ".bat" must already have been written by SaveScript.
  return RunCaptured(ScriptCommandLine(app_ + base + ".bat", kwin::EnvironmentDefines),
                     currentFolder);
}

RunFiles::~RunFiles() {
  for (const std::string& path : paths_) DeleteFileQuietly(path);
}

RunOutcome Runner::RunPaneScript(const std::string& base,
                                 const std::optional<std::vector<std::string>>& shown,
                                 const std::string& folder) {
  // Made before SaveScript, so its destructor runs on every exit that follows, also when the check
  // or a save throws.
  RunFiles written({app_ + base + ".rtf", app_ + base + ".bat"});
  SaveScript(base);
  if (shown) {
    pane_.Clear();
    pane_.AppendLines(*shown);
  }
  return RunScript(base, folder);
}

void Runner::AppendUnreported(const RunOutcome& outcome, std::size_t from,
                              const std::vector<std::string>& files, TextId what,
                              std::string_view folder) {
  // A run that ended by itself reports nothing more.
  if (!outcome.stopped) return;
  std::vector<std::string> lines = pane_.Lines();
  // The last line is the completion line's place.
  std::vector<std::string> printed(
      lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end());
  std::vector<std::string> left;
  for (const std::string& file : UnreportedFiles(files, printed))
    left.push_back(Say(what, std::string(folder) + file));
  pane_.AppendLines(left);
}

}  // namespace korvane
