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
#include "korvane/text.h"
#include "kwin/text.h"

namespace korvane {

void TForm1::Button16Click() {
  RichEdit1.Clear();
  OpenDialog3.Filter = Say(TextId::FilterCodFiles);
  if (!OpenDialog3.Execute()) return;
  CodFileName = OpenDialog3.FileName;
  RichEdit1.AppendLine(Say(TextId::LineCodChosen, CodFileName));
}

// Before any COD file is chosen there is nothing to inspect: the pane says
// what to do first, as the conversion does for its JAR.
bool TForm1::NoCodChosen() {
  if (!CodFileName.empty()) return false;
  RichEdit1.Clear();
  RichEdit1.AppendLine(Say(TextId::LineChooseCodFirst));
  return true;
}

void TForm1::Button17Click() {
  if (NoCodChosen()) return;
  RunInspector("java", "Program", {app_ + "class"});
}

// The viewer shows only a call table that this run wrote: one that lay
// beside the COD file before, planted or left from another module, is the
// user's and never passes for the inspector's answer. What the run wrote
// is kept as it was then, so that "查看" can tell when it has changed.
void TForm1::Button18Click() {
  if (NoCodChosen()) return;
  if (Form2) Form2->Table.reset();
  // The inspector names the table after the COD file as its line names it:
  // by its short name where the script cannot hold its own.
  std::string table = ExtractFilePath(CodFileName) +
                      ExtractBaseName(PathOnLine(CodFileName, Route::Batch,
                                                 Say(TextId::WhatCodPath), PathKind::File)) +
                      ".xml";
  std::optional<FileStamp> before = StampOf(table);
  RunOutcome outcome = RunInspector("java1", "Program1", {app_ + "class", app_ + "api\\brox.jar"});
  if (!FailureLine(outcome).empty() || !WrittenByRun(before, StampOf(table))) {
    RichEdit1.AppendLine(Say(TextId::LineNoCallTable, table));
    return;
  }
  FileVersion written = ReadFileVersion(table);
  // A viewer that is open already comes to the front, where it may have
  // gone behind the main window.
  if (!Form2) Form2 = std::make_unique<TForm2>(ViewerOwner()).release();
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
                                const std::vector<std::string>& classPath) {
  RichEdit1.Clear();
  std::string report = app_ + base + ".txt";
  std::string classes;
  for (const std::string& place : classPath)
    classes += (classes.empty() ? "" : ";") +
               PathOnLine(place, Route::Batch, Say(TextId::WhatClassPath), PathKind::ProgramFile);
  std::string command =
      PathArg(app_ + "jre\\bin\\java.exe", Route::Batch, Say(TextId::WhatJavaPath),
              PathKind::ProgramFile) +
      " -classpath " + Arg(classes, Route::Batch, Say(TextId::WhatClassPath)) + " " + mainClass +
      " " + PathArg(CodFileName, Route::Batch, Say(TextId::WhatCodPath), PathKind::File);
  command += " >" +
             PathArg(report, Route::Batch, Say(TextId::WhatReportPath), PathKind::ProgramFile) +
             " 2>&1";
  RemoveOldOutput(report);
  RichEdit1.AppendLine(command);
  RunFiles written({report});
  RunOutcome outcome = runner_.RunPaneScript(base, std::vector<std::string>{});
  // The interpreter creates the report even when the inspector fails; it is
  // missing only when the script could not start at all. The inspectors are
  // Java programs, which write into a file in the system's (ANSI) code page:
  // the report is read in that (LoadFromFile).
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
