#include "kwin/process.h"

#include <windows.h>
#include <versionhelpers.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <span>
#include <vector>

#include "korvane/catalogue.h"
#include "korvane/child_start.h"
#include "korvane/command_line.h"
#include "korvane/error.h"
#include "kwin/handle.h"
#include "kwin/start.h"
#include "kwin/text.h"
#include "kwin/wait.h"

namespace kwin {

namespace {

// How often (ms) a captured run hands what it read to the sink, paints and
// looks whether a stop was asked, while it reads without waiting.
constexpr ULONGLONG kLookInterval = 50;

// While the child prints fast, a sink is handed pieces that it takes in
// about 15 to 30 ms, so that the window keeps answering between them: a
// piece starts at about a thousand lines, doubles while the sink takes it
// quicker and halves while it takes longer.
constexpr std::size_t kFirstPiece = 64 * 1024;
constexpr std::size_t kLeastPiece = 4 * 1024;
constexpr std::size_t kMostPiece = 16 * 1024 * 1024;
constexpr ULONGLONG kQuickSink = 15;
constexpr ULONGLONG kSlowSink = 30;

using korvane::Say;
using korvane::TextId;

// A start that failed: the system's reason, taken right after the call
// that failed, with the program's path where the reason names the program,
// after the step it failed in unless that is the program's own start.
korvane::RunOutcome NotStarted(std::optional<TextId> step, DWORD error,
                               std::string_view program = {}) {
  korvane::RunOutcome outcome;
  std::string reason = error == ERROR_SUCCESS ? Say(TextId::ReasonNoSystemReason)
                       : program.empty()      ? SystemErrorText(error)
                                              : SystemErrorText(error, {program});
  outcome.startError = step ? Say(TextId::JoinReason, Say(*step), reason) : reason;
  return outcome;
}

korvane::RunOutcome Ended(HANDLE process, bool stopped, bool alone) {
  korvane::RunOutcome outcome;
  outcome.started = true;
  outcome.stopped = stopped;
  outcome.alone = alone;
  DWORD code = 0;
  if (GetExitCodeProcess(process, &code)) {
    outcome.exitCode = code;
  } else {
    outcome.exitError = SystemErrorText(GetLastError());
  }
  return outcome;
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) throw korvane::Error(SystemErrorText(GetLastError()));
  return {folder, n};
}

std::string OwnFolder() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return Narrow(path.substr(0, path.find_last_of(L'\\') + 1));
}

// korvane's environment with the setup's PATH tail, as a block for
// CreateProcessW: each entry ended by a zero, the block by one more.
std::wstring ChildEnvironment(const std::string& pathTail) {
  std::vector<std::string> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
      entries.push_back(Narrow(entry));
    FreeEnvironmentStringsW(block);
  }
  std::wstring environment;
  for (const std::string& entry : korvane::WithPathTail(std::move(entries), pathTail)) {
    environment += Widen(entry);
    environment += L'\0';
  }
  environment += L'\0';
  return environment;
}

// What CreateProcessW is given for a command line and a setup.
struct Command {
  std::wstring program;
  std::wstring line;
  std::wstring folder;
  std::wstring environment;

  Command(const std::string& commandLine, const ChildSetup& setup)
      : program(Widen(korvane::ProgramFile(commandLine, Narrow(SystemFolder())))),
        line(Widen(commandLine)),
        folder(Widen(setup.folder.empty() ? OwnFolder() : setup.folder)),
        environment(ChildEnvironment(setup.pathTail)) {
    korvane::CheckCommandLineLength(commandLine);
  }

  std::string Program() const { return Narrow(program); }

  BOOL Create(BOOL inherit, DWORD flags, STARTUPINFOEXW& startup, PROCESS_INFORMATION& info) {
    return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherit,
                          flags | CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(),
                          &startup.StartupInfo, &info);
  }
};

// The processes of one run: the child and everything it starts, in a job
// of their own that ends them all when it is closed, and so when korvane
// ends for whatever reason. Without a job (see Create), the child alone.
class Run {
 public:
  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  HANDLE Process() const { return process_.get(); }
  // Whether the child runs without a job of its own (see Create): a stop
  // ends it alone, not what it started.
  bool Alone() const { return alone_; }

