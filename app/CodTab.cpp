// The COD inspection group "COD文件资料" of the tab "其他功能": the inspection
// classes copied beside a chosen COD file, the signature and API reports,
// and the call viewer.

#include <memory>

#include "Files.h"
#include "Unit1.h"
#include "Unit2.h"
#include "korvane/cod_inspection.h"
#include "korvane/command_line.h"
#include "korvane/run_report.h"
#include "kwin/text.h"

namespace korvane {

void TForm1::Button16Click() {
  RichEdit1.Clear();
  OpenDialog3.Filter = "cod files (*.cod)|*.cod";
  if (!OpenDialog3.Execute()) return;
  CodFileName = OpenDialog3.FileName;
  RichEdit1.AppendLine("载入文件：" + CodFileName);
  std::string folder = FolderOf(CodFileName);
  for (const char* name : {"Hex.class", "Program1.class", "Program.class"})
    CopyFileW(kwin::Widen(app_ + "class\\" + name).c_str(), kwin::Widen(folder + name).c_str(),
              TRUE);
}

void TForm1::Button17Click() {
  if (CodFileName.empty()) return;
  RunInspector("java",
               Arg(app_ + "jre\\bin\\java", Route::Batch, "程序文件夹中的Java运行环境路径") +
                   " Program " + Arg(CodFileName, Route::Batch, "COD文件路径"));
}

void TForm1::Button18Click() {
  if (CodFileName.empty()) return;
  RunInspector("java1",
               Arg(app_ + "jre\\bin\\java", Route::Batch, "程序文件夹中的Java运行环境路径") +
                   " -classpath " + Arg(app_ + "api\\brox.jar;", Route::Batch, "类路径") +
                   " Program1 " + Arg(CodFileName, Route::Batch, "COD文件路径"));
  if (!Form2) {
    auto viewer = std::make_unique<TForm2>(*this);
    viewer->Show();
    Form2 = viewer.release();
  }
}

// The inspector's standard error goes into the report too, so that a missing
// runtime or class shows in the pane. The script runs in the COD file's
// folder, where Button16Click put the classes, wherever a file dialog has
// left korvane's current folder since.
void TForm1::RunInspector(const std::string& base, const std::string& command) {
  RichEdit1.Clear();
  std::string report = app_ + base + ".txt";
  RichEdit1.AppendLine(command + " >" + Arg(report, Route::Batch, "报告文件路径") + " 2>&1");
  SaveScript(base);
  DeleteFileQuietly(app_ + base + ".rtf");
  RichEdit1.Clear();
  RunOutcome outcome = RunScript(base, FolderOf(CodFileName));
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
  DeleteFileQuietly(report);
  DeleteFileQuietly(app_ + base + ".bat");
}

}  // namespace korvane
