// How the main window starts outside programs: the captured run, the
// run-and-wait and the script steps; how a run shows that it goes on and
// how the user stops it, with Esc or by closing the window.

#include <optional>
#include <utility>

#include "Files.h"
#include "Unit1.h"
#include "korvane/child_start.h"
#include "korvane/command_line.h"
#include "korvane/error.h"
#include "korvane/run_report.h"
#include "kwin/process.h"
#include "kwin/text.h"
#include "kwin/wait.h"

namespace korvane {

namespace {

// What a handler's run does, as the title and the question at a close name
// it, and whether the loader tool may then be writing to the handheld.
struct Activity {
  void (TForm1::*handler)();
  const char* what;
  bool writesToHandheld;
};

const Activity kActivities[] = {
    {&TForm1::Button7Click, "从手机读取模块清单", false},
    {&TForm1::Button10Click, "保存选定的模块", false},
    {&TForm1::Button9Click, "删除选定的模块", true},
    {&TForm1::Button11Click, "安装选定的模块", true},
    {&TForm1::Button12Click, "读取设备信息", false},
    {&TForm1::Button5Click, "保存事件日志", false},
    {&TForm1::Button6Click, "开启信号", true},
    {&TForm1::Button13Click, "关闭信号", true},
    {&TForm1::Button4Click, "同步时间", true},
    {&TForm1::Button3Click, "擦除机器", true},
    {&TForm1::Button17Click, "查看signatures资料", false},
    {&TForm1::Button18Click, "查看调用API", false},
    {&TForm1::Button1Click, "截图", false},
    {&TForm1::Button15Click, "生成COD文件", false},
};

// What runs for the handler; a click on a module name asks for its details.
Activity ActivityOf(void (TForm1::*handler)()) {
  for (const Activity& activity : kActivities)
    if (activity.handler == handler) return activity;
  return {handler, "读取模块资料", false};
}

// The programs korvane starts may read their command lines in the ANSI code
// page, which must hold every argument exactly, as it holds script lines.
bool FitsAnsiCodePage(std::string_view text) { return kwin::FitsCodePage(text, CP_ACP); }

}  // namespace

TForm1::HandlerScope::HandlerScope(TForm1& form, void (TForm1::*handler)()) : form_(form) {
  if (form_.handlers_++ == 0) form_.handler_ = handler;
}

TForm1::HandlerScope::~HandlerScope() {
  if (--form_.handlers_ > 0) return;
  form_.handler_ = nullptr;
  // The window goes from the message loop, with no handler below it.
  if (form_.closeAsked_ && form_.Handle) PostMessageW(form_.Handle, WM_CLOSE, 0, 0);
}

std::optional<LRESULT> TForm1::CloseDuringHandler(UINT message, WPARAM wParam) {
  // Without a handler below, the window closes as usual; during one, it
  // closes once the handler has ended.
  if (handlers_ == 0) return std::nullopt;
  if (message == WM_ENDSESSION) {
    // The session ends: whatever runs ends with korvane's job.
    if (wParam) kwin::StopScope::Request();
    return 0;
  }
  if (!closeAsked_ && kwin::StopScope::Active()) {
    Activity activity = ActivityOf(handler_);
    // Asked once: a second close while the question is open waits for its
    // answer.
    if (asking_) return message == WM_QUERYENDSESSION ? FALSE : 0;
    if (activity.writesToHandheld) {
      asking_ = true;
      int answer = Ask(std::string("正在运行“") + activity.what + "”，停止并退出吗？", title_,
                       MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
      asking_ = false;
      if (answer != IDOK) return message == WM_QUERYENDSESSION ? FALSE : 0;
    }
    kwin::StopScope::Request();
  }
  closeAsked_ = true;
  return message == WM_QUERYENDSESSION ? TRUE : 0;
}

// While it lives, the window's title says what runs, for how long and that
// Esc stops it, and Esc or a close of the window stops the run.
class TForm1::Running {
 public:
  explicit Running(TForm1& form)
      : form_(form),
        began_(GetTickCount64()),
        title_(TControl{form.Handle}.Text()),
        scope_(form.Handle, [this] { ShowState(); }) {
    // A run that a handler starts after the window was asked to close ends
    // at once.
    if (form_.closeAsked_) kwin::StopScope::Request();
    ShowState();
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    if (form_.Handle) TControl{form_.Handle}.SetText(title_);
  }

 private:
  void ShowState() const {
    if (!form_.Handle) return;
    ULONGLONG seconds = (GetTickCount64() - began_) / 1000;
    std::string state = title_ + " - 正在运行：" + ActivityOf(form_.handler_).what + "，已 " +
                        std::to_string(seconds) + " 秒（按 Esc 停止）";
    TControl{form_.Handle}.SetText(state);
  }

  TForm1& form_;
  ULONGLONG began_;
  std::string title_;
  kwin::StopScope scope_;
};

std::string TForm1::Arg(std::string_view text, Route route, std::string_view what) const {
  return QuoteArg(text, route, kwin::EnvironmentDefines, what, FitsAnsiCodePage);
}

std::string TForm1::Option(std::string_view key, std::string_view value, Route route,
                           std::string_view what, bool alwaysQuoted) const {
  return QuoteOption(key, value, route, kwin::EnvironmentDefines, what, alwaysQuoted,
                     FitsAnsiCodePage);
}

std::string TForm1::CmdLine(std::string_view line) const {
  return CmdSlashC(line, kwin::EnvironmentDefines);
}

std::string TForm1::Zemblor(Route route) const {
  return Arg(LoaderTool(), route, "程序文件夹中的工具路径");
}

kwin::ChildSetup TForm1::ChildIn(const std::string& folder) const {
  // The runtime the release brings is the last resort: one the user put on
  // PATH is found first.
  return {folder.empty() ? app_ : folder, app_ + "jre\\bin"};
}

RunOutcome TForm1::RunIntoPane(const std::string& commandLine, const std::string& currentFolder) {
  // A line is shown once its line feed has come; the last one also without.
  std::string partial;
  auto show = [this, &partial](std::string_view bytes) {
    partial += bytes;
    std::size_t end = partial.rfind('\n');
    if (end == std::string::npos) return;
    RichEdit1.AppendOutput(
        kwin::FromCodePage(std::string_view(partial).substr(0, end + 1), CP_OEMCP));
    partial.erase(0, end + 1);
  };
  Running running(*this);
  kwin::CapturedRun run = kwin::RunCapturedProcess(
      commandLine, static_cast<size_t>(StatusBufferSize), ChildIn(currentFolder), show);
  if (!partial.empty()) RichEdit1.AppendLine(kwin::FromCodePage(partial, CP_OEMCP));
  return run.outcome;
}

void TForm1::RunCaptured(const std::string& commandLine) {
  std::string failure = FailureLine(RunIntoPane(commandLine));
  if (!failure.empty()) RichEdit1.AppendLine(failure);
}

kwin::CapturedRun TForm1::RunCollected(const std::string& commandLine) {
  Running running(*this);
  return kwin::RunCapturedProcess(commandLine, static_cast<size_t>(StatusBufferSize), ChildIn({}));
}

RunOutcome TForm1::RunAndWait(const std::string& commandLine, int showState,
                              const std::string& currentFolder) {
  Running running(*this);
  return kwin::RunAndWaitProcess(commandLine, showState, ChildIn(currentFolder));
}

void TForm1::CheckPaneFits(unsigned codePage, std::string_view lineKind,
                           std::string_view fileKind) const {
  UINT number = codePage == CP_OEMCP ? GetOEMCP() : codePage == CP_ACP ? GetACP() : codePage;
  for (const std::string& line : RichEdit1.Lines())
    if (!kwin::FitsCodePage(line, codePage))
      throw Error(std::string(lineKind) + "“" + line + "”含有代码页 " + std::to_string(number) +
                  " 无法表示的字符，不能写入" + std::string(fileKind));
}

void TForm1::SavePane(const std::string& transient, const std::string& target, unsigned codePage) {
  RichEdit1.SaveToFile(transient);
  RichEdit1.PlainText = true;
  try {
    RichEdit1.SaveToFile(target, codePage);
  } catch (...) {
    RichEdit1.PlainText = false;
    throw;
  }
  RichEdit1.PlainText = false;
}

// The command interpreter reads a script in the console's code page, which
// is the OEM one: on a Western system not the ANSI one.
void TForm1::SaveScript(const std::string& base) {
  CheckPaneFits(CP_OEMCP, "脚本行", "批处理文件");
  SavePane(app_ + base + ".rtf", app_ + base + ".bat", CP_OEMCP);
}

void TForm1::SaveAlx(const std::string& folder, const std::string& base) {
  CheckPaneFits(CP_ACP, "ALX行", "ALX文件");
  // The folder is the user's: the rich-text copy takes a name that no file
  // there has, claimed by creating the file, and only that file is deleted
  // again, also when the save fails.
  constexpr int kTries = 100;
  std::string transient;
  for (int n = 0; transient.empty(); ++n) {
    std::string name = folder + base + (n == 0 ? "" : "~" + std::to_string(n)) + ".rtf";
    HANDLE file = CreateFileW(kwin::Widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      transient = name;
    } else if (GetFileAttributesW(kwin::Widen(name).c_str()) == INVALID_FILE_ATTRIBUTES ||
               n + 1 == kTries) {
      throw Error("Cannot create file \"" + name + "\". " + kwin::SystemErrorText(error));
    }
  }
  try {
    SavePane(transient, folder + base + ".alx", CP_ACP);
  } catch (...) {
    DeleteFileQuietly(transient);
    throw;
  }
  DeleteFileQuietly(transient);
}

RunOutcome TForm1::RunScript(const std::string& base, const std::string& currentFolder) {
  return RunIntoPane(ScriptCommandLine(app_ + base + ".bat", kwin::EnvironmentDefines),
                     currentFolder);
}

RunFiles::~RunFiles() {
  for (const std::string& path : paths_) DeleteFileQuietly(path);
}

std::optional<RunOutcome> TForm1::LoaderMissing() const {
  if (FileExists(LoaderTool())) return std::nullopt;
  RunOutcome outcome;
  outcome.missingProgram = LoaderTool();
  return outcome;
}

RunOutcome TForm1::RunPaneScript(const std::string& base, bool startsLoader,
                                 const std::optional<std::vector<std::string>>& shown,
                                 const std::string& folder) {
  if (startsLoader) {
    if (std::optional<RunOutcome> missing = LoaderMissing()) return *missing;
  }
  RunFiles written({app_ + base + ".rtf", app_ + base + ".bat"});
  SaveScript(base);
  if (shown) {
    RichEdit1.Clear();
    RichEdit1.AppendLines(*shown);
  }
  return RunScript(base, folder);
}

void TForm1::AppendUnreported(const RunOutcome& outcome, std::size_t from,
                              const std::vector<std::string>& files, std::string_view what,
                              std::string_view folder) {
  if (!outcome.stopped) return;
  std::vector<std::string> lines = RichEdit1.Lines();
  // The last line is the completion line's place.
  std::vector<std::string> printed(
      lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end());
  std::vector<std::string> left;
  for (const std::string& file : UnreportedFiles(files, printed))
    left.push_back(std::string(what) + std::string(folder) + file);
  RichEdit1.AppendLines(left);
}

void TForm1::AppendCompletion(const std::string& line, const RunOutcome& outcome) {
  std::string failure = FailureLine(outcome, LoaderTool());
  RichEdit1.AppendLine(failure.empty() ? line : failure);
}

}  // namespace korvane
