#pragma once
// A main window created in the test's own process, over an application
// folder of the test's own that holds a recording loader double.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Unit1.h"

namespace korvane::testing {

std::string TestProgramFolder();
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
std::vector<std::string> SplitLines(const std::string& text);
// The arguments of a command line as a program started with it reads them.
std::vector<std::string> Args(const std::string& commandLine);
// The process's visible top-level window of the class, waiting up to 20 s
// for it; null when none comes.
HWND WaitForWindowOf(DWORD process, const wchar_t* className);
// The button of that text in a top-level window of the process, waiting up
// to 10 s for it to show, and that window; nulls when none comes.
struct WindowButton {
  HWND window = nullptr;
  HWND button = nullptr;
};
WindowButton WaitForButtonOf(DWORD process, const wchar_t* text);
// Stops (or lets go on) every thread of the process: a program that no
// longer answers, or takes long to end.
void SuspendProcess(DWORD process, bool stop);
// The text on the clipboard; nothing when the clipboard cannot be opened.
std::optional<std::wstring> ClipboardText();
// The caption of a tab of a tab strip.
std::wstring TabCaption(HWND tabs, int index);
// Makes a korvane.exe started from the folder (with its trailing backslash)
// speak Chinese on any system, as the tests that read its windows expect:
// the settings file's key lang=zh of section [ui].
void SpeakChinese(const std::string& folder);
// Removes the folder and everything in it.
void RemoveFolder(const std::string& folder);

struct AskedBox {
  std::string text;
  std::string caption;
  UINT flags;
};

class AppFixture : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The application folder's name: the test's parameter as the system the
  // test runs on writes it (systemtext::Local), or a plain one.
  virtual std::string FolderName() const;

  // What the double prints (on standard output, then after a pause of
  // `pause` ms on standard error) and how it ends, for the runs that follow.
  void SetOutput(const std::string& bytes);
  void SetError(const std::string& bytes, int pause = 0);
  void SetExitCode(int code);
  // What the double prints for its directory command "-u dir" instead of the
  // output above, and how that command ends, for the runs that follow.
  void SetListing(const std::string& bytes, int exitCode = 0);
  // One entry per run of the double: command line, current folder, show state.
  struct Run {
    std::string commandLine, folder;
    int show;
  };
  std::vector<Run> Runs() const;
  // The pane's line for the loader tool missing from the application
  // folder, in the language given: the tool, its folder and the simulated
  // handheld's package named.
  std::string MissingLoaderLine(Language language = Language::Chinese) const;
  // The project's stand-ins in place of the recording loader double, laid out
  // as the release lays them out: the simulated loader, brox with its
  // archives, the Java runtime and the inspection classes, copied from the
  // build's application folder (returned, with its trailing backslash).
  std::string InstallStandIns();

  std::string app;  // ends with a backslash
  std::unique_ptr<TForm1> form;
  std::vector<AskedBox> asked;
  int answer = IDOK;

 private:
  std::string root_;
};

}  // namespace korvane::testing
