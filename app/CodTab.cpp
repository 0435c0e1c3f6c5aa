// The COD inspection group "COD文件资料" of the tab "其他功能": the chosen
// COD file, the signature and API reports, and the call viewer.

#include <memory>

#include "Files.h"
#include "Unit1.h"
#include "Unit2.h"
#include "korvane/cod_inspection.h"
#include "korvane/command_line.h"
#include "korvane/run_report.h"

namespace korvane {

void TForm1::Button16Click() {
  RichEdit1.Clear();
  OpenDialog3.Filter = "cod files (*.cod)|*.cod";
  if (!OpenDialog3.Execute()) return;
  CodFileName = OpenDialog3.FileName;
  RichEdit1.AppendLine("载入文件：" + CodFileName);
}

void TForm1::Button17Click() {
  if (CodFileName.empty()) return;
  RunInspector("java", "Program", app_ + "class");
}

void TForm1::Button18Click() {
  if (CodFileName.empty()) return;
  RunInspector("java1", "Program1", app_ + "class;" + app_ + "api\\brox.jar");
  if (!Form2) {
    auto viewer = std::make_unique<TForm2>(*this);
    viewer->Show();
    Form2 = viewer.release();
  }
}

// The class path names the application's own folders only, so nothing that
// lies beside the COD file is ever loaded as a class. The inspector's
// standard error goes into the report too, so that a missing runtime or
// class shows in the pane. The script runs in the COD file's folder,
// wherever a file dialog has left korvane's current folder since, as an
// inspector may write beside the file it reads.
void TForm1::RunInspector(const std::string& base, const std::string& mainClass,
                          const std::string& classPath) {
  RichEdit1.Clear();
  std::string report = app_ + base + ".txt";
  RemoveOldOutput(report);
  std::string command =
      Arg(app_ + "jre\\bin\\java.exe", Route::Batch, "程序文件夹中的Java运行环境路径") +
      " -classpath " + Arg(classPath, Route::Batch, "程序文件夹中的检查类路径") + " " + mainClass +
      " " + Arg(CodFileName, Route::Batch, "COD文件路径");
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
