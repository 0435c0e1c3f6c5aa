// The one-shot device commands of the tab "其他功能".

#include "Files.h"
#include "Unit1.h"
#include "korvane/catalogue.h"
#include "korvane/command_line.h"
#include "korvane/questions.h"

namespace korvane {

void TForm1::Button12Click() {
  RichEdit1.Clear();
  loader_.Captured(LoaderCommand::ReadDeviceInfo);
}

void TForm1::Button5Click() {
  RichEdit1.Clear();
  std::string log = app_ + "devicelog.txt";
  // The new log goes beside the old one, written by korvane itself so that
  // every write is checked, and replaces it only when the tool succeeded and
  // all it printed is on the disk: a failed run or a full disk keeps the
  // previous log. The log is what the tool printed on standard output; its
  // words on standard error go to the pane.
  std::string fresh = app_ + "devicelog.new";
  RemoveOldOutput(fresh);
  loader_.Collected(LoaderCommand::SaveEventLog, [&](const LoaderRun& run) {
    if (!loader_.Succeeded(run.outcome)) {
      RichEdit1.AppendLines(SplitCapturedLines(ConsoleText(run.output)));
      return true;
    }
    try {
      WriteFileOrThrow(fresh, run.output);
      ReplaceFileOrThrow(fresh, log);
    } catch (...) {
      DeleteFileQuietly(fresh);
      throw;
    }
    // The path is named only for a log written now.
    RichEdit1.AppendLine(Say(TextId::LineEventLogPath, log));
    return true;
  });
}

void TForm1::Button6Click() {
  RichEdit1.Clear();
  loader_.Captured(LoaderCommand::RadioOn);
}

void TForm1::Button13Click() {
  RichEdit1.Clear();
  loader_.Captured(LoaderCommand::RadioOff);
}

void TForm1::Button4Click() {
  RichEdit1.Clear();
  loader_.Captured(LoaderCommand::SetClock);
}

void TForm1::Button3Click() {
  RichEdit1.Clear();
  WipeScope scope = CheckBox2.Checked()   ? WipeScope::FileSystem
                    : CheckBox1.Checked() ? WipeScope::Applications
                                          : WipeScope::Everything;
  if (Ask(WipeQuestion(scope), Say(TextId::CaptionWipeQuestion),
          MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING) != IDOK)
    return;
  LoaderCommand wipe = scope == WipeScope::Applications ? LoaderCommand::WipeApplications
                       : scope == WipeScope::FileSystem ? LoaderCommand::WipeFileSystem
                                                        : LoaderCommand::Wipe;
  std::string command = loader_.Head(wipe, Route::Batch);
  // The heading goes into the pane but is no command: the script is the
  // wipe alone, so that the interpreter never looks for a program of that
  // name.
  RichEdit1.AppendLine(command);
  RunOutcome outcome = loader_.Script(
      wipe, "tempaw", std::vector<std::string>{Say(TextId::LineWipeHeading), command});
  ReadModuleListAfter(outcome);
}

void TForm1::CheckBox1Click() {
  if (CheckBox1.Checked()) CheckBox2.SetChecked(false);
}

void TForm1::CheckBox2Click() {
  if (CheckBox2.Checked()) CheckBox1.SetChecked(false);
}

}  // namespace korvane
