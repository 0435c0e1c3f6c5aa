// The main window's frame: the window class, the controls built from one
// layout table, DPI scaling and the routing of events to the handlers.

#include "Unit1.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "AboutPicture.h"
#include "Files.h"
#include "Unit2.h"
#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "korvane/command_line.h"
#include "korvane/screen_place.h"
#include "korvane/text.h"
#include "korvane_version.h"
#include "kwin/barrier.h"
#include "kwin/grid.h"
#include "kwin/text.h"

namespace korvane {

namespace {

const wchar_t kFormClass[] = L"TForm1";
const wchar_t kPageClass[] = L"TTabSheet";
constexpr UINT_PTR kTimer1 = 1;
constexpr int kFirstControlId = 100;

// A Field label names the control after it, which its access key reaches;
// any other label shows its text as it is.
enum class Kind { Page, Tabs, Group, Panel, Button, Check, Label, Edit, Rich, Image, Grid, Field };

// The running program's full path.
std::string ModulePath() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return kwin::Narrow(path);
}

std::string ModuleFolder() {
  std::string path = ModulePath();
  return path.substr(0, path.find_last_of('\\') + 1);
}

// Enter on a push button is a click on it; true when one had the focus.
bool PressFocusedButton() {
  HWND focus = GetFocus();
  wchar_t name[16] = {};
  if (!focus || !GetClassNameW(focus, name, 16) || lstrcmpiW(name, L"Button") != 0) return false;
  auto type = GetWindowLongW(focus, GWL_STYLE) & BS_TYPEMASK;
  if ((type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) || !IsWindowEnabled(focus)) return false;
  SendMessageW(GetParent(focus), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(focus), BN_CLICKED),
               reinterpret_cast<LPARAM>(focus));
  return true;
}

// Tab sheets hand their controls' notifications to the main window.
LRESULT CALLBACK TabSheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return kwin::Barrier(
      message,
      [&] {
        switch (message) {
          case WM_COMMAND:
          case WM_NOTIFY:
          case WM_CTLCOLORSTATIC:
          case WM_CTLCOLORBTN:
            return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
          default:
            return DefWindowProcW(window, message, wParam, lParam);
        }
      },
      [&] { return DefWindowProcW(window, message, wParam, lParam); });
}

// The controls the main window uses and the class of its tab sheets.
void RegisterControlClasses() {
  static bool registered = false;
  if (registered) return;
  INITCOMMONCONTROLSEX common{sizeof common, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&common);
  kwin::RegisterGridClass();
  if (!LoadLibraryW(L"msftedit.dll"))
    throw Error(Say(TextId::ErrorRichEditLibrary, kwin::SystemErrorText(GetLastError())));
  WNDCLASSEXW page{};
  page.cbSize = sizeof page;
  page.lpfnWndProc = TabSheetProc;
  page.hInstance = GetModuleHandleW(nullptr);
  page.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  page.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  page.lpszClassName = kPageClass;
  if (!RegisterClassExW(&page) || !RegisterPaneClass())
    throw Error(Say(TextId::ErrorRegisterClasses, kwin::SystemErrorText(GetLastError())));
  registered = true;
}

// What the run of a control's handler does: a command of the loader tool,
// whose row in the command table says what its run does, or another run.
struct HandlerRun {
  Activity activity;
  std::optional<LoaderCommand> command;
};
// A run of another program than the loader tool: it writes nothing to the
// handheld.
constexpr HandlerRun Reads(TextId what) { return {{what, false}, {}}; }
HandlerRun Gives(LoaderCommand command) { return {CommandRow(command).activity, command}; }

}  // namespace

// One control of the layout: where it goes at 96 dots per inch, what it does
// when clicked and what the run of that handler does (for the grid: of a
// click on a cell).
struct TForm1::Placed {
  TControl* control;
  const char* name;
  Kind kind;
  TControl* parent;  // a tab sheet, a group box or panel, or null for the form
  int x, y, width, height;
  std::string caption;
  void (TForm1::*click)() = nullptr;
  HandlerRun run{};
  bool checked = false;
  HWND window = nullptr;  // the real parent window
  int left = 0, top = 0;  // relative to that window
};

