#include "kwin/process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "korvane/child_start.h"
#include "korvane/command_line.h"
#include "korvane/error.h"
#include "kwin/handle.h"
#include "kwin/text.h"
#include "kwin/wait.h"

namespace kwin {

namespace {

// How often (ms) a captured run paints and looks for the child's end while
// it reads without waiting.
constexpr ULONGLONG kLookInterval = 50;

// While the child prints fast, a sink is handed pieces that it takes in
// about 40 to 70 ms, so that the window keeps answering: a piece starts at
// about a thousand lines, doubles while the sink takes it quicker and halves
// while it takes longer.
constexpr std::size_t kFirstPiece = 64 * 1024;
constexpr std::size_t kLeastPiece = 4 * 1024;
constexpr std::size_t kMostPiece = 16 * 1024 * 1024;
constexpr ULONGLONG kQuickSink = 40;
constexpr ULONGLONG kSlowSink = 70;

korvane::RunOutcome NotStarted() {
  korvane::RunOutcome outcome;
  outcome.startError = SystemErrorText(GetLastError());
  return outcome;
}

korvane::RunOutcome Ended(HANDLE process) {
  korvane::RunOutcome outcome;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  outcome.started = true;
  outcome.exitCode = code;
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
struct Start {
  std::wstring program;
  std::wstring line;
  std::wstring folder;
  std::wstring environment;

  Start(const std::string& commandLine, const ChildSetup& setup)
      : program(Widen(korvane::ProgramFile(commandLine, Narrow(SystemFolder())))),
        line(Widen(commandLine)),
        folder(Widen(setup.folder.empty() ? OwnFolder() : setup.folder)),
        environment(ChildEnvironment(setup.pathTail)) {
    korvane::CheckCommandLineLength(commandLine);
  }

  BOOL Create(BOOL inherit, DWORD flags, STARTUPINFOW& startup, PROCESS_INFORMATION& info) {
    return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherit,
                          flags | CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(),
                          &startup, &info);
  }
};

// The two ends of a pipe for a child's output: ours is opened for
// overlapped reads, so that it can be waited for together with the child;
// the child's is inheritable.
struct OutputPipe {
  Handle read;
  Handle write;
};

bool CreateOutputPipe(OutputPipe& pipe, DWORD bufferSize) {
  static std::atomic<unsigned> serial{0};
  std::wstring name = L"\\\\.\\pipe\\korvane-output-" + std::to_wstring(GetCurrentProcessId()) +
                      L"-" + std::to_wstring(++serial);
  pipe.read.reset(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
      bufferSize, 0, nullptr));
  if (!pipe.read) return false;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  pipe.write.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(pipe.write);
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
  OVERLAPPED overlapped_{};
  bool pending_ = false;
};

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
  Start start(commandLine, setup);
  CapturedRun run;
  DWORD chunk = static_cast<DWORD>(std::clamp<std::size_t>(chunkSize, 1, MAXDWORD));
  OutputPipe pipe;
  if (!CreateOutputPipe(pipe, std::max<DWORD>(chunk, 65536))) {
    run.outcome = NotStarted();
    return run;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  PipeReader reader(pipe.read.get(), chunk, run.output);
  if (!input || !reader.Valid()) {
    run.outcome = NotStarted();
    return run;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = input.get();
  startup.hStdOutput = pipe.write.get();
  startup.hStdError = pipe.write.get();
  PROCESS_INFORMATION info{};
  if (!start.Create(TRUE, NORMAL_PRIORITY_CLASS, startup, info)) {
    run.outcome = NotStarted();
    return run;
  }
  Handle process(info.hProcess);
  CloseHandle(info.hThread);
  // Only the child holds the write end now, so the pipe ends with it.
  pipe.write.reset();
  input.reset();

  // Reads that find data finish at once and need no wait; while they do,
  // the windows are painted now and then, what was read goes to the sink,
  // and the child's end is looked for. The sink gets what was read once per
  // interval, or sooner when a piece is full, so that a child printing a
  // line at a time costs the sink no more than one printing a lot, and no
  // piece keeps the window from answering for long.
  std::size_t piece = kFirstPiece;
  auto handOver = [&] {
    if (!sink || run.output.empty()) return;
    ULONGLONG begin = GetTickCount64();
    sink(run.output);
    ULONGLONG took = GetTickCount64() - begin;
    if (took > kSlowSink) {
      piece = std::max(piece / 2, kLeastPiece);
    } else if (took < kQuickSink && run.output.size() >= piece) {
      piece = std::min(piece * 2, kMostPiece);
    }
    run.output.clear();
  };
  BusyCursor busy;
  const HANDLE handles[] = {process.get(), reader.Event()};
  ULONGLONG lookAt = GetTickCount64() + kLookInterval;
  for (;;) {
    PipeReader::Read read = reader.Next();
    if (read == PipeReader::Read::kDone) {
      bool full = sink && run.output.size() >= piece;
      if (!full && GetTickCount64() < lookAt) continue;
      handOver();
      PaintPending();
      if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
        reader.Drain();
        break;
      }
      lookAt = GetTickCount64() + kLookInterval;
      continue;
    }
    if (read == PipeReader::Read::kPending) {
      // What was read is handed over before the wait for more, at the
      // latest when the interval is over.
      DWORD handOverIn = sink && !run.output.empty() ? MillisecondsUntil(lookAt) : INFINITE;
      std::size_t woke = WaitKeepingPainted(handles, handOverIn);
      if (woke == std::size(handles)) {
        handOver();
        lookAt = GetTickCount64() + kLookInterval;
        woke = WaitKeepingPainted(handles);
      }
      if (woke == 0) {
        reader.Drain();
        break;
      }
      if (reader.TakePending()) continue;
    }
    // The pipe has ended; the child may still run.
    WaitKeepingPainted({handles, 1});
    break;
  }
  handOver();
  DiscardInput();
  run.outcome = Ended(process.get());
  return run;
}

korvane::RunOutcome RunAndWaitProcess(const std::string& commandLine, int showState,
                                      const ChildSetup& setup) {
  Start start(commandLine, setup);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showState);
  PROCESS_INFORMATION info{};
  if (!start.Create(FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, startup, info)) {
    return NotStarted();
  }
  Handle process(info.hProcess);
  CloseHandle(info.hThread);
  const HANDLE handles[] = {process.get()};
  WaitKeepingPainted(handles);
  return Ended(process.get());
}

}  // namespace kwin
