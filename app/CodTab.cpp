// The COD inspection group "COD文件资料" of the tab "其他功能": the chosen
// COD file, the signature and API reports, and the call viewer.

#include <memory>

#include "Files.h"
#include "Unit1.h"
#include "Unit2.h"
#include "korvane/catalogue.h"
#include "korvane/cod_inspection.h"
#include "korvane/command_line.h"
#include "korvane/run_report.h"
#include "kwin/text.h"

namespace korvane {

void TForm1::Button16Click() {
  RichEdit1.Clear();
  OpenDialog3.Filter = Say(TextId::FilterCodFiles);
  if (!OpenDialog3.Execute()) return;
  CodFileName = OpenDialog3.FileName;
  RichEdit1.AppendLine(Say(TextId::LineCodChosen, CodFileName));
}

void TForm1::Button17Click() {
  if (CodFileName.empty()) return;
  RunInspector("java", "Program", app_ + "class");
}

// The viewer shows only a call table that this run wrote: one that lay
// beside the COD file before, planted or left from another module, is the
// user's and never passes for the inspector's answer. What the run wrote
// is kept as it was then, so that "查看" can tell when it has changed.
void TForm1::Button18Click() {
  if (CodFileName.empty()) return;
  if (Form2) Form2->Table.reset();
  std::string table = CallTableFile(CodFileName);
  std::optional<FileStamp> before = StampOf(table);
  RunOutcome outcome = RunInspector("java1", "Program1", app_ + "class;" + app_ + "api\\brox.jar");
  if (!FailureLine(outcome).empty() || !WrittenByRun(before, StampOf(table))) {
    RichEdit1.AppendLine(Say(TextId::LineNoCallTable, table));
    return;
  }
  FileVersion written = ReadFileVersion(table);
  // A viewer that is open already comes to the front, where it may have
  // gone behind the main window.
  if (!Form2) Form2 = std::make_unique<TForm2>(*this).release();
  Form2->Table = TForm2::CallTable{table, written.stamp, Sha256(written.bytes)};
  Form2->Show();
}

// The class path names the application's own folders only, so nothing that
// lies beside the COD file is ever loaded as a class. The inspector's
// standard error goes into the report too, so that a missing runtime or
// class shows in the pane. The script runs in the application folder: its
// arguments are full paths, and a runtime that loads a library by its bare
// name looks into its current folder, which must never be one the user
// downloaded into.
RunOutcome TForm1::RunInspector(const std::string& base, const std::string& mainClass,
                                const std::string& classPath) {
  RichEdit1.Clear();
  std::string report = app_ + base + ".txt";
  RemoveOldOutput(report);
  std::string command = Arg(app_ + "jre\\bin\\java.exe", Route::Batch, Say(TextId::WhatJavaPath)) +
                        " -classpath " + Arg(classPath, Route::Batch, Say(TextId::WhatClassPath)) +
                        " " + mainClass + " " +
                        Arg(CodFileName, Route::Batch, Say(TextId::WhatCodPath));
  RichEdit1.AppendLine(command + " >" + Arg(report, Route::Batch, Say(TextId::WhatReportPath)) +
                       " 2>&1");
  RunFiles written({report});
  RunOutcome outcome = runner_.RunPaneScript(base, std::vector<std::string>{});
  // The interpreter creates the report even when the inspector fails; it is
  // missing only when the script could not start at all.
  if (FileExists(report)) RichEdit1.LoadFromFile(report);
  std::string failure = FailureLine(outcome);
  if (!failure.empty()) {
    // After the report's last line, not after a blank one when it ends with
    // a line break.
    std::vector<std::string> lines = RichEdit1.Lines();
    lines.push_back(failure);
    RichEdit1.Clear();
    RichEdit1.AppendLines(lines);
  }
  return outcome;
}

}  // namespace korvane