  // Starts the command line with only the handles listed inheritable
  // (none: nothing is inherited). Empty when it started, else why not. A
  // suspended child has run nothing of its own, and Stop ends it so.
  std::optional<korvane::RunOutcome> Start(const std::string& commandLine, const ChildSetup& setup,
                                           std::span<const HANDLE> inherited, DWORD flags,
                                           STARTUPINFOW& startup, bool suspended = false) {
    Command command(commandLine, setup);
    job_.reset(CreateJobObjectW(nullptr, nullptr));
    if (!job_) return NotStarted(TextId::StepCreateJob, GetLastError(), command.Program());
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits))
      return NotStarted(TextId::StepSetUpJob, GetLastError(), command.Program());

    STARTUPINFOEXW extended{};
    extended.StartupInfo = startup;
    extended.StartupInfo.cb = sizeof extended;
    std::vector<char> attributes;
    std::vector<HANDLE> handles(inherited.begin(), inherited.end());
    if (!handles.empty()) {
      SIZE_T size = 0;
      InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
      attributes.resize(size);
      extended.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
      if (!InitializeProcThreadAttributeList(extended.lpAttributeList, 1, 0, &size))
        return NotStarted(TextId::StepInheritedHandles, GetLastError(), command.Program());
      if (!UpdateProcThreadAttribute(extended.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     handles.data(), handles.size() * sizeof(HANDLE), nullptr,
                                     nullptr)) {
        DWORD error = GetLastError();
        DeleteProcThreadAttributeList(extended.lpAttributeList);
        return NotStarted(TextId::StepInheritedHandles, error, command.Program());
      }
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    std::optional<korvane::RunOutcome> failed =
        Create(command, !handles.empty(), flags, extended, suspended);
    if (extended.lpAttributeList) DeleteProcThreadAttributeList(extended.lpAttributeList);
    return failed;
  }

  // Whether no process of the run is left.
  bool Empty() const {
    if (!job_) return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &accounting,
                                   sizeof accounting, nullptr))
      return WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
    return accounting.ActiveProcesses == 0;
  }

  // Ends every process of the run and waits a little for them to go.
  void Stop() {
    if (job_) {
      TerminateJobObject(job_.get(), ERROR_CANCELLED);
    } else {
      TerminateProcess(process_.get(), ERROR_CANCELLED);
    }
    for (ULONGLONG end = GetTickCount64() + 3000; !Empty() && GetTickCount64() < end;) Sleep(5);
  }

 private:
  std::optional<korvane::RunOutcome> Create(Command& command, bool inherit, DWORD flags,
                                            STARTUPINFOEXW& startup, bool suspended) {
    // The child starts suspended and runs only once it is in the job, so
    // that nothing it starts escapes the job. On Windows 7 a process that
    // is in a job itself cannot put its child into another job unless the
    // child breaks away from korvane's.
    BOOL inJob = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &inJob);
    DWORD breakaway = inJob && !IsWindows8OrGreater() ? CREATE_BREAKAWAY_FROM_JOB : 0;
    bool breakawayRefused = false;
    PROCESS_INFORMATION info{};
    for (std::size_t attempt = 0;; ++attempt) {
      if (command.Create(inherit, flags | CREATE_SUSPENDED | breakaway, startup, info)) break;
      DWORD error = GetLastError();
      if (breakaway && error == ERROR_ACCESS_DENIED) {
        // korvane's job lets nothing break away: the child stays in it.
        breakaway = 0;
        breakawayRefused = true;
        continue;
      }
      if (!PauseBeforeRetry(error, attempt))
        return NotStarted(std::nullopt, error, command.Program());
    }
    process_.reset(info.hProcess);
    Handle thread(info.hThread);
    if (!AssignProcessToJobObject(job_.get(), process_.get())) {
      DWORD error = GetLastError();
      if (!breakawayRefused || error != ERROR_ACCESS_DENIED) {
        // A run that could not be ended whole does not run: the child has
        // run nothing yet.
        TerminateProcess(process_.get(), ERROR_CANCELLED);
        return NotStarted(TextId::StepAssignJob, error, command.Program());
      }
      // Windows 7 nests no jobs: in a job of korvane's own that lets nothing
      // break away, the child runs alone, and a stop ends it alone.
      job_.reset();
      alone_ = true;
    }
    if (!suspended && ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
      DWORD error = GetLastError();
      Stop();
      return NotStarted(TextId::StepResumeThread, error, command.Program());
    }
    return std::nullopt;
  }

  Handle job_;
  Handle process_;
  bool alone_ = false;
};

// Waits, painted, until no process of the run is left; false when a stop
// was asked first.
bool WaitForRun(const Run& run) {
  const HANDLE process[] = {run.Process()};
  if (WaitKeepingPainted(process) == kStopAsked) return false;
  // What the child started may still run.
  while (!run.Empty())
    if (WaitKeepingPainted({}, 20) == kStopAsked) return false;
  return true;
}

// The two ends of a pipe for a child's output: ours is opened for
// overlapped reads, so that it can be waited for together with the child;
// the child's is inheritable.
struct OutputPipe {
  Handle read;
  Handle write;
};