TForm1::TForm1(std::string appFolder)
    : app_(appFolder.empty() ? ModuleFolder() : std::move(appFolder)),
      settings_(app_ + "ini\\set.ini"),
      session_({.handle = [this] { return Handle; },
                .title = [this] { return Handle ? TControl{Handle}.Text() : std::string(); },
                .setTitle =
                    [this](const std::string& title) {
                      if (Handle) TControl{Handle}.SetText(title);
                    },
                .confirm =
                    [this](const std::string& question) {
                      return Ask(question, title_, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) ==
                             IDOK;
                    },
                .postClose =
                    [this] {
                      if (Handle) PostMessageW(Handle, WM_CLOSE, 0, 0);
                    },
                .holdSessionEnd =
                    [this](const std::string& reason) {
                      if (!Handle) return;
                      if (reason.empty())
                        ShutdownBlockReasonDestroy(Handle);
                      else
                        ShutdownBlockReasonCreate(Handle, kwin::Widen(reason).c_str());
                    }}),
      runner_(app_, StatusBufferSize, session_, RichEdit1),
      loader_(app_, runner_, RichEdit1) {
  std::string path = ModulePath();
  std::string name = path.substr(path.find_last_of('\\') + 1);
  title_ = name.substr(0, name.find('.'));
  for (size_t i = 1; i < title_.size(); ++i)
    if (title_[i] >= 'A' && title_[i] <= 'Z') title_[i] = static_cast<char>(title_[i] - 'A' + 'a');
  Ask = [this](const std::string& text, const std::string& caption, UINT flags) {
    return ShowMessageBox(text, caption, flags);
  };
}

TForm1::~TForm1() {
  if (Handle) DestroyWindow(Handle);
  kwin::SetBarrierReport({});
}

UINT TForm1::QueryScreenDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = 0;
  if (getDpi && window) dpi = getDpi(window);
  if (dpi == 0) {
    kwin::WindowDc screen(nullptr);
    if (screen) dpi = static_cast<UINT>(GetDeviceCaps(screen.get(), LOGPIXELSY));
  }
  // Odd values have been seen under emulation layers; keep a sane range.
  return dpi < 48 || dpi > 960 ? 96 : dpi;
}

RECT TForm1::QueryWorkArea(const RECT& place) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &monitor)) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
  }
  return monitor.rcWork;
}

TForm2::Owner TForm1::ViewerOwner() {
  return {.window = Handle,
          .dispatch = [this](const std::function<void()>& handler,
                             HWND boxOwner) { Dispatch(handler, boxOwner); },
          .screenDpi = ScreenDpi,
          .onScreen = [this](const RECT& place) { return OnScreen(place); }};
}

RECT TForm1::OnScreen(const RECT& place) const {
  RECT work = WorkArea(place);
  ScreenRect inside = KeepInside({place.left, place.top, place.right, place.bottom},
                                 {work.left, work.top, work.right, work.bottom});
  return {inside.left, inside.top, inside.right, inside.bottom};
}

