/*
 * Test support for the application tests. It offers file, line and command-line helpers, waits for
 * another process's windows and buttons, reads the clipboard, and suspends processes. AppFixture
 * builds a temporary application folder with a loader double. SetUp makes a unique root under the
 * temp path, copies zemblor_double.exe in as zemblor.exe, clears the double's environment
 * variables, and creates the form with an Ask hook that records each question. The Set* methods
 * write files under the root and point the double's variables at them. Runs parses zemblor.record
 * in the app folder, and TearDown destroys the form, then deletes the whole root.
 */
#include "AppFixture.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cwchar>

#include "korvane/catalogue.h"
#include "korvane_version.h"
#include "kwin/handle.h"
#include "kwin/text.h"
#include "system_text.h"

namespace korvane::testing {

// 32768 wide characters covers the longest extended-length path. The folder keeps its trailing
// backslash.
std::string TestProgramFolder() {
  wchar_t path[32768];
  DWORD n = GetModuleFileNameW(nullptr, path, 32768);
  std::string full = kwin::Narrow(std::wstring_view(path, n));
  return full.substr(0, full.find_last_of('\\') + 1);
}

// A file that cannot be opened gives an empty string, the same as an empty file. Sharing writes
// lets a file still held by another process be read. Reading stops when ReadFile fails or returns
// nothing.
std::string ReadBytes(const std::string& path) {
  HANDLE file = CreateFileW(kwin::Widen(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string bytes;
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file =
      CreateFileW(kwin::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // A failed fatal assertion here returns from WriteBytes only. The calling test goes on unless it
  // checks for fatal failures itself.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(kwin::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Lines are split at '\n' only, so a '\r' stays at the end of each line. "a\n\nb\n" gives "a", "",
// "b", with no empty last line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Args(const std::string& commandLine) {
  int count = 0;
  // Uses the Windows rules for quotes and backslashes, so the arguments come out as a started
  // program would see them. LocalFree releases the array.
  LPWSTR* argv = CommandLineToArgvW(kwin::Widen(commandLine).c_str(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(kwin::Narrow(argv[i]));
  LocalFree(argv);
  return args;
}

std::string AppFixture::InstallStandIns() {
  std::string built = TestProgramFolder() + APP_FROM_TEST + "\\";
  for (char& c : built) c = c == '/' ? '\\' : c;
  for (const char* folder : {"api", "jre", "jre\\bin", "class"}) {
    EXPECT_TRUE(CreateDirectoryW(kwin::Widen(app + folder).c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS)
        << folder;
  }
  for (const char* file : {"zemblor.exe", "api\\brox.exe", "api\\brox.jar", "api\\net_qor_api.jar",
                           "jre\\bin\\java.exe", "class\\Program.class", "class\\Program1.class",
                           "class\\Hex.class"}) {
    EXPECT_TRUE(
        CopyFileW(kwin::Widen(built + file).c_str(), kwin::Widen(app + file).c_str(), FALSE))
        << file;
  }
  return built;
}

// Polls every 50 ms, up to 400 times (about 20 s), for a visible top-level window of the process
// with that class. Returns null on timeout. Class names longer than 31 characters come back cut
// off and never match.
HWND WaitForWindowOf(DWORD process, const wchar_t* className) {
  struct Search {
    DWORD process;
    const wchar_t* className;
    HWND window;
  } search{process, className, nullptr};
  auto find = [](HWND window, LPARAM context) -> BOOL {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    // A main window is shown only once all its controls exist.
    if (owner != search->process || std::wstring(name) != search->className ||
        !IsWindowVisible(window))
      return TRUE;
    search->window = window;
    return FALSE;
  };
  for (int i = 0; i < 400 && !search.window; ++i) {
    Sleep(50);
    EnumWindows(find, reinterpret_cast<LPARAM>(&search));
  }
  return search.window;
}

// Tries up to 100 times, 100 ms apart (about 10 s), each child of each top-level window of the
// process for a caption exactly equal to text. It returns the button and its top-level window, or
// an empty WindowButton. Captions are compared only up to 31 characters.
WindowButton WaitForButtonOf(DWORD process, const wchar_t* text) {
  struct Search {
    DWORD process;
    const wchar_t* text;
    WindowButton found;
  } search{process, text, {}};
  for (int i = 0; i < 100 && !search.found.button; ++i) {
    EnumWindows(
        [](HWND window, LPARAM context) {
          auto* search = reinterpret_cast<Search*>(context);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner != search->process) return TRUE;
          EnumChildWindows(
              window,
              [](HWND child, LPARAM context) {
                auto* search = reinterpret_cast<Search*>(context);
                wchar_t text[32] = {};
                GetWindowTextW(child, text, 32);
                if (std::wcscmp(text, search->text) != 0) return TRUE;
                search->found.button = child;
                return FALSE;
              },
              context);
          // The process may have other top-level windows first.
          if (!search->found.button) return TRUE;
          search->found.window = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found.button) Sleep(100);
  }
  return search.found;
}

// Returns nullopt when the clipboard cannot be opened, and an empty string when it holds no
// Unicode text.
std::optional<std::wstring> ClipboardText() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::wstring text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

void SuspendProcess(DWORD process, bool stop) {
  // The snapshot lists the threads of every process, so they are filtered by owner. Threads that
  // cannot be opened are skipped. Suspensions add up, so each stop needs a matching resume.
  kwin::Handle threads(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(threads.get(), &entry); more;
       more = Thread32Next(threads.get(), &entry)) {
    if (entry.th32OwnerProcessID != process) continue;
    kwin::Handle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
    if (!thread) continue;
    if (stop)
      SuspendThread(thread.get());
    else
      ResumeThread(thread.get());
  }
}

std::wstring TabCaption(HWND tabs, int index) {
  wchar_t text[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 64;
  // Fills at most 63 characters. The text stays empty when the message fails, because the buffer
  // starts zeroed.
  SendMessageW(tabs, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
  return text;
}

// Writes lang=zh under [ui] in folder\ini\set.ini. folder must end with a backslash.
void SpeakChinese(const std::string& folder) {
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder + "ini").c_str(), nullptr) ||
              GetLastError() == ERROR_ALREADY_EXISTS)
      << folder;
  ASSERT_TRUE(WritePrivateProfileStringW(L"ui", L"lang", L"zh",
                                         kwin::Widen(folder + "ini\\set.ini").c_str()));
}

void AppFixture::SetUp() {
  // As at the program's start: the folder browser and the spreadsheet use COM.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id and tick count make the root unique, so parallel or repeated runs don't share
  // folders.
  root_ = kwin::Narrow(temp) + "korvane-test-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(GetTickCount64()) + "\\";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(root_).c_str(), nullptr));
  app = root_ + FolderName() + "\\";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app).c_str(), nullptr)) << app;
  ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "zemblor_double.exe").c_str(),
                        kwin::Widen(app + "zemblor.exe").c_str(), FALSE));
  // Clearing these keeps a previous test's settings in this process from reaching the double.
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_OUTPUT", nullptr);
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_EXIT", nullptr);
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_ERROR", nullptr);
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_PAUSE", nullptr);
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_LISTING", nullptr);
  form = std::make_unique<TForm1>(app);
  // Hooked before Create, so any question asked while the form starts up is recorded and answered
  // with answer.
  form->Ask = [this](const std::string& text, const std::string& caption, UINT flags) {
    asked.push_back({text, caption, flags});
    return answer;
  };
  form->Create();
}

