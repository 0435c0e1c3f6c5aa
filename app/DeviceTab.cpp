// The one-shot device commands of the tab "其他功能".

#include "Files.h"
#include "Unit1.h"
#include "korvane/command_line.h"

namespace korvane {

void TForm1::Button12Click() {
  RichEdit1.Clear();
  RunCaptured(Zemblor(Route::Direct) + " -u deviceinfo");
}

void TForm1::Button5Click() {
  RichEdit1.Clear();
  std::string log = app_ + "devicelog.txt";
  // The tool writes beside the log, which is replaced only when the tool
  // succeeded: a failed run keeps the previous log.
  std::string fresh = app_ + "devicelog.new";
  RunOutcome outcome = RunAndWait(CmdLine(Zemblor(Route::CmdSlashC) + " -u eventlog >" +
                                          Arg(fresh, Route::CmdSlashC, "事件日志文件路径")),
                                  0);
  if (outcome.started && outcome.exitCode == 0) {
    ReplaceFileOrThrow(fresh, log);
  } else if (FileExists(fresh)) {
    RichEdit1.LoadFromFile(fresh);
    DeleteFileQuietly(fresh);
  }
  RichEdit1.AppendLine("路径:" + log);
  AppendCompletion("保存完成！", outcome);
}

void TForm1::Button6Click() {
  RichEdit1.Clear();
  RunCaptured(Zemblor(Route::Direct) + " -usb radio on");
}

void TForm1::Button13Click() {
  RichEdit1.Clear();
  RunCaptured(Zemblor(Route::Direct) + " -usb radio off");
}

void TForm1::Button4Click() {
  RichEdit1.Clear();
  RunCaptured(Zemblor(Route::Direct) + " -usb settime");
}

void TForm1::Button3Click() {
  RichEdit1.Clear();
  if (Ask("要WIPE(清空)吗？", "警告", MB_OKCANCEL | MB_DEFBUTTON2) != IDOK) return;
  std::string command = Zemblor(Route::Batch) + " -u wipe";
  if (CheckBox1.Checked()) command = Zemblor(Route::Batch) + " -u wipe -a";
  if (CheckBox2.Checked()) command = Zemblor(Route::Batch) + " -u wipe -f";
  // "WIPE..." heads the pane but is no command: the script is the wipe
  // alone, so that the interpreter never looks for a program of that name.
  RichEdit1.AppendLine(command);
  SaveScript("tempaw");
  RichEdit1.Clear();
  RichEdit1.AppendLines({"WIPE...", command});
  DeleteFileQuietly(app_ + "tempaw.rtf");
  RunOutcome outcome = RunScript("tempaw");
  DeleteFileQuietly(app_ + "tempaw.bat");
  AppendCompletion("WIPE完成", outcome);
}

void TForm1::CheckBox1Click() {
  if (CheckBox1.Checked()) CheckBox2.SetChecked(false);
}

void TForm1::CheckBox2Click() {
  if (CheckBox2.Checked()) CheckBox1.SetChecked(false);
}

}  // namespace korvane