void TForm1::Create() {
  // What escapes any of korvane's window procedures is shown as a handler's
  // error is.
  kwin::SetBarrierReport([this](const std::string& text) { ShowErrorBox(text); });
  RegisterControlClasses();
  RegisterFormClass(kFormClass, LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)));
  faceBrush_.reset(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
  dpi_ = ScreenDpi(nullptr);
  // The designed place, scaled; on a screen too small for it, inside the
  // work area of the monitor it opens on. The designed outer size, 664 ×
  // 521, is a client area of 656 × 494 in the classic frame: the window is
  // made around that client area, so that a taller caption or a thicker
  // frame does not cut the layout's bottom.
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT frame{0, 0, Scale(656), Scale(494)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  RECT place = OnScreen({Scale(269), Scale(155), Scale(269) + frame.right - frame.left,
                         Scale(155) + frame.bottom - frame.top});
  CreateForm(kFormClass, L"Korvane", style, 0, place, nullptr, Say(TextId::WhatMainWindow));
  dpi_ = ScreenDpi(Handle);
  for (TOpenDialog* dialog : {&OpenDialog1, &OpenDialog2, &OpenDialog3}) dialog->Owner = Handle;
  CreateControls();
  SetTimer(Handle, kTimer1, 1000, nullptr);
  FormCreate();
}

void TForm1::Show(int showCommand) const {
  ShowWindow(Handle, showCommand);
  UpdateWindow(Handle);
}

void TForm1::CreateControls() {
  using K = Kind;
  using enum TextId;
  // The ALX maker's labels are whole words in English, which need more room
  // than the Chinese ones the layout was made for: its fields start further
  // right and end where they always have.
  const int alxLabel = CurrentLanguage() == Language::English ? 72 : 40;
#define CONTROL(name) &name, #name
  // clang-format off
  placed_ = {
    {CONTROL(PageControl1), K::Tabs, nullptr, 0, 0, 361, 489, ""},
    {CONTROL(TabSheet1), K::Page, &PageControl1, 0, 0, 0, 0, Say(TabModules)},
    {CONTROL(TabSheet2), K::Page, &PageControl1, 0, 0, 0, 0, Say(TabDevice)},
    {CONTROL(TabSheet3), K::Page, &PageControl1, 0, 0, 0, 0, Say(TabScreenshot)},
    {CONTROL(TabSheet6), K::Page, &PageControl1, 0, 0, 0, 0, Say(TabBuild)},
    {CONTROL(TabSheet4), K::Page, &PageControl1, 0, 0, 0, 0, Say(TabSettings)},
    {CONTROL(TabSheet5), K::Page, &PageControl1, 0, 0, 0, 0, Say(TabAbout)},
    {CONTROL(RichEdit1), K::Rich, nullptr, 368, 8, 281, 449, ""},
    {CONTROL(Label2), K::Label, nullptr, 368, 464, 57, 13, Say(LabelUsbState)},
    {CONTROL(Label1), K::Label, nullptr, 432, 464, 209, 13, ""},

    // The count and free-space labels come before the grid they describe,
    // which names it for a screen reader.
    {CONTROL(Label20), K::Label, &TabSheet1, 208, 416, 137, 13, ""},
    {CONTROL(Label21), K::Label, &TabSheet1, 208, 440, 137, 13, ""},
    {CONTROL(advstringgrid1), K::Grid, &TabSheet1, 0, 0, 345, 345, "", nullptr, Gives(LoaderCommand::ReadModuleDetails)},
    {CONTROL(GroupBox5), K::Group, &TabSheet1, 0, 347, 345, 57, ""},
    {CONTROL(Button7), K::Button, &GroupBox5, 8, 16, 85, 25, Say(ButtonReadModules), &TForm1::Button7Click, Gives(LoaderCommand::ReadModules)},
    {CONTROL(Button10), K::Button, &GroupBox5, 102, 16, 85, 25, Say(ButtonSaveSelected), &TForm1::Button10Click, Gives(LoaderCommand::SaveModules)},
    {CONTROL(Button9), K::Button, &GroupBox5, 200, 16, 85, 25, Say(ButtonDeleteSelected), &TForm1::Button9Click, Gives(LoaderCommand::DeleteModules)},
    {CONTROL(CheckBox3), K::Check, &GroupBox5, 296, 22, 33, 17, Say(CheckEraseForce), nullptr, {}, true},
    {CONTROL(GroupBox6), K::Group, &TabSheet1, 0, 404, 193, 49, Say(GroupInstall)},
    {CONTROL(Button8), K::Button, &GroupBox6, 8, 16, 81, 25, Say(ButtonChooseInstallFolder), &TForm1::Button8Click},
    {CONTROL(Button11), K::Button, &GroupBox6, 104, 16, 81, 25, Say(ButtonInstallSelected), &TForm1::Button11Click, Gives(LoaderCommand::InstallModules)},

    {CONTROL(GroupBox7), K::Group, &TabSheet2, 8, 8, 161, 57, Say(GroupDeviceInfo)},
    {CONTROL(Button12), K::Button, &GroupBox7, 40, 16, 81, 25, Say(ButtonReadDeviceInfo), &TForm1::Button12Click, Gives(LoaderCommand::ReadDeviceInfo)},
    {CONTROL(GroupBox3), K::Group, &TabSheet2, 176, 8, 161, 57, Say(GroupEventLog)},
    {CONTROL(Button5), K::Button, &GroupBox3, 32, 16, 89, 25, Say(ButtonSaveEventLog), &TForm1::Button5Click, Gives(LoaderCommand::SaveEventLog)},
    {CONTROL(GroupBox4), K::Group, &TabSheet2, 8, 72, 185, 65, Say(GroupRadio)},
    {CONTROL(Button6), K::Button, &GroupBox4, 16, 24, 73, 25, Say(ButtonRadioOn), &TForm1::Button6Click, Gives(LoaderCommand::RadioOn)},
    {CONTROL(Button13), K::Button, &GroupBox4, 96, 24, 73, 25, Say(ButtonRadioOff), &TForm1::Button13Click, Gives(LoaderCommand::RadioOff)},
    {CONTROL(GroupBox2), K::Group, &TabSheet2, 200, 72, 145, 65, Say(GroupClock)},
    {CONTROL(Button4), K::Button, &GroupBox2, 24, 24, 89, 25, Say(ButtonSetClock), &TForm1::Button4Click, Gives(LoaderCommand::SetClock)},
    {CONTROL(GroupBox1), K::Group, &TabSheet2, 8, 144, 337, 97, Say(GroupWipe)},
    {CONTROL(Button3), K::Button, &GroupBox1, 24, 24, 81, 49, Say(ButtonWipe), &TForm1::Button3Click, Gives(LoaderCommand::Wipe)},
    {CONTROL(CheckBox1), K::Check, &GroupBox1, 136, 16, 161, 17, Say(CheckWipeApplications), &TForm1::CheckBox1Click},
    {CONTROL(CheckBox2), K::Check, &GroupBox1, 136, 40, 145, 17, Say(CheckWipeFileSystem), &TForm1::CheckBox2Click},
    {CONTROL(Label3), K::Label, &GroupBox1, 120, 72, 193, 17, Say(LabelWipeWarning)},
    {CONTROL(GroupBox10), K::Group, &TabSheet2, 8, 248, 337, 137, Say(GroupCodInspection)},
    {CONTROL(Button16), K::Button, &GroupBox10, 16, 24, 129, 25, Say(ButtonChooseCod), &TForm1::Button16Click},
    {CONTROL(Button17), K::Button, &GroupBox10, 16, 64, 129, 25, Say(ButtonShowSignatures), &TForm1::Button17Click, Reads(ActivityShowSignatures)},
    {CONTROL(Button18), K::Button, &GroupBox10, 16, 104, 129, 25, Say(ButtonShowApiCalls), &TForm1::Button18Click, Reads(ActivityShowApiCalls)},

    {CONTROL(Panel1), K::Panel, &TabSheet3, 0, 0, 350, 350, ""},
    {CONTROL(Image1), K::Image, &Panel1, 8, 8, 337, 337, ""},
    {CONTROL(Button1), K::Button, &TabSheet3, 8, 376, 81, 41, Say(ButtonScreenshot), &TForm1::Button1Click, Gives(LoaderCommand::Screenshot)},
    {CONTROL(Label5), K::Label, &TabSheet3, 112, 360, 225, 13, ""},
    {CONTROL(Label6), K::Label, &TabSheet3, 112, 384, 225, 13, ""},
    {CONTROL(Label7), K::Label, &TabSheet3, 112, 408, 225, 13, ""},

    {CONTROL(GroupBox9), K::Group, &TabSheet6, 8, 8, 329, 169, Say(GroupJarToCod)},
    {CONTROL(Button14), K::Button, &GroupBox9, 16, 24, 193, 25, Say(ButtonChooseJar), &TForm1::Button14Click},
    {CONTROL(CheckBox4), K::Check, &GroupBox9, 216, 32, 97, 17, Say(CheckUseJad), nullptr, {}, true},
    {CONTROL(Label19), K::Field, &GroupBox9, 16, 72, 113, 13, Say(LabelCodName)},
    {CONTROL(Edit6), K::Edit, &GroupBox9, 128, 66, 185, 21, ""},
    {CONTROL(Button15), K::Button, &GroupBox9, 16, 104, 193, 25, Say(ButtonMakeCod), &TForm1::Button15Click, Reads(ActivityMakeCod)},
    {CONTROL(CheckBox5), K::Check, &GroupBox9, 216, 112, 97, 17, Say(CheckMakeAlx)},
    {CONTROL(GroupBox8), K::Group, &TabSheet6, 8, 192, 337, 185, Say(GroupAlx)},
    {CONTROL(Label14), K::Field, &GroupBox8, 16, 22, alxLabel, 13, Say(LabelAlxDescription)},
    {CONTROL(Edit2), K::Edit, &GroupBox8, 16 + alxLabel, 16, 289 - alxLabel, 21, "korvane alx maker"},
    {CONTROL(Label15), K::Field, &GroupBox8, 16, 54, alxLabel, 13, Say(LabelAlxVersion)},
    {CONTROL(Edit3), K::Edit, &GroupBox8, 16 + alxLabel, 48, 289 - alxLabel, 21, "1.0"},
    {CONTROL(Label16), K::Field, &GroupBox8, 16, 86, alxLabel, 13, Say(LabelAlxVendor)},
    {CONTROL(Edit4), K::Edit, &GroupBox8, 16 + alxLabel, 80, 289 - alxLabel, 21, "korvane"},
    {CONTROL(Label17), K::Field, &GroupBox8, 16, 118, alxLabel, 13, Say(LabelAlxCopyright)},
    {CONTROL(Edit5), K::Edit, &GroupBox8, 16 + alxLabel, 112, 289 - alxLabel, 21, "Copyright (C) 2007  Korvane "},
    {CONTROL(Label18), K::Label, &GroupBox8, 176, 152, 137, 13, Say(LabelAlxInEnglish)},
    {CONTROL(Button2), K::Button, &GroupBox8, 24, 144, 81, 25, Say(ButtonMakeAlx), &TForm1::Button2Click},

    {CONTROL(GroupBox11), K::Group, &TabSheet4, 8, 16, 337, 65, ""},
    {CONTROL(Label4), K::Field, &GroupBox11, 16, 24, 121, 13, Say(LabelPaneBufferSize)},
    {CONTROL(Edit1), K::Edit, &GroupBox11, 136, 20, 65, 21, std::to_string(StatusBufferSize)},
    {CONTROL(GroupBox12), K::Group, &TabSheet4, 8, 96, 337, 81, Say(GroupExplorerVerb)},
    {CONTROL(CheckBox6), K::Check, &GroupBox12, 16, 35, 201, 17, Say(CheckExplorerVerb), nullptr, {}, true},
    {CONTROL(Button19), K::Button, &GroupBox12, 224, 30, 75, 25, Say(ButtonApplyExplorerVerb), &TForm1::Button19Click},
    {CONTROL(GroupBox13), K::Group, &TabSheet4, 8, 192, 337, 73, Say(GroupReadOptions)},
    {CONTROL(CheckBox7), K::Check, &GroupBox13, 16, 32, 169, 17, Say(CheckHideSystemModules), nullptr, {}, true},
    {CONTROL(Button20), K::Button, &GroupBox13, 224, 24, 75, 25, Say(ButtonApplyHideSystemModules), &TForm1::Button20Click},
    {CONTROL(GroupBox14), K::Group, &TabSheet4, 8, 280, 337, 137, Say(GroupFolders)},
    {CONTROL(Label23), K::Field, &GroupBox14, 16, 32, 89, 13, Say(LabelCodFolder)},
    {CONTROL(Edit7), K::Edit, &GroupBox14, 112, 26, 193, 21, "Edit7"},
    {CONTROL(Button22), K::Button, &GroupBox14, 312, 24, 17, 25, "...", &TForm1::Button22Click},
    {CONTROL(Label24), K::Field, &GroupBox14, 16, 64, 97, 13, Say(LabelScreenshotFolder)},
    {CONTROL(Edit8), K::Edit, &GroupBox14, 112, 59, 193, 21, "Edit8"},
    {CONTROL(Button23), K::Button, &GroupBox14, 312, 56, 17, 25, "...", &TForm1::Button23Click},
    {CONTROL(Button21), K::Button, &GroupBox14, 224, 96, 75, 25, Say(ButtonSaveFolders), &TForm1::Button21Click},

    {CONTROL(Label8), K::Label, &TabSheet5, 128, 32, 121, 33, "Korvane"},
    {CONTROL(Image2), K::Image, &TabSheet5, 72, 88, 217, 105, ""},
    {CONTROL(Label9), K::Label, &TabSheet5, 64, 240, 209, 13, Say(LabelVersion, KORVANE_VERSION)},
    {CONTROL(Label10), K::Label, &TabSheet5, 64, 280, 241, 13, Say(LabelAuthor)},
    {CONTROL(Label22), K::Label, &TabSheet5, 64, 312, 257, 13, Say(LabelThanks)},
    {CONTROL(Label11), K::Label, &TabSheet5, 64, 344, 225, 13, Say(LabelContact)},
    {CONTROL(Label12), K::Label, &TabSheet5, 64, 376, 257, 13, ""},
    {CONTROL(Label13), K::Label, &TabSheet5, 104, 400, 241, 13, "   "},
  };
  // clang-format on
#undef CONTROL

  HINSTANCE instance = GetModuleHandleW(nullptr);
  int id = kFirstControlId;
  int pageIndex = 0;
  for (Placed& p : placed_) {
    // Controls in a group box or panel are siblings of it, offset by its
    // place, so that their notifications reach the tab sheet.
    p.left = p.x;
    p.top = p.y;
    const Placed* container = nullptr;
    for (const Placed& q : placed_)
      if (q.control == p.parent) container = &q;
    if (container && (container->kind == Kind::Group || container->kind == Kind::Panel)) {
      p.left += container->left;
      p.top += container->top;
      p.window = container->window;
    } else if (p.kind == Kind::Page) {
      // Pages are siblings of the tab strip, so that the dialog manager
      // walks into the shown one.
      p.window = Handle;
    } else {
      p.window = p.parent ? p.parent->Handle : Handle;
    }

    const wchar_t* windowClass = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    switch (p.kind) {
      case Kind::Tabs:
        windowClass = WC_TABCONTROLW;
        style |= WS_TABSTOP;
        break;
      case Kind::Page:
        windowClass = kPageClass;
        // Not clipping its children: group boxes leave their inside to the page.
        style = WS_CHILD;
        exStyle = WS_EX_CONTROLPARENT;
        break;
      case Kind::Group:
        windowClass = L"BUTTON";
        style |= BS_GROUPBOX;
        break;
      case Kind::Panel:
        style |= SS_ETCHEDFRAME;
        break;
      case Kind::Button:
        windowClass = L"BUTTON";
        style |= BS_PUSHBUTTON | BS_MULTILINE | BS_NOTIFY | WS_TABSTOP;
        break;
      case Kind::Check:
        windowClass = L"BUTTON";
        style |= BS_AUTOCHECKBOX | WS_TABSTOP;
        break;
      case Kind::Label:
        style |= SS_LEFT | SS_NOPREFIX;
        break;
      case Kind::Field:
        style |= SS_LEFT;
        break;
      case Kind::Edit:
        windowClass = L"EDIT";
        style |= ES_AUTOHSCROLL | WS_TABSTOP;
        exStyle = WS_EX_CLIENTEDGE;
        break;
      case Kind::Rich:
        windowClass = kPaneClass;
        style |= TRichEdit::kStyle;
        exStyle = WS_EX_CLIENTEDGE;
        break;
      case Kind::Image:
        style |= SS_BITMAP | SS_CENTERIMAGE;
        break;
      case Kind::Grid:
        windowClass = kwin::kGridClass;
        style |= WS_TABSTOP;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    }
    std::wstring caption = kwin::Widen(p.caption);
    kwin::CreationWatch watch;
    HWND window =
        CreateWindowExW(exStyle, windowClass, caption.c_str(), style, 0, 0, 0, 0, p.window,
                        reinterpret_cast<HMENU>(INT_PTR{id}), instance, nullptr);
    if (!window) {
      DWORD error = GetLastError();
      watch.Rethrow();
      throw Error(Say(ErrorCreateControl, id, kwin::SystemErrorText(error)));
    }
    ++id;
    p.control->Handle = window;
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(Font(L"MS Sans Serif", -11)), FALSE);
    if (p.checked) static_cast<TCheckBox*>(p.control)->SetChecked(true);
    if (p.kind == Kind::Page) {
      std::wstring caption = kwin::Widen(p.caption);
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = caption.data();
      SendMessageW(PageControl1.Handle, TCM_INSERTITEMW, pageIndex++,
                   reinterpret_cast<LPARAM>(&item));
    }
  }
  // Group boxes and panels lie beneath the controls they hold. The order
  // of the rest is the keyboard's: the shown page's controls, the status
  // pane, and last the tab strip, beneath the pages it frames.
  for (const Placed& p : placed_)
    if (p.kind == Kind::Group || p.kind == Kind::Panel || p.kind == Kind::Tabs)
      SetWindowPos(p.control->Handle, HWND_BOTTOM, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  SendMessageW(Label8.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(Font(L"MS Sans Serif", -21)),
               FALSE);
  // The module grid: a header row, the check-box column (fixed until the
  // first listing) and the name column.
  SendMessageW(advstringgrid1.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(Font(L"Tahoma", -11)),
               FALSE);
  advstringgrid1.SetDpi(dpi_);
  advstringgrid1.SetColCount(2);
  advstringgrid1.SetRowCount(17);
  advstringgrid1.SetFixedRows(1);
  advstringgrid1.SetFixedCols(1);
  advstringgrid1.SetColWidth(0, 20);
  advstringgrid1.SetColWidth(1, 301);
  advstringgrid1.SetDefaultRowHeight(20);
  advstringgrid1.SetEditing(true);
  advstringgrid1.OnClickCell = [this](int row, int col) { advstringgrid1ClickCell(row, col); };
  advstringgrid1.OnMouseUp = [this](TMouseButton button, TShiftState shift, int x, int y) {
    advstringgrid1MouseUp(button, shift, x, y);
  };
  SendMessageW(RichEdit1.Handle, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
  SendMessageW(RichEdit1.Handle, EM_SETBKGNDCOLOR, 0, RGB(204, 203, 208));
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_FACE | CFM_CHARSET | CFM_SIZE;
  format.bCharSet = GB2312_CHARSET;
  format.yHeight = 8 * 20;  // 8 point, in twips
  lstrcpynW(format.szFaceName, L"MS Sans Serif", LF_FACESIZE);
  SendMessageW(RichEdit1.Handle, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
  SendMessageW(RichEdit1.Handle, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));

  // Without its picture the about page still shows its texts; the pane
  // says why.
  try {
    Image2.SetBitmap(aboutPicture_, LoadAboutPicture());
  } catch (const Error& error) {
    RichEdit1.AppendLine(Say(LineAboutPictureNotShown, error.what()));
  }

  LayoutControls();
  ShowPage(0);
  // Focus shows on every control from the start, not only once a key has
  // been pressed.
  SendMessageW(Handle, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
}

std::vector<TForm1::ControlEntry> TForm1::ControlMap() const {
  auto row = [this](const TControl* control) -> const Placed* {
    for (const Placed& p : placed_)
      if (p.control == control) return &p;
    return nullptr;
  };
  std::vector<ControlEntry> map;
  for (const Placed& p : placed_) {
    static const char* const kinds[] = {"tab sheet",   "page control", "group box", "panel",
                                        "button",      "check box",    "label",     "edit",
                                        "status pane", "image",        "grid",      "label"};
    ControlEntry entry{p.name,
                       kinds[static_cast<int>(p.kind)],
                       p.caption,
                       {},
                       {},
                       {},
                       p.run.activity,
                       p.run.command,
                       p.control->Handle};
    for (const Placed* holder = row(p.parent); holder; holder = row(holder->parent)) {
      if (holder->kind == Kind::Page) entry.tab = holder->caption;
      if ((holder->kind == Kind::Group || holder->kind == Kind::Panel) && entry.group.empty())
        entry.group = holder->name;
    }
    if (p.click) entry.handler = std::string(p.name) + "Click";
    if (p.kind == Kind::Grid) entry.handler = std::string(p.name) + "ClickCell";
    map.push_back(std::move(entry));
  }
  return map;
}

void TForm1::LayoutControls() {
  FitTabs();
  RECT display{0, 0, Scale(361), Scale(489)};
  SendMessageW(PageControl1.Handle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  for (const Placed& p : placed_) {
    if (p.kind == Kind::Page) {
      MoveWindow(p.control->Handle, display.left, display.top, display.right - display.left,
                 display.bottom - display.top, FALSE);
    } else {
      MoveWindow(p.control->Handle, Scale(p.left), Scale(p.top), Scale(p.width), Scale(p.height),
                 FALSE);
    }
  }
  InvalidateRect(Handle, nullptr, TRUE);
}

void TForm1::ScaleControls() {
  advstringgrid1.SetDpi(dpi_);
  LayoutControls();
}

void TForm1::FitTabs() const {
  HWND tabs = PageControl1.Handle;
  auto count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  if (count == 0) return;
  // The strip's width taken by the captions alone, measured without
  // padding, decides how much padding each side of a caption may have: at
  // most the usual amount, and room is kept for the selected tab, which
  // stands out by a few pixels on each side.
  const int usual = Scale(6);
  const int vertical = Scale(3);
  auto widthAt = [&](int padding) {
    SendMessageW(tabs, TCM_SETPADDING, 0, MAKELPARAM(padding, vertical));
    // The padding takes effect when the tabs are measured again, as a new
    // font makes them be.
    SendMessageW(tabs, WM_SETFONT, SendMessageW(tabs, WM_GETFONT, 0, 0), FALSE);
    RECT last{};
    SendMessageW(tabs, TCM_GETITEMRECT, count - 1, reinterpret_cast<LPARAM>(&last));
    return static_cast<int>(last.right);
  };
  const int room = Scale(361) - Scale(4);
  int bare = widthAt(0);
  int padding = std::clamp((room - bare) / (2 * count), 0, usual);
  while (padding > 0 && widthAt(padding) > room) --padding;
  if (padding == 0) widthAt(0);
}

void TForm1::ShowPage(int index) const {
  const TTabSheet* pages[] = {&TabSheet1, &TabSheet2, &TabSheet3,
                              &TabSheet6, &TabSheet4, &TabSheet5};
  SendMessageW(PageControl1.Handle, TCM_SETCURSEL, index, 0);
  HWND focus = GetFocus();
  for (int i = 0; i < 6; ++i) {
    if (i != index && focus && IsChild(pages[i]->Handle, focus)) SetFocus(PageControl1.Handle);
    pages[i]->SetVisible(i == index);
  }
}

bool TForm1::IsDialogKey(MSG& message) {
  HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  bool viewer = root && Form2 && root == Form2->Handle;
  if (!root || (root != Handle && !viewer)) return false;
  // The dialog manager presses the button or check box whose access key
  // goes with Alt. A tab's shows its page, and the label of a field on the
  // page shown puts the focus into the field, its text selected, as a
  // dialog box does.
  if (message.message == WM_SYSCHAR && !viewer) {
    WPARAM typed = message.wParam;
    auto key = static_cast<char32_t>(typed >= 'a' && typed <= 'z' ? typed - 'a' + 'A' : typed);
    int page = 0;
    for (auto p = placed_.begin(); key != 0 && p != placed_.end(); ++p) {
      bool marks = AccessKey(p->caption) == key;
      if (p->kind == Kind::Page && marks) {
        ShowPage(page);
        SetFocus(PageControl1.Handle);
        return true;
      }
      if (p->kind == Kind::Page) ++page;
      if (p->kind == Kind::Field && marks && IsWindowVisible(p->control->Handle) &&
          std::next(p) != placed_.end()) {
        HWND field = std::next(p)->control->Handle;
        SetFocus(field);
        SendMessageW(field, EM_SETSEL, 0, -1);
        return true;
      }
    }
  }
  if (message.message == WM_KEYDOWN) {
    if (!viewer && message.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
      int step = GetKeyState(VK_SHIFT) < 0 ? 5 : 1;
      ShowPage((PageControl1.ActivePage() + step) % 6);
      return true;
    }
    if (message.wParam == VK_RETURN && PressFocusedButton()) return true;
  }
  return IsDialogMessageW(root, &message);
}

void TForm1::OnCommand(int id, int code) {
  size_t index = static_cast<size_t>(id - kFirstControlId);
  if (index >= placed_.size()) return;
  const Placed& p = placed_[index];
  if (p.kind == Kind::Button && (code == BN_SETFOCUS || code == BN_KILLFOCUS))
    static_cast<TButton*>(p.control)->SetDefault(code == BN_SETFOCUS);
  if (code != BN_CLICKED || !p.click) return;
  Dispatch([this, click = p.click] { (this->*click)(); }, nullptr, p.run.activity);
}

void TForm1::Dispatch(void (TForm1::*handler)()) {
  Activity activity;
  for (const Placed& p : placed_)
    if (p.click == handler) activity = p.run.activity;
  Dispatch([this, handler] { (this->*handler)(); }, nullptr, activity);
}

Activity TForm1::ActivityOf(const TControl& control) const {
  for (const Placed& p : placed_)
    if (p.control == &control) return p.run.activity;
  return {};
}

void TForm1::Dispatch(const std::function<void()>& handler, HWND boxOwner, Activity activity) {
  RunSession::Handler scope(session_, activity);
  HWND outer = std::exchange(boxOwner_, boxOwner);
  try {
    handler();
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());
  }
  boxOwner_ = outer;
}

int TForm1::ShowMessageBox(const std::string& text, const std::string& caption, UINT flags) const {
  HWND owner = boxOwner_ && IsWindow(boxOwner_) ? boxOwner_ : Handle;
  return MessageBoxW(owner, kwin::Widen(text).c_str(), kwin::Widen(caption).c_str(), flags);
}

// A tick asks the USB question; its answer comes later (DispatchUsbAnswer).
// A tick that arrives while an earlier one's error box shows does nothing,
// so that error boxes never stack up.
void TForm1::DispatchTick() {
  if (tickBusy_) return;
  // An answer whose message was lost is shown now.
  DispatchUsbAnswer();
  if (tickBusy_) return;
  try {
    Timer1Timer();
  } catch (const std::exception& error) {
    ShowTickFailure(error.what());
  }
}

void TForm1::DispatchUsbAnswer() {
  std::optional<UsbWatch::Answer> answer = usbWatch_.Take();
  if (!answer) return;
  try {
    if (answer->failure) std::rethrow_exception(answer->failure);
    ShowUsbHubs(answer->names);
    tickFailing_ = false;
  } catch (const std::exception& error) {
    ShowTickFailure(error.what());
  }
}

// A failing tick shows its error once; while the ticks go on failing, once a
// second, no further box comes, until one has succeeded.
void TForm1::ShowTickFailure(const std::string& text) {
  if (std::exchange(tickFailing_, true)) return;
  tickBusy_ = true;
  ShowErrorBox(text);
  tickBusy_ = false;
}

// Error boxes come one after another, never one over another: a failure
// that comes while a box shows (its message loop runs ticks, paints and
// changes of the screen's setting) waits for that box to close and is shown
// next, each text once.
void TForm1::ShowErrorBox(const std::string& text) {
  if (std::find(errorsWaiting_.begin(), errorsWaiting_.end(), text) == errorsWaiting_.end())
    errorsWaiting_.push_back(text);
  if (errorBoxOpen_) return;
  errorBoxOpen_ = true;
  struct Closed {
    TForm1& form;
    ~Closed() {
      form.errorBoxOpen_ = false;
      form.errorsWaiting_.clear();
    }
  } closed{*this};
  while (!errorsWaiting_.empty()) {
    Ask(ErrorBoxText(errorsWaiting_.front()), title_, MB_OK | MB_ICONERROR);
    errorsWaiting_.pop_front();
  }
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->hwndFrom == PageControl1.Handle && header->code == TCN_SELCHANGE)
        ShowPage(PageControl1.ActivePage());
      if (header->hwndFrom == advstringgrid1.Handle)
        Dispatch([this, header] { advstringgrid1.Notify(*header); }, nullptr,
                 ActivityOf(advstringgrid1));
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      if (reinterpret_cast<HWND>(lParam) == Label8.Handle) SetTextColor(dc, RGB(0, 0, 0));
      return reinterpret_cast<LRESULT>(faceBrush_.get());
    }
    case WM_TIMER:
      if (wParam == kTimer1) DispatchTick();
      return 0;
    case kUsbAnswer:
      DispatchUsbAnswer();
      return 0;
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
      if (std::optional<LRESULT> answer = session_.CloseDuringHandler(message, wParam))
        return *answer;
      return TForm::HandleMessage(message, wParam, lParam);
    case WM_DESTROY:
      KillTimer(Handle, kTimer1);
      usbWatch_.Stop();
      FormDestroy();
      // The pictures go with the form, once the controls show them no more.
      Image1.SetBitmap(screenshot_, {});
      Image2.SetBitmap(aboutPicture_, {});
      return 0;
    default:
      return TForm::HandleMessage(message, wParam, lParam);
  }
}

void TForm1::FormCreate() {
  // The size is the program's own: the field takes no typing that would
  // never count.
  SendMessageW(Edit1.Handle, EM_SETREADONLY, TRUE, 0);
  ReadSettingsAtStart();
  RangePending = false;
}

void TForm1::FormDestroy() {
  for (const char* name : {"dir.txt", "ss.txt", "bmp.txt", "jar.txt"})
    if (FileExists(app_ + name)) DeleteFileQuietly(app_ + name);
}

}  // namespace korvane
