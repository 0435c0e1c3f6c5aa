// How the main window starts outside programs: the captured run, the
// run-and-wait and the script steps.

#include "Files.h"
#include "Unit1.h"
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
  return Arg(app_ + "zemblor", route, "程序文件夹中的工具路径");
}

void TForm1::RunCaptured(const std::string& commandLine) {
  kwin::CapturedRun run =
      kwin::RunCapturedProcess(commandLine, static_cast<size_t>(StatusBufferSize));
  if (!run.outcome.started) {
    RichEdit1.AppendLine(FailureLine(run.outcome));
    return;
  }
  RichEdit1.AppendLines(SplitCapturedLines(kwin::FromCodePage(run.output, CP_OEMCP)));
}

RunOutcome TForm1::RunAndWait(const std::string& commandLine, int showState,
                              const std::string& currentFolder) {
  return kwin::RunAndWaitProcess(commandLine, showState, currentFolder);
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

RunOutcome TForm1::RunScript(const std::string& base, int showState,
                             const std::string& currentFolder) {
  return RunAndWait(Arg(app_ + base + ".bat", Route::CmdSlashC, "脚本路径"), showState,
                    currentFolder);
}

void TForm1::AppendCompletion(const std::string& line, const RunOutcome& outcome) {
  RichEdit1.AppendLine(line);
  std::string failure = FailureLine(outcome, app_ + "zemblor.exe");
  if (!failure.empty()) RichEdit1.AppendLine(failure);
}

}  // namespace korvane
