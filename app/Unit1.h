#pragma once
// The main window: every control of its six tabs, its state, its handlers.
// The frame (Unit1.cpp) creates the window and routes events; the handlers of
// each tab live in a file of their own.

#include <windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Controls.h"
#include "Form.h"
#include "Loader.h"
#include "RichEdit.h"
#include "RunSession.h"
#include "Runner.h"
#include "Settings.h"
#include "StringGrid.h"
#include "Unit2.h"
#include "UsbWatch.h"
#include "korvane/command_line.h"
#include "korvane/run_outcome.h"
#include "korvane/script_lines.h"
#include "kwin/gdi.h"

namespace korvane {

class TForm1 : public TForm {
 public:
  // Shows a message box and returns the button pressed (IDOK, IDCANCEL).
  using MessageBoxFn =
      std::function<int(const std::string& text, const std::string& caption, UINT flags)>;

  // appFolder ends with a backslash; an empty one means the folder of the
  // running program.
  explicit TForm1(std::string appFolder = {});
  ~TForm1() override;

  // Creates the window and all controls, then runs FormCreate.
  void Create();
  void Show(int showCommand) const;
  // The keyboard of korvane's windows, for the message loop: Ctrl+Tab and
  // Ctrl+Shift+Tab switch the main window's pages from anywhere in it, Enter
  // presses the focused push button, and the dialog manager moves the focus
  // with Tab, Shift+Tab and the arrows, in the main window and in the call
  // viewer. True when the message was used up.
  bool IsDialogKey(MSG& message);
  // A window's place on the screen moved by as little as brings it inside
  // the work area of the monitor nearest to it, its size unchanged.
  RECT OnScreen(const RECT& place) const override;

  // Every message box goes through here, so that tests can answer them.
  MessageBoxFn Ask;
  // The platform's folder browser, modal over the main window, with
  // startFolder selected when it is not empty: the folder chosen, or nothing
  // when cancelled. Tests replace it.
  std::function<std::optional<std::string>(const std::string& title,
                                           const std::string& startFolder)>
      FolderBrowser = [this](const std::string& title, const std::string& startFolder) {
        return ShowFolderBrowser(Handle, title, startFolder);
      };
  // The names of the USB hubs in the order listed; WMI's unless replaced.
  // Asked on a thread of its own (UsbWatch), never on the window's.
  UsbWatch::Query UsbHubNames = &TForm1::QueryUsbHubNames;
  // The screen as the program's windows find it: the pixels per inch for a
  // window (or, for none, the system's), and the work area of the monitor
  // nearest to a place on the screen. The platform's unless a test replaces
  // them; the call viewer uses them too.
  std::function<UINT(HWND window)> ScreenDpi = &TForm1::QueryScreenDpi;
  std::function<RECT(const RECT& place)> WorkArea = &TForm1::QueryWorkArea;

  // One control of the main window as a newcomer looks it up: its name in
  // the layout, its kind, its caption, the tab it lies on, the name of the
  // group box or panel that holds it, the handler of its clicks (of a click
  // on a cell, for the grid), what the run that handler starts does and the
  // loader's command it gives (its row in the command table); empty where
  // there is none. Its window, once created.
  struct ControlEntry {
    std::string name, kind, caption, tab, group, handler;
    Activity run;
    std::optional<LoaderCommand> command;
    HWND window = nullptr;
  };
  // Every control of the layout table, in its order.
  std::vector<ControlEntry> ControlMap() const;

  // The size in bytes of the pieces a captured run reads its output in,
  // which the settings tab shows.
  static constexpr int StatusBufferSize = 2400;

  // What the call viewer needs of the main window, its creator.
  TForm2::Owner ViewerOwner();

  const std::string& AppFolder() const { return app_; }
  const Settings& SettingsFile() const { return settings_; }
  const std::string& Title() const { return title_; }
  // Whether a close of the window was accepted while a handler runs: the
  // window goes once the handlers have ended.
  bool CloseAccepted() const { return session_.CloseAccepted(); }

