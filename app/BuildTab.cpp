// The build tools of the tab "java2cod": the JAR-to-COD conversion through
// brox and the ALX maker.

#include "Files.h"
#include "Unit1.h"
#include "korvane/alx.h"
#include "korvane/catalogue.h"
#include "korvane/command_line.h"
#include "korvane/run_report.h"
#include "korvane/text.h"

namespace korvane {

void TForm1::Button14Click() {
  RichEdit1.Clear();
  OpenDialog2.Filter = Say(TextId::FilterJarFiles);
  if (!OpenDialog2.Execute()) return;
  JarFileName = OpenDialog2.FileName;
  Edit6.SetText(ExtractBaseName(JarFileName));
  RichEdit1.AppendLine(Say(TextId::LineJarChosen, JarFileName));
}

void TForm1::Button15Click() {
  RichEdit1.Clear();
  if (JarFileName.empty()) {
    RichEdit1.AppendLine(Say(TextId::LineChooseJarFirst));
    return;
  }
  std::string jarDir = ExtractFilePath(JarFileName);
  std::string name = Strip(Edit6.Text());
  std::string jadFile = jarDir + ExtractBaseName(JarFileName) + ".jad";
  bool withJad = CheckBox4.Checked() && FileExists(jadFile);
  // Each path by the form the compiler's command line can hold; the new
  // module goes beside the JAR, into the same folder by that form.
  std::string jar =
      PathOnLine(JarFileName, Route::CmdSlashC, Say(TextId::WhatJarPath), PathKind::File);
  std::string line =
      PathArg(app_ + "api\\brox.exe", Route::CmdSlashC, Say(TextId::WhatBroxPath),
              PathKind::ProgramFile) +
      " " +
      PathOption("import=", app_ + "api\\net_qor_api.jar", Route::CmdSlashC,
                 Say(TextId::WhatApiLibraryPath), PathKind::ProgramFile, true) +
      " " +
      Option("codename=", ExtractFilePath(jar) + name, Route::CmdSlashC, Say(TextId::WhatCodName)) +
      " -midlet ";
  if (withJad)
    line +=
        PathOption("jad=", jadFile, Route::CmdSlashC, Say(TextId::WhatJadPath), PathKind::File) +
        " ";
  line += Arg(jar, Route::CmdSlashC, Say(TextId::WhatJarPath));
  std::string output = app_ + "jarcod.txt";
  // The compiler says why it failed on its standard error.
  std::string command =
      CmdLine(line + " >" +
              PathArg(output, Route::CmdSlashC, Say(TextId::WhatCompilerOutputPath),
                      PathKind::ProgramFile) +
              " 2>&1");
  if (CheckBox4.Checked() && !withJad) CheckBox4.SetChecked(false);
  RichEdit1.AppendLine(line);
  RemoveOldOutput(output);
  // brox looks for the runtime in its current folder first: it starts in
  // the api folder, where nothing lying beside the JAR can take its place.
  RunOutcome outcome = runner_.RunAndWait(command, 0, app_ + "api");
  if (!outcome.started) {
    // Whatever jarcod.txt holds is from an earlier conversion.
    RichEdit1.Clear();
    RichEdit1.AppendLine(FailureLine(outcome));
    return;
  }
  // The ALX names the new module: it is written only when there is one.
  std::string cod = jarDir + name + ".cod";
  std::string failure = FailureLine(outcome);
  if (failure.empty() && !FileExists(cod)) failure = Say(TextId::LineNoCodMade, cod);
  if (failure.empty() && CheckBox5.Checked()) {
    RichEdit1.Clear();
    WriteAlx(name, name + ".cod", jarDir, name);
  }
  // The compiler is a Java program: what it prints into a file it writes
  // in its default character set, the system's (ANSI) code page, and brox
  // writes its own lines in the same, so the output is read in that code
  // page (LoadFromFile), not in the console's as the loader's is.
  RichEdit1.LoadFromFile(output);
  if (!failure.empty()) RichEdit1.AppendLine(failure);
  JarFileName.clear();
}

void TForm1::Button2Click() {
  RichEdit1.Clear();
  OpenDialog1.Filter = Say(TextId::FilterCodFiles);
  if (!OpenDialog1.Execute()) return;
  std::string id = ExtractBaseName(OpenDialog1.FileName);
  WriteAlx(id, ExtractFileName(OpenDialog1.FileName), ExtractFilePath(OpenDialog1.FileName), id);
  RichEdit1.AppendLine(Say(TextId::LineAlxMade, id));
}

void TForm1::WriteAlx(const std::string& id, const std::string& file, const std::string& folder,
                      const std::string& base) {
  RichEdit1.AppendLines(
      AlxLines(id, file, {Edit2.Text(), Edit3.Text(), Edit4.Text(), Edit5.Text()}));
  runner_.SaveAlx(folder, base);
}

}  // namespace korvane