std::string AppFixture::FolderName() const {
  const char* name = GetParam();
  // A null or empty parameter gives "app"; any other name is passed through systemtext::Local.
  return name && *name ? systemtext::Local(name) : "app";
}

void RemoveFolder(const std::string& folder) {
  std::wstring from =
      kwin::Widen(folder.ends_with('\\') ? folder.substr(0, folder.size() - 1) : folder);
  // SHFileOperationW reads a list of names that ends with an empty one. The trailing backslash is
  // dropped first. FOF_NO_UI suppresses prompts, and the result is not checked.
  from.push_back(L'\0');  // the list of names ends with an empty one
  SHFILEOPSTRUCTW remove{};
  remove.wFunc = FO_DELETE;
  remove.pFrom = from.c_str();
  remove.fFlags = FOF_NO_UI;
  SHFileOperationW(&remove);
}

void AppFixture::TearDown() {
  // The form goes before its folder is deleted. CoUninitialize pairs with the CoInitializeEx in
  // SetUp.
  form.reset();
  RemoveFolder(root_);
  CoUninitialize();
}

void AppFixture::SetOutput(const std::string& bytes) {
  // The Set* files live in the root, outside the app folder, and are deleted with it.
  std::string path = root_ + "output.bin";
  WriteBytes(path, bytes);
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_OUTPUT", kwin::Widen(path).c_str());
}

void AppFixture::SetError(const std::string& bytes, int pause) {
  std::string path = root_ + "error.bin";
  WriteBytes(path, bytes);
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_ERROR", kwin::Widen(path).c_str());
  // The pause goes to the double as decimal text.
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_PAUSE", std::to_wstring(pause).c_str());
}

void AppFixture::SetListing(const std::string& bytes, int exitCode) {
  std::string path = root_ + "listing.bin";
  WriteBytes(path, bytes);
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_LISTING", kwin::Widen(path).c_str());
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_LISTING_EXIT", std::to_wstring(exitCode).c_str());
}

void AppFixture::SetExitCode(int code) {
  SetEnvironmentVariableW(L"ZEMBLOR_DOUBLE_EXIT", std::to_wstring(code).c_str());
}

std::vector<AppFixture::Run> AppFixture::Runs() const {
  std::vector<Run> runs;
  for (const std::string& line : SplitLines(ReadBytes(app + "zemblor.record"))) {
    // Each line is "first | middle | code". Splitting at the first and last separators lets the
    // middle hold " | ", as in "load | a | b.cod | 0". std::stoi throws when the last field is not
    // a number, and a missing record gives no runs.
    size_t a = line.find(" | ");
    size_t b = line.rfind(" | ");
    runs.push_back(
        {line.substr(0, a), line.substr(a + 3, b - a - 3), std::stoi(line.substr(b + 3))});
  }
  return runs;
}

std::string AppFixture::MissingLoaderLine(Language language) const {
  // Fills the expected message with the loader's path, the app folder and the simulator archive
  // name built from KORVANE_VERSION.
  return FillPlaceholders(
      TextOf(TextId::LineLoaderToolNotFound, language),
      {app + "zemblor.exe", app, "korvane-" KORVANE_VERSION "-win64-simulated-handheld.zip"});
}

}  // namespace korvane::testing