  // ---- controls, named as in the window's layout ----
  TPageControl PageControl1;
  TTabSheet TabSheet1, TabSheet2, TabSheet3, TabSheet6, TabSheet4, TabSheet5;
  TRichEdit RichEdit1;
  TLabel Label1, Label2;
  TOpenDialog OpenDialog1, OpenDialog2, OpenDialog3;

  // TabSheet1: module management
  TAdvStringGrid advstringgrid1;
  TGroupBox GroupBox5, GroupBox6;
  TButton Button7, Button10, Button9, Button8, Button11;
  TCheckBox CheckBox3;
  TLabel Label20, Label21;

  // TabSheet2: other device functions
  TGroupBox GroupBox7, GroupBox3, GroupBox4, GroupBox2, GroupBox1, GroupBox10;
  TButton Button12, Button5, Button6, Button13, Button4, Button3;
  TCheckBox CheckBox1, CheckBox2;
  TLabel Label3;
  TButton Button16, Button17, Button18;

  // TabSheet3: screenshots
  TPanel Panel1;
  TImage Image1;
  TButton Button1;
  TLabel Label5, Label6, Label7;

  // TabSheet6: build tools
  TGroupBox GroupBox9, GroupBox8;
  TButton Button14, Button15, Button2;
  TCheckBox CheckBox4, CheckBox5;
  TLabel Label19, Label14, Label15, Label16, Label17, Label18;
  TEdit Edit6, Edit2, Edit3, Edit4, Edit5;

  // TabSheet4: settings
  TGroupBox GroupBox11, GroupBox12, GroupBox13, GroupBox14;
  TLabel Label4, Label23, Label24;
  TEdit Edit1, Edit7, Edit8;
  TCheckBox CheckBox6, CheckBox7;
  TButton Button19, Button20, Button22, Button23, Button21;

  // TabSheet5: about
  TLabel Label8, Label9, Label10, Label22, Label11, Label12, Label13;
  TImage Image2;

  // ---- handlers ----
  void FormCreate();
  void FormDestroy();
  void Timer1Timer();
  // TabSheet1
  void Button7Click();
  void Button10Click();
  void Button9Click();
  void Button8Click();
  void Button11Click();
  void advstringgrid1ClickCell(int ARow, int ACol);
  void advstringgrid1MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  // TabSheet2
  void Button12Click();
  void Button5Click();
  void Button6Click();
  void Button13Click();
  void Button4Click();
  void Button3Click();
  void CheckBox1Click();
  void CheckBox2Click();
  void Button16Click();
  void Button17Click();
  void Button18Click();
  // TabSheet3
  void Button1Click();
  // TabSheet6
  void Button14Click();
  void Button15Click();
  void Button2Click();
  // TabSheet4
  void Button19Click();
  void Button20Click();
  void Button21Click();
  void Button22Click();
  void Button23Click();

