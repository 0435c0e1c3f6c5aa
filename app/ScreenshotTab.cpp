// The tab "HX截图": a screenshot of the handheld into the screenshot folder,
// shown with its file name, size and place.

#include "Files.h"
#include "Unit1.h"
#include "korvane/catalogue.h"
#include "korvane/command_line.h"
#include "korvane/error.h"
#include "korvane/text.h"
#include "kwin/text.h"

namespace korvane {

namespace {

std::string LocalTimeStamp() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return TimeStampText(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

}  // namespace

void TForm1::Button1Click() {
  RichEdit1.Clear();
  std::string folder = Strip(Edit8.Text());
  // The tool is told the picture's path by the form its command line can
  // hold; the user is shown its long one.
  std::string form =
      CheckOutputFolder(folder, FolderUse::Prefix, Say(TextId::WhatScreenshotFolder));
  std::string name = LocalTimeStamp() + ".bmp";
  std::string picture = folder + "\\" + name;
  std::string output = app_ + "bmp.txt";
  // Composed, and refused if need be, before the folder is made.
  RedirectedRun run = loader_.RedirectedLine(
      LoaderCommand::Screenshot,
      Arg(form + "\\" + name, Route::CmdSlashC, Say(TextId::WhatScreenshotFolder)), output,
      Say(TextId::WhatScreenshotOutputPath), picture);
  CreateFolderIfMissing(folder);
  RemoveOldOutput(output);
  // A failed screenshot leaves picture and labels as they were.
  bool shown = false;
  LoaderRun done = loader_.Redirected(run, [&](const LoaderRun& ran) {
    // The interpreter writes the output file unless it could not start.
    if (FileExists(output)) loader_.AppendOutputFile(output);
    if (!loader_.Succeeded(ran.outcome) || !FileExists(picture)) return false;
    ShowScreenshot(picture);
    BITMAP size{};
    if (screenshot_) GetObjectW(screenshot_.get(), sizeof size, &size);
    Label5.SetText(Say(TextId::LabelScreenshotName, name));
    Label6.SetText(Say(TextId::LabelScreenshotSize, size.bmWidth, size.bmHeight));
    // A path longer than the label gives way in the middle, so that its end,
    // the file name, stays in sight; the pane shows it whole.
    SetWindowLongPtrW(Label7.Handle, GWL_STYLE,
                      GetWindowLongPtrW(Label7.Handle, GWL_STYLE) | SS_PATHELLIPSIS);
    Label7.SetText(Say(TextId::LabelScreenshotPlace, picture));
    shown = true;
    return true;
  });
  if (loader_.Succeeded(done.outcome) && !shown)
    RichEdit1.AppendLine(Say(TextId::LineNoScreenshot, picture));
}

void TForm1::ShowScreenshot(const std::string& path) {
  kwin::GdiObject<HBITMAP> bitmap(
      static_cast<HBITMAP>(LoadImageW(nullptr, kwin::Widen(path).c_str(), IMAGE_BITMAP, 0, 0,
                                      LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
  if (!bitmap) {
    DWORD error = GetLastError();
    // The loader gives no reason for a file that is no bitmap.
    if (error == ERROR_SUCCESS) error = ERROR_INVALID_DATA;
    throw Error(Say(TextId::ErrorCannotLoadPicture, path, kwin::SystemErrorText(error)));
  }
  Image1.SetBitmap(screenshot_, std::move(bitmap));
}

}  // namespace korvane
