// The module grid of the tab "COD文件管理": the module list read from the
// handheld, a module's details, check-box ranges and the selection; saving,
// deleting and installing the selected modules.

#include <algorithm>
#include <optional>

#include "Files.h"
#include "Unit1.h"
#include "korvane/catalogue.h"
#include "korvane/command_line.h"
#include "korvane/error.h"
#include "korvane/listing.h"
#include "korvane/questions.h"
#include "korvane/script_lines.h"
#include "korvane/text.h"

namespace korvane {

void TForm1::Button7Click() {
  RichEdit1.Clear();
  ReadModuleList();
}

void TForm1::ReadModuleList() {
  // Until a new listing fills the grid, the count describes the list read
  // last: also when the read fails.
  Label20.SetText(MarkedAsLastRead(Label20.Text()));
  std::string listing = app_ + "dir.txt";
  RemoveOldOutput(listing);
  loader_.Redirected(loader_.RedirectedLine(LoaderCommand::ReadModules, {}, listing,
                                            Say(TextId::WhatModuleListPath)),
                     [&](const LoaderRun& run) {
                       if (loader_.Succeeded(run.outcome)) {
                         ShowModuleListing();
                       } else if (FileExists(listing)) {
                         // What a failed run printed is no listing: the grid
                         // stays as it was.
                         loader_.AppendOutputFile(listing);
                       }
                       return true;
                     });
}

void TForm1::ReadModuleListAfter(const RunOutcome& change) {
  if (loader_.Succeeded(change)) ReadModuleList();
}

// The grid is filled before the pane shows the listing: the pane's control
// draws on a thread of its own, and Wine's themed scroll bars, whose parts
// share one bitmap that only one device context at a time can hold, draw
// black where two threads draw them at once. The grid draws its scroll bar
// while the pane has nothing new to draw.
void TForm1::ShowModuleListing() {
  std::string path = app_ + "dir.txt";
  std::string text = loader_.ReadOutputFile(path);
  // The user stays on the module they were on while it is listed, else on
  // the row they were on.
  int currentCol = advstringgrid1.Col();
  int currentRow = advstringgrid1.Row();
  std::string currentModule = Strip(advstringgrid1.Cells(1, currentRow));
  int shown = 0;
  advstringgrid1.ClearAll();
  advstringgrid1.SetFixedCols(1);
  advstringgrid1.SetCell(0, 0, " ");
  advstringgrid1.SetCell(1, 0, Say(TextId::GridModule));
  std::optional<ModuleListing> listing = ParseModuleListing(text, CheckBox7.Checked());
  if (!listing) {
    loader_.AppendOutput(text);
    throw Error(Say(TextId::ErrorListingEmpty, path));
  }
  for (const std::string& name : listing->names) {
    ++shown;
    advstringgrid1.SetCell(1, shown, name);
    advstringgrid1.SetRowCount(shown + 1);
  }
  Label20.SetText(Say(TextId::LabelModuleCount, listing->count));
  Label21.SetText(Say(TextId::LabelCapacity, listing->capacity));
  // Rows left over from a longer listing, and lines that gave no name, hold
  // no module: they get no check box.
  for (int row = 1; row < advstringgrid1.RowCount(); ++row)
    if (!Strip(advstringgrid1.Cells(1, row)).empty()) advstringgrid1.AddCheckBox(0, row, false);
  advstringgrid1.SetFixedCols(0);
  const std::vector<std::string>& names = listing->names;
  auto same = std::find_if(names.begin(), names.end(),
                           [&](const std::string& name) { return Strip(name) == currentModule; });
  if (!currentModule.empty() && same != names.end())
    currentRow = 1 + static_cast<int>(same - names.begin());
  advstringgrid1.SetCurrent(currentCol, currentRow);
  loader_.AppendOutput(text);
}

void TForm1::advstringgrid1ClickCell(int ARow, int ACol) {
  if (ACol != 1) return;
  RichEdit1.Clear();
  std::string name = Strip(advstringgrid1.Cells(1, ARow));
  if (name.empty()) return;  // no module to ask about
  loader_.Captured(
      LoaderCommand::ReadModuleDetails,
      Arg(name + ".cod", Route::Direct, Say(TextId::WhatInRow, ARow, Say(TextId::WhatModuleName))));
}

void TForm1::advstringgrid1MouseUp(TMouseButton Button, TShiftState Shift, int, int) {
  if (Button != TMouseButton::mbLeft || !(Shift & MK_SHIFT)) return;
  if (!RangePending) {
    RangeAnchorRow = advstringgrid1.Row();
    if (std::optional<bool> state = advstringgrid1.GetCheckBoxState(0, RangeAnchorRow))
      RangeState = *state;
    RangePending = true;
    return;
  }
  RangeEndRow = advstringgrid1.Row();
  if (RangeEndRow != RangeAnchorRow) {
    int last = std::max(RangeAnchorRow, RangeEndRow);
    for (int row = std::min(RangeAnchorRow, RangeEndRow); row <= last; ++row)
      advstringgrid1.SetCheckBoxState(0, row, RangeState);
  }
  RangePending = false;
}

std::vector<int> TForm1::SelectedRows() const {
  std::vector<int> rows;
  // A row whose name has been emptied is no module, whatever its box says.
  for (int row = 1; row < advstringgrid1.RowCount(); ++row)
    if (advstringgrid1.GetCheckBoxState(0, row).value_or(false) &&
        !Strip(advstringgrid1.Cells(1, row)).empty())
      rows.push_back(row);
  return rows;
}

bool TForm1::NothingChecked(const std::string& request) {
  if (!SelectedRows().empty()) return false;
  RichEdit1.AppendLine(request);
  return true;
}

std::vector<std::string> TForm1::SelectedNames() const {
  std::vector<std::string> names;
  for (int row : SelectedRows()) names.push_back(Strip(advstringgrid1.Cells(1, row)));
  return names;
}

std::vector<std::string> TForm1::SelectedScriptArgs(const std::string& folder,
                                                    std::string_view what) const {
  std::vector<std::string> args;
  for (int row : SelectedRows()) {
    std::string file = Strip(advstringgrid1.Cells(1, row)) + ".cod";
    std::string named = Say(TextId::WhatInRow, row, what);
    args.push_back(folder.empty()
                       ? Arg(file, Route::Batch, named)
                       : PathArg(folder + "\\" + file, Route::Batch, named, PathKind::File));
  }
  return args;
}

void TForm1::Button10Click() {
  RichEdit1.Clear();
  if (NothingChecked(Say(TextId::LineCheckModulesToSave))) return;
  std::vector<std::string> modules = SelectedScriptArgs("", Say(TextId::WhatModuleName));
  RichEdit1.Clear();
  std::string folder = Strip(Edit7.Text());
  // Every line is composed and checked, and refused if need be, before the
  // folder is made. The script saves in the folder or, when it cannot enter
  // it, not at all; it enters it by the form the code page can write.
  FolderScript place =
      InFolderLines(CheckOutputFolder(folder, FolderUse::Entered, Say(TextId::WhatCodFolder)),
                    Say(TextId::WhatCodFolder));
  std::vector<std::string> script = std::move(place.enter);
  for (std::string& line : StoppingAtFailure(
           ToolLines(loader_.Head(LoaderCommand::SaveModules, Route::Batch), modules), place.stop))
    script.push_back(std::move(line));
  script.insert(script.end(), place.leave.begin(), place.leave.end());
  runner_.CheckScriptLines(script);
  CreateFolderIfMissing(folder);
  RichEdit1.AppendLines(script);
  std::size_t printedFrom = script.size();
  RunOutcome outcome = loader_.Script(LoaderCommand::SaveModules, "tempb");
  // The tool names each file it saved by its name alone.
  std::vector<std::string> files;
  for (const std::string& name : SelectedNames()) files.push_back(name + ".cod");
  runner_.AppendUnreported(outcome, printedFrom, files, TextId::LineMaybeIncomplete,
                           folder.ends_with('\\') ? folder : folder + "\\");
}

void TForm1::Button9Click() {
  RichEdit1.Clear();
  if (NothingChecked(Say(TextId::LineCheckModulesToDelete))) return;
  // A name that cannot be passed is refused before the question.
  std::vector<std::string> modules = SelectedScriptArgs("", Say(TextId::WhatModuleName));
  if (Ask(DeleteQuestion(SelectedNames()), Say(TextId::CaptionDeleteQuestion),
          MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
    return;
  RichEdit1.Clear();
  LoaderCommand erase =
      CheckBox3.Checked() ? LoaderCommand::DeleteModulesForced : LoaderCommand::DeleteModules;
  RichEdit1.AppendLines(StoppingAtFailure(ToolLines(loader_.Head(erase, Route::Batch), modules)));
  RunOutcome outcome = loader_.Script(erase, "temps");
  ReadModuleListAfter(outcome);
}

void TForm1::Button8Click() {
  // Before any choice, the folder the modules are saved into.
  BrowseStartFolder = settings_.InstallFolder().value_or(Strip(Edit7.Text()));
  // A cancelled choice leaves the grid, the labels and the folder as they were.
  std::optional<std::string> chosen = BrowseForFolder(Say(TextId::PromptInstallFolder));
  if (!chosen) return;
  // Checked before the grid changes: a choice the settings file cannot
  // keep leaves everything as it was.
  std::string kept = FolderForSettings(*chosen);
  settings_.Check(SettingKey::InstallFolder, kept);
  InstallFolder = *chosen;
  advstringgrid1.ClearAll();
  advstringgrid1.SetCell(0, 0, " ");
  advstringgrid1.SetCell(1, 0, Say(TextId::GridCodFile));
  int found = 0;
  for (const std::string& name : FindNames(InstallFolder + "\\*.cod")) {
    ++found;
    advstringgrid1.SetRowCount(found + 1);
    advstringgrid1.SetCell(1, found, ExtractBaseName(name));
  }
  if (found > 0) {
    for (int row = 1; row < advstringgrid1.RowCount(); ++row)
      advstringgrid1.AddCheckBox(0, row, false);
    advstringgrid1.SetFixedCols(0);
  }
  settings_.Write(SettingKey::InstallFolder, kept);
}

void TForm1::Button11Click() {
  RichEdit1.Clear();
  if (InstallFolder.empty()) return;
  if (NothingChecked(Say(TextId::LineCheckCodsToInstall))) return;
  std::vector<std::string> files =
      SelectedScriptArgs(InstallFolder, Say(TextId::WhatInstallFilePath));
  RichEdit1.Clear();
  std::vector<std::string> script = StoppingAtFailure(
      ToolLines(loader_.Head(LoaderCommand::InstallModules, Route::Batch), files));
  RichEdit1.AppendLines(script);
  RunOutcome outcome = loader_.Script(LoaderCommand::InstallModules, "tempa");
  std::vector<std::string> paths;
  for (const std::string& name : SelectedNames())
    paths.push_back(InstallFolder + "\\" + name + ".cod");
  runner_.AppendUnreported(outcome, script.size(), paths, TextId::LineMaybeNotInstalled);
  ReadModuleListAfter(outcome);
}

}  // namespace korvane
