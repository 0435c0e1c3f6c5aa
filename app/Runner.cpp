// How the main window starts outside programs: the captured run, the
// run-and-wait and the script steps.

#include "Files.h"
#include "Unit1.h"
#include "korvane/child_start.h"
#include "korvane/command_line.h"
#include "korvane/error.h"
#include "korvane/run_report.h"
#include "kwin/process.h"
#include "kwin/text.h"

namespace korvane {

namespace {

// The programs korvane starts may read their command lines in the ANSI code
// page, which must hold every argument exactly, as it holds script lines.
bool FitsAnsiCodePage(std::string_view text) { return kwin::FitsCodePage(text, CP_ACP); }

}  // namespace

std::string TForm1::Arg(std::string_view text, Route route, std::string_view what) const {
  return QuoteArg(text, route, kwin::EnvironmentDefines, what, FitsAnsiCodePage);
}

std::string TForm1::Option(std::string_view key, std::string_view value, Route route,
                           std::string_view what, bool alwaysQuoted) const {
  return QuoteOption(key, value, route, kwin::EnvironmentDefines, what, alwaysQuoted,
                     FitsAnsiCodePage);
}

std::string TForm1::CmdLine(std::string_view line) const {
  return CmdSlashC(line, kwin::EnvironmentDefines);
}

std::string TForm1::Zemblor(Route route) const {
  return Arg(app_ + "zemblor.exe", route, "程序文件夹中的工具路径");
}

kwin::ChildSetup TForm1::ChildIn(const std::string& folder) const {
  // The runtime the release brings is the last resort: one the user put on
  // PATH is found first.
  return {folder.empty() ? app_ : folder, app_ + "jre\\bin"};
}

RunOutcome TForm1::RunIntoPane(const std::string& commandLine, const std::string& currentFolder) {
  // A line is shown once its line feed has come; the last one also without.
  std::string partial;
  auto show = [this, &partial](std::string_view bytes) {
    partial += bytes;
    std::size_t end = partial.rfind('\n');
    if (end == std::string::npos) return;
    RichEdit1.AppendLines(SplitCapturedLines(
        kwin::FromCodePage(std::string_view(partial).substr(0, end + 1), CP_OEMCP)));
    partial.erase(0, end + 1);
  };
  kwin::CapturedRun run = kwin::RunCapturedProcess(
      commandLine, static_cast<size_t>(StatusBufferSize), ChildIn(currentFolder), show);
  if (!partial.empty()) RichEdit1.AppendLine(kwin::FromCodePage(partial, CP_OEMCP));
  return run.outcome;
}

void TForm1::RunCaptured(const std::string& commandLine) {
  std::string failure = FailureLine(RunIntoPane(commandLine));
  if (!failure.empty()) RichEdit1.AppendLine(failure);
}

RunOutcome TForm1::RunAndWait(const std::string& commandLine, int showState,
                              const std::string& currentFolder) {
  return kwin::RunAndWaitProcess(commandLine, showState, ChildIn(currentFolder));
}

void TForm1::CheckPaneFits(unsigned codePage, std::string_view lineKind,
                           std::string_view fileKind) const {
  UINT number = codePage == CP_OEMCP ? GetOEMCP() : codePage == CP_ACP ? GetACP() : codePage;
  for (const std::string& line : RichEdit1.Lines())
    if (!kwin::FitsCodePage(line, codePage))
      throw Error(std::string(lineKind) + "“" + line + "”含有代码页 " + std::to_string(number) +
                  " 无法表示的字符，不能写入" + std::string(fileKind));
}

void TForm1::SavePane(const std::string& transient, const std::string& target, unsigned codePage) {
  RichEdit1.SaveToFile(transient);
  RichEdit1.PlainText = true;
  try {
    RichEdit1.SaveToFile(target, codePage);
  } catch (...) {
    RichEdit1.PlainText = false;
    throw;
  }
  RichEdit1.PlainText = false;
}

// The command interpreter reads a script in the console's code page, which
// is the OEM one: on a Western system not the ANSI one.
void TForm1::SaveScript(const std::string& base) {
  CheckPaneFits(CP_OEMCP, "脚本行", "批处理文件");
  SavePane(app_ + base + ".rtf", app_ + base + ".bat", CP_OEMCP);
}

void TForm1::SaveAlx(const std::string& folder, const std::string& base) {
  CheckPaneFits(CP_ACP, "ALX行", "ALX文件");
  // The folder is the user's: the rich-text copy takes a name that no file
  // there has, claimed by creating the file, and only that file is deleted
  // again, also when the save fails.
  constexpr int kTries = 100;
  std::string transient;
  for (int n = 0; transient.empty(); ++n) {
    std::string name = folder + base + (n == 0 ? "" : "~" + std::to_string(n)) + ".rtf";
    HANDLE file = CreateFileW(kwin::Widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      transient = name;
    } else if (GetFileAttributesW(kwin::Widen(name).c_str()) == INVALID_FILE_ATTRIBUTES ||
               n + 1 == kTries) {
      throw Error("Cannot create file \"" + name + "\". " + kwin::SystemErrorText(error));
    }
  }
  try {
    SavePane(transient, folder + base + ".alx", CP_ACP);
  } catch (...) {
    DeleteFileQuietly(transient);
    throw;
  }
  DeleteFileQuietly(transient);
}

RunOutcome TForm1::RunScript(const std::string& base, const std::string& currentFolder) {
  return RunIntoPane(ScriptCommandLine(app_ + base + ".bat", kwin::EnvironmentDefines),
                     currentFolder);
}

void TForm1::AppendCompletion(const std::string& line, const RunOutcome& outcome) {
  std::string failure = FailureLine(outcome, app_ + "zemblor.exe");
  RichEdit1.AppendLine(failure.empty() ? line : failure);
}

}  // namespace korvane
