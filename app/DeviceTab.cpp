// The one-shot device commands of the tab "其他功能".

#include "Files.h"
#include "Unit1.h"
#include "korvane/catalogue.h"
#include "korvane/command_line.h"
#include "korvane/questions.h"

namespace korvane {

void TForm1::Button12Click() {
  RichEdit1.Clear();
  loader_.Captured("-u deviceinfo");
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
  LoaderRun run = loader_.Collected("-u eventlog");
  if (loader_.Failure(run.outcome).empty()) {
    try {
      WriteFileOrThrow(fresh, run.output);
      ReplaceFileOrThrow(fresh, log);
    } catch (...) {
      DeleteFileQuietly(fresh);
      throw;
    }
    // The path is named only for a log written now.
    RichEdit1.AppendLine(Say(TextId::LineEventLogPath, log));
  } else {
    RichEdit1.AppendLines(SplitCapturedLines(ConsoleText(run.output)));
  }
  loader_.AppendEnd(run, Say(TextId::LineSaveDone));
}

void TForm1::Button6Click() {
  RichEdit1.Clear();
  loader_.Captured("-usb radio on");
}

void TForm1::Button13Click() {
  RichEdit1.Clear();
  loader_.Captured("-usb radio off");
}

void TForm1::Button4Click() {
  RichEdit1.Clear();
  loader_.Captured("-usb settime");
}

void TForm1::Button3Click() {
  RichEdit1.Clear();
  WipeScope scope = CheckBox2.Checked()   ? WipeScope::FileSystem
                    : CheckBox1.Checked() ? WipeScope::Applications
                                          : WipeScope::Everything;
  if (Ask(WipeQuestion(scope), Say(TextId::CaptionWipeQuestion),
          MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING) != IDOK)
    return;
  std::string command = Zemblor(Route::Batch) + " -u wipe";
  if (scope == WipeScope::Applications) command += " -a";
  if (scope == WipeScope::FileSystem) command += " -f";
  // The heading goes into the pane but is no command: the script is the
  // wipe alone, so that the interpreter never looks for a program of that
  // name.
  RichEdit1.AppendLine(command);
  RunOutcome outcome =
      loader_.Script("tempaw", std::vector<std::string>{Say(TextId::LineWipeHeading), command});
  loader_.AppendEnd(outcome, Say(TextId::LineWipeDone));
  ReadModuleListAfter(outcome);
}

void TForm1::CheckBox1Click() {
  if (CheckBox1.Checked()) CheckBox2.SetChecked(false);
}

void TForm1::CheckBox2Click() {
  if (CheckBox2.Checked()) CheckBox1.SetChecked(false);
}

}  // namespace korvane