// Makes the pipe; 0, or the system's reason why it could not. A name
// that is taken already (by a pipe of another program) is left for the
// next one.
DWORD CreateOutputPipe(OutputPipe& pipe, DWORD bufferSize) {
  static std::atomic<unsigned> serial{0};
  constexpr int kNames = 16;
  for (int tried = 1;; ++tried) {
    std::wstring name = L"\\\\.\\pipe\\korvane-output-" + std::to_wstring(GetCurrentProcessId()) +
                        L"-" + std::to_wstring(++serial);
    pipe.read.reset(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        bufferSize, 0, nullptr));
    if (!pipe.read) {
      DWORD error = GetLastError();
      if ((error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) && tried < kNames) continue;
      return error;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    pipe.write.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    return pipe.write ? ERROR_SUCCESS : GetLastError();
  }
}

// Reads our end of the output pipe, one overlapped read of a chunk at a
// time into a buffer of its own, and appends what each read got to a text,
// which the caller may take and empty between reads.
class PipeReader {
 public:
  enum class Read { kDone, kPending, kEnded };

  PipeReader(HANDLE pipe, std::size_t chunkSize, std::string& text)
      : pipe_(pipe), buffer_(chunkSize, '\0'), text_(text) {
    overlapped_.hEvent = event_.get();
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() { Cancel(); }

  bool Valid() const { return static_cast<bool>(event_); }
  // Why the reader could not be made.
  DWORD Error() const { return eventError_; }
  HANDLE Event() const { return event_.get(); }

  // Reads the next chunk. kDone: its bytes are in the text already;
  // kPending: Event() signals when it is done, then call TakePending;
  // kEnded: the pipe has ended.
  Read Next() {
    if (ReadFile(pipe_, buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr,
                 &overlapped_)) {
      return Finish(FALSE) ? Read::kDone : Read::kEnded;
    }
    if (GetLastError() == ERROR_IO_PENDING) {
      pending_ = true;
      return Read::kPending;
    }
    return Read::kEnded;
  }

  // Takes the bytes of the pending read; false when the pipe has ended.
  bool TakePending() {
    pending_ = false;
    return Finish(TRUE);
  }

  // Takes what is left in the pipe without waiting for more.
  void Drain() {
    Cancel();
    DWORD available = 0;
    while (PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      Read read = Next();
      if (read == Read::kEnded || (read == Read::kPending && !TakePending())) return;
    }
  }

 private:
  bool Finish(BOOL wait) {
    DWORD n = 0;
    BOOL ok = GetOverlappedResult(pipe_, &overlapped_, &n, wait);
    text_.append(buffer_.data(), n);
    return ok;
  }

  // Ends a pending read; bytes it got before the cancel are kept.
  void Cancel() {
    if (!pending_) return;
    CancelIo(pipe_);
    TakePending();
  }

  HANDLE pipe_;
  std::string buffer_;
  std::string& text_;
  Handle event_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  DWORD eventError_ = event_ ? ERROR_SUCCESS : GetLastError();
  OVERLAPPED overlapped_{};
  bool pending_ = false;
};

// A file of the temporary folder that takes a child's standard error: the
// child inherits it, and it is deleted when the last handle to it closes.
// Nothing on success, else the system's reason.
DWORD CreateErrorsFile(Handle& file) {
  static std::atomic<unsigned> serial{0};
  wchar_t folder[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) return n == 0 ? GetLastError() : ERROR_BUFFER_OVERFLOW;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  for (int tried = 1;; ++tried) {
    std::wstring name = std::wstring(folder, n) + L"korvane-errors-" +
                        std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial) +
                        L".txt";
    file.reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                           CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr));
    if (file) return ERROR_SUCCESS;
    DWORD error = GetLastError();
    // A name that is taken already is left for the next one.
    if (error != ERROR_FILE_EXISTS || tried == 16) return error;
  }
}

// What the run wrote into the file, from its start.
std::string ReadBack(HANDLE file) {
  std::string bytes;
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

DWORD MillisecondsUntil(ULONGLONG tick) {
  ULONGLONG now = GetTickCount64();
  return now >= tick ? 0 : static_cast<DWORD>(tick - now);
}

}  // namespace