  // ---- settings, Explorer verb, USB hubs ----
  // The folder as the settings file, in the system's code page, keeps it:
  // as it is where that code page holds it, else by its short form, as the
  // installer writes one; unchanged when it has none (writing it then says
  // why it cannot be kept).
  std::string FolderForSettings(const std::string& folder) const;
  // The folder browser with BrowseStartFolder selected.
  std::optional<std::string> BrowseForFolder(const std::string& title);
  // Refuses, naming it as `what`, a folder the user chose for korvane to
  // make and write into, before anything is made: korvane::CheckOutputFolder
  // with the code page the folder passes through (the console's when a
  // script enters it, else the system's of command lines) and the file
  // system's short forms. The form the lines name it by.
  std::string CheckOutputFolder(const std::string& folder, FolderUse use,
                                std::string_view what) const;
  // Writes the verb under the extension's own verb key of HKEY_CLASSES_ROOT,
  // SystemFileAssociations\.ext\shell\verb\command := command, a blank and
  // "%1" in double quotes (every "." of the extension removed, one put in
  // front). Explorer offers such a verb on every file of the extension,
  // whatever program opens it, and the extension's own key and file type
  // are left alone. When the machine-wide classes refuse a key on the way,
  // as they do for a user without administrator rights, writes it into the
  // user's own classes (HKEY_CURRENT_USER\Software\Classes), which Explorer
  // merges into HKEY_CLASSES_ROOT for that user.
  void RegisterFileVerb(const std::string& extension, const std::string& verb,
                        const std::string& command) const;
  // Asks WMI for the names of all USB hubs.
  static std::vector<std::string> QueryUsbHubNames();
  // Shows the names of the USB hubs, as an answer lists them, in the label.
  void ShowUsbHubs(const std::vector<std::string>& names);
  // Whether the question Timer1Timer asked is still open: its query runs,
  // or its answer has not yet been shown. For those who drive the window
  // from outside (tests, benchmarks).
  bool UsbQuestionOpen() const { return usbWatch_.Open(); }
  static UINT QueryScreenDpi(HWND window);
  static RECT QueryWorkArea(const RECT& place);

  // ---- the module grid ----
  // Button7Click after clearing the pane: runs the loader's directory
  // command and shows its listing. When the run failed, what it printed and
  // the failure line follow in the pane, the grid stays as it was and the
  // count label says that it describes the list read last.
  void ReadModuleList();
  // After a change on the handheld: reads the module list again when the
  // change succeeded, so that the grid shows the handheld as it now is.
  void ReadModuleListAfter(const RunOutcome& change);
  // What ReadModuleList does after the tool's run: parses <app> + "dir.txt"
  // into the grid and the two labels, and appends it to the status pane
  // after what it holds.
  void ShowModuleListing();
  // With nothing selected, appends the request to the pane and returns true.
  bool NothingChecked(const std::string& request);
  // The selection: the names of the body rows whose column-0 check box is
  // checked and whose name is not blank, top to bottom, without leading and
  // trailing blanks.
  std::vector<std::string> SelectedNames() const;
  // The grid rows of the selection, top to bottom.
  std::vector<int> SelectedRows() const;
  // Each selected name as one argument of a batch script line: name +
  // ".cod", or with a folder the path folder + "\" + name + ".cod" by the
  // form the script's code page can write (PathArg); a name or path that
  // cannot be passed is refused naming its row and `what`.
  std::vector<std::string> SelectedScriptArgs(const std::string& folder,
                                              std::string_view what) const;

  // ---- the screenshot ----
  // Loads the bitmap file and shows it in Image1, centred and unscaled.
  // Fails with the platform's reason when the file is no bitmap.
  void ShowScreenshot(const std::string& path);

  // ---- the COD inspection ----
  // With no COD file chosen, clears the pane, says to load one first and
  // returns true.
  bool NoCodChosen();

  // ---- outside programs (Runner.h, Loader.h) ----
  // Runs the inspection class mainClass on CodFileName with the application's
  // Java runtime and the class path of the places in classPath, through the
  // script <app> + base + ".bat", hidden, its output and errors redirected to
  // <app> + base + ".txt", which then replaces the pane; the script and the
  // report are deleted. Every path goes into the script by the form its code
  // page can write. Gives how the run ended.
  RunOutcome RunInspector(const std::string& base, const std::string& mainClass,
                          const std::vector<std::string>& classPath);
  // How the handlers start outside programs, for those who drive the window
  // from outside (tests, benchmarks).
  Runner& ProgramRunner() { return runner_; }
  // The way to the loader tool, for those who drive the window from outside.
  Loader& ToolLoader() { return loader_; }
  // The loader tool: <app> + "zemblor.exe".
  std::string LoaderTool() const { return loader_.Tool(); }
  // LoaderTool() as an argument of that route.
  std::string Zemblor(Route route) const { return loader_.Word(route); }