bool EnvironmentDefines(std::string_view name) {
  if (name.empty()) return false;
  SetLastError(ERROR_SUCCESS);
  wchar_t value[1];
  if (GetEnvironmentVariableW(Widen(name).c_str(), value, 1) > 0) return true;
  return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

CapturedRun RunCapturedProcess(const std::string& commandLine, std::size_t chunkSize,
                               const ChildSetup& setup, const OutputSink& sink) {
  CapturedRun captured;
  DWORD chunk = static_cast<DWORD>(std::clamp<std::size_t>(chunkSize, 1, MAXDWORD));
  OutputPipe pipe;
  if (DWORD error = CreateOutputPipe(pipe, std::max<DWORD>(chunk, 65536))) {
    captured.outcome = NotStarted(TextId::StepOutputPipe, error);
    return captured;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!input) {
    captured.outcome = NotStarted(TextId::StepNullInput, GetLastError());
    return captured;
  }
  PipeReader reader(pipe.read.get(), chunk, captured.output);
  if (!reader.Valid()) {
    captured.outcome = NotStarted(TextId::StepOutputEvent, reader.Error());
    return captured;
  }
  Handle errors;
  if (setup.errorsApart) {
    if (DWORD error = CreateErrorsFile(errors)) {
      captured.outcome = NotStarted(TextId::StepErrorsFile, error);
      return captured;
    }
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = input.get();
  startup.hStdOutput = pipe.write.get();
  startup.hStdError = errors ? errors.get() : pipe.write.get();
  Run run;
  std::vector<HANDLE> inherited = {input.get(), pipe.write.get()};
  if (errors) inherited.push_back(errors.get());
  if (auto failed = run.Start(commandLine, setup, inherited, NORMAL_PRIORITY_CLASS, startup)) {
    captured.outcome = std::move(*failed);
    return captured;
  }
  // Only the run's processes hold the write end now, so the pipe ends with
  // the last of them that holds it.
  pipe.write.reset();
  input.reset();

  // Reads that find data finish at once and need no wait; while they do,
  // the windows are painted now and then and what was read goes to the
  // sink. The sink gets what was read once per interval, or sooner when a
  // piece is full, so that a child printing a line at a time costs the sink
  // no more than one printing a lot, and no piece keeps the window from
  // answering for long.
  std::size_t piece = kFirstPiece;
  auto handOver = [&] {
    if (!sink || captured.output.empty()) return;
    ULONGLONG begin = GetTickCount64();
    sink(captured.output);
    ULONGLONG took = GetTickCount64() - begin;
    if (took > kSlowSink) {
      piece = std::max(piece / 2, kLeastPiece);
    } else if (took < kQuickSink && captured.output.size() >= piece) {
      piece = std::min(piece * 2, kMostPiece);
    }
    captured.output.clear();
  };
  BusyCursor busy;
  const HANDLE readDone[] = {reader.Event()};
  ULONGLONG lookAt = GetTickCount64() + kLookInterval;
  bool stopped = false;
  for (;;) {
    PipeReader::Read read = reader.Next();
    if (read == PipeReader::Read::kDone) {
      bool full = sink && captured.output.size() >= piece;
      if (!full && GetTickCount64() < lookAt) continue;
      handOver();
      PaintPending();
      if ((stopped = StopScope::Requested())) break;
      lookAt = GetTickCount64() + kLookInterval;
      continue;
    }
    if (read == PipeReader::Read::kPending) {
      // What was read is handed over before the wait for more, at the
      // latest when the interval is over.
      DWORD handOverIn = sink && !captured.output.empty() ? MillisecondsUntil(lookAt) : INFINITE;
      std::size_t woke = WaitKeepingPainted(readDone, handOverIn);
      if (woke == std::size(readDone)) {
        handOver();
        lookAt = GetTickCount64() + kLookInterval;
        woke = WaitKeepingPainted(readDone);
      }
      if ((stopped = woke == kStopAsked)) break;
      if (reader.TakePending()) continue;
    }
    // The pipe has ended: no process of the run holds it any more.
    break;
  }
  if (!stopped) stopped = !WaitForRun(run);
  if (stopped) run.Stop();
  reader.Drain();
  handOver();
  DiscardInput();
  if (errors) captured.errors = ReadBack(errors.get());
  captured.outcome = Ended(run.Process(), stopped, run.Alone());
  return captured;
}

std::optional<korvane::RunOutcome> CheckStart(const std::string& commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  Run run;
  // Without a console: a console program would otherwise get one, and its
  // window, for no run at all.
  std::optional<korvane::RunOutcome> failed =
      run.Start(commandLine, {}, {}, DETACHED_PROCESS, startup, true);
  if (!failed) run.Stop();
  return failed;
}

korvane::RunOutcome RunAndWaitProcess(const std::string& commandLine, int showState,
                                      const ChildSetup& setup) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showState);
  Run run;
  if (auto failed =
          run.Start(commandLine, setup, {}, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, startup))
    return std::move(*failed);
  bool stopped = !WaitForRun(run);
  if (stopped) run.Stop();
  return Ended(run.Process(), stopped, run.Alone());
}

}  // namespace kwin