  // Runs one handler; an error it raises ends it and shows the error box.
  // The boxes shown meanwhile belong to boxOwner (the call viewer for its
  // own handlers), the main window when it is null, so that the window the
  // user works in comes back to the front when a box closes. A close of the
  // window asked while a handler runs stops the handler's run and closes the
  // window once the handler has ended (RunSession). A handler of the layout
  // table runs with the activity the table gives it.
  void Dispatch(void (TForm1::*handler)());
  void Dispatch(const std::function<void()>& handler, HWND boxOwner = nullptr,
                Activity activity = {});
  void ShowErrorBox(const std::string& text);
  // The platform's message box, owned as Dispatch says; what Ask does
  // unless a test replaces it.
  int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) const;

 private:
  // The tests' one way to the state below (tests/app/FormAccess.h).
  friend struct TForm1Access;

  // ---- state, the window's and its tabs' own ----
  // The folder the folder browser opens at (BrowseForFolder).
  std::string BrowseStartFolder;
  // A Shift-click range of the module grid's boxes: whether its first click
  // has come and its second not yet; the first click's row and box state;
  // the second click's row.
  bool RangePending = false;
  int RangeAnchorRow = 0;
  bool RangeState = false;
  int RangeEndRow = 0;
  // The folder of the COD files listed for installing, empty before one is
  // chosen.
  std::string InstallFolder;
  // The JAR chosen for the conversion (cleared by it) and the COD file
  // chosen for inspection.
  std::string JarFileName;
  std::string CodFileName;

  // The answer to the USB question has come (UsbWatch).
  static constexpr UINT kUsbAnswer = WM_APP + 1;

  struct Placed;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  HWND FirstFocus() const override { return PageControl1.Handle; }
  void ScaleControls() override;
  // What the run of the control's handler does, as the layout table says.
  Activity ActivityOf(const TControl& control) const;
  void CreateControls();
  void LayoutControls();
  // Narrows the tabs' padding as far as all six captions need to show
  // side by side in the strip, without scroll arrows.
  void FitTabs() const;
  // Shows the page; a focus inside a page that goes out of sight moves to
  // the tab strip.
  void ShowPage(int index) const;
  void OnCommand(int id, int code);
  // Runs Timer1Timer, and shows the answer to its question once it has
  // come; see the definitions for which failures are shown.
  void DispatchTick();
  void DispatchUsbAnswer();
  void ShowTickFailure(const std::string& text);
  void ReadSettingsAtStart();
  // The folder browser with no start folder, quiet about drives not ready.
  std::optional<std::string> BrowsePlainFolder(const std::string& title);
  static std::optional<std::string> ShowFolderBrowser(HWND owner, const std::string& title,
                                                      const std::string& startFolder);
  // Appends the twelve ALX lines for id and file with the fields of Edit2
  // to Edit5 to the pane, and saves them as folder + base + ".alx".
  void WriteAlx(const std::string& id, const std::string& file, const std::string& folder,
                const std::string& base);

  std::string app_;
  std::string title_;
  kwin::GdiObject<HBRUSH> faceBrush_;
  kwin::GdiObject<HBITMAP> aboutPicture_;
  kwin::GdiObject<HBITMAP> screenshot_;  // the picture Image1 shows, if any
  std::vector<Placed> placed_;
  HWND boxOwner_ = nullptr;  // the window the boxes belong to, null for the main window
  Settings settings_;
  RunSession session_;
  Runner runner_;
  Loader loader_;
  UsbWatch usbWatch_;
  bool tickBusy_ = false;     // a tick's error is being shown
  bool tickFailing_ = false;  // the last tick failed and its error was shown
  bool errorBoxOpen_ = false;
  std::deque<std::string> errorsWaiting_;  // the one showing first, then those to show next
};

}  // namespace korvane
