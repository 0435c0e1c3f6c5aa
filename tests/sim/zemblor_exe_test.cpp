// zemblor.exe run as korvane and Explorer run it: its own state folder per
// test, folders with blanks and names in the system's letters, output in the
// console's code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codfile.h"
#include "file_support.h"
#include "system_text.h"

namespace {

using sim_test::Exists;
using sim_test::RemoveTree;
using sim_test::WriteAll;

// Finish waits this long for each process (60000 ms, one minute); after that it ends the process
// with exit code 99 and the test fails.
constexpr DWORD kTimeoutMs = 60000;

// Sizes the wide buffer at one UTF-16 unit per input byte, which is always enough, since no UTF-8
// byte yields more than one unit; if the conversion fails, n is 0 and the result is empty.
std::wstring Widen(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                              static_cast<int>(wide.size()));
  wide.resize(n);
  return wide;
}

// Re-encodes through UTF-16; the output buffer allows four bytes per wide unit, so a CJK character
// (one unit, three UTF-8 bytes) fits. Finish and the listing test use it to turn console-code-page
// output into UTF-8, so expectations can be written as UTF-8 literals.
std::string Convert(UINT from, UINT to, const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  int n = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                              static_cast<int>(wide.size()));
  std::string out(n * 4, '\0');
  int m = WideCharToMultiByte(to, 0, wide.data(), n, out.data(), static_cast<int>(out.size()),
                              nullptr, nullptr);
  out.resize(m);
  return out;
}

// Returns the raw bytes, or the marker "<missing>" when the file cannot be opened, so a missing
// file shows up in a failed comparison as that marker rather than as empty text. FILE_SHARE_WRITE
// lets it open a file that another handle still holds for writing.
std::string ReadAll(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(GetFileSize(file, nullptr), '\0');
  DWORD n = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(file);
  return bytes;
}

// The payload length is 300 plus the name's length, filled with the name's first byte, so
// "a_module" gets 308 bytes of 'a' and different names encode differently. The name must not be
// empty. An encoding failure is recorded, but the bytes are still returned.
std::vector<std::uint8_t> ModuleFile(const std::string& name) {
  cod::Module m;
  m.name = name;
  m.version = "1.0";
  m.vendor = "Test Vendor";
  m.kind = cod::Kind::kApplication;
  m.payload.assign(300 + name.size(), static_cast<std::uint8_t>(name[0]));
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(cod::Encode(m, &bytes, &error)) << error;
  return bytes;
}

// Splits on CR LF. A trailing CR LF adds no empty line: "a\r\nb\r\n" gives {"a", "b"}. A last line
// without CR LF fails the expectation but is still kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct Result {
  DWORD exit_code = 0;
  std::string output;  // UTF-8, converted from the OEM code page
};

class ZemblorExe : public testing::Test {
 protected:
  // Finds zemblor by joining the test binary's folder with the relative name from
  // ZEMBLOR_EXE_FROM_TEST, whose forward slashes become backslashes.
  void SetUp() override {
    wchar_t buffer[MAX_PATH];
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring exe = buffer;
    exe_ = exe.substr(0, exe.find_last_of(L'\\') + 1) + Widen(ZEMBLOR_EXE_FROM_TEST);
    std::replace(exe_.begin(), exe_.end(), L'/', L'\\');
    ASSERT_TRUE(Exists(exe_)) << ZEMBLOR_EXE_FROM_TEST;

    // The process id plus this counter give each test its own root, even when several test
    // processes run at once.
    static int serial = 0;
    GetTempPathW(MAX_PATH, buffer);
    root_ = std::wstring(buffer) + L"zemblor 测试 " + std::to_wstring(GetCurrentProcessId()) +
            L"-" + std::to_wstring(++serial);
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    // SetUp does not create state_. The disconnected and usage tests check that zemblor leaves it
    // uncreated.
    state_ = root_ + L"\\状态 state";
    // Children inherit these variables because Start passes a null environment. Clearing
    // DISCONNECTED undoes any value an earlier test left in this process.
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", state_.c_str());
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_DISCONNECTED", nullptr);
  }

  // Deleting the root also removes the state folder and every captured output file.
  void TearDown() override { RemoveTree(root_); }

  std::wstring Folder(const std::wstring& name) {
    std::wstring path = root_ + L"\\" + name;
    // A failure is ignored, so an existing folder is simply reused.
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
  }

  // Starts a command line; its output goes to a file of its own.
  struct Started {
    // Start fills these handles and Finish closes them, so each Start needs a matching Finish.
    PROCESS_INFORMATION process{};
    std::wstring output;
  };

  // Launches without waiting. Stdout and stderr share one inheritable file, and a per-call serial
  // gives every concurrent process its own file.
  Started Start(const std::wstring& command_line, const std::wstring& folder) {
    static int serial = 0;
    Started s;
    s.output = root_ + L"\\out-" + std::to_wstring(++serial) + L".txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(s.output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = out;
    // CreateProcessW may write into the command-line buffer, so it gets a modifiable copy.
    std::wstring line = command_line;
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               folder.empty() ? nullptr : folder.c_str(), &si, &s.process))
        << GetLastError();
    // The child holds its own inherited copy of the handle, so the parent's can be closed at once.
    CloseHandle(out);
    return s;
  }

  // Waits, ends a hung process with code 99, then reads the captured file and converts it from the
  // OEM code page to UTF-8.
  Result Finish(const Started& s) {
    Result r;
    if (WaitForSingleObject(s.process.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
      TerminateProcess(s.process.hProcess, 99);
      ADD_FAILURE() << "zemblor did not end in time";
    }
    GetExitCodeProcess(s.process.hProcess, &r.exit_code);
    CloseHandle(s.process.hProcess);
    CloseHandle(s.process.hThread);
    r.output = Convert(CP_OEMCP, CP_UTF8, ReadAll(s.output));
    return r;
  }

  // zemblor with the arguments, as korvane writes them: the program's path
  // unquoted, then a blank and the arguments.
  Result Run(const std::wstring& args, const std::wstring& folder = L"") {
    // Start and Finish back to back, so Run is synchronous.
    return Finish(Start(exe_ + L" " + args, folder));
  }

  std::wstring exe_;
  std::wstring root_;
  std::wstring state_;
};

TEST_F(ZemblorExe, ListsModulesThroughCmdInTheLayoutKorvaneParses) {
  // Names in the system's letters.
  const std::string module = systemtext::Local("天气_app");
  const std::wstring file = Widen(systemtext::Local("天气 模块.cod"));
  std::wstring in = Folder(Widen(systemtext::Local("安装 目录")));
  WriteAll(in + L"\\" + file, ModuleFile(module));
  // As the Explorer verb loads a file: the path in double quotes.
  Result load = Run(L"-u load \"" + in + L"\\" + file + L"\"");
  EXPECT_EQ(load.exit_code, 0u) << load.output;
  EXPECT_NE(load.output.find("Loaded module " + module + " 1.0"), std::string::npos) << load.output;

  std::wstring listing = root_ + L"\\dir.txt";
  // Here cmd.exe does the redirection into the quoted listing path, so the listing is read from
  // that file and not from Start's capture.
  Result cmd = Finish(Start(L"cmd.exe /c " + exe_ + L" -u dir >\"" + listing + L"\"", L""));
  EXPECT_EQ(cmd.exit_code, 0u);
  // The listing file is read in the console's code page, as korvane reads
  // everything the loader writes.
  std::vector<std::string> lines = Lines(Convert(CP_OEMCP, CP_UTF8, ReadAll(listing)));
  // 31 module lines plus two header and two footer lines. The loop covers indices 2 to size-3, so
  // 35 lines give indices 2..32, which is 31 names.
  ASSERT_EQ(lines.size(), 31u + 4);
  std::vector<std::string> names;
  for (size_t i = 2; i + 2 < lines.size(); ++i)
    names.push_back(lines[i].substr(0, lines[i].find(' ')));
  EXPECT_NE(std::find(names.begin(), names.end(), module), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "net_qor_api"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "dynamic_loader"), names.end());
  const std::string& totals = lines.back();
  EXPECT_EQ(totals.substr(0, totals.find(' ') + 1), "31 ");
  // The free-byte count starts two characters after the first ';' (the semicolon and a blank) and
  // runs to the next blank. stoll throws if it is not a number.
  size_t capacity = totals.find(';') + 2;
  std::string free_bytes = totals.substr(capacity, totals.find(' ', capacity) - capacity);
  EXPECT_GT(std::stoll(free_bytes), 0) << totals;

  Result info = Run(L"-u info -d " + Widen(module) + L".cod");
  EXPECT_EQ(info.exit_code, 0u);
  EXPECT_NE(info.output.find("Module:     " + module + "\r\n"), std::string::npos) << info.output;
}

TEST_F(ZemblorExe, SavedModulesLoadBackByteForByteFromFoldersWithBlanks) {
  std::wstring first = Folder(L"保存 一");
  Result save = Run(L"-u save pocketmaps.cod chess_lite.cod", first);
  EXPECT_EQ(save.exit_code, 0u) << save.output;
  std::string pocketmaps = ReadAll(first + L"\\pocketmaps.cod");
  std::string chess = ReadAll(first + L"\\chess_lite.cod");
  ASSERT_EQ(pocketmaps.substr(0, 4), "ZCOD");
  ASSERT_EQ(chess.substr(0, 4), "ZCOD");

  // With -f the erase goes ahead; the following info exiting 1 shows pocketmaps is gone.
  EXPECT_EQ(Run(L"-usb erase -f pocketmaps.cod chess_lite.cod").exit_code, 0u);
  EXPECT_EQ(Run(L"-u info -d pocketmaps.cod").exit_code, 1u);
  // As the install script writes it: the paths unquoted, blanks and all.
  Result load = Run(L"-u load " + first + L"\\pocketmaps.cod " + first + L"\\chess_lite.cod");
  EXPECT_EQ(load.exit_code, 0u) << load.output;

  std::wstring second = Folder(L"保存 二");
  EXPECT_EQ(Run(L"-u save pocketmaps.cod chess_lite.cod", second).exit_code, 0u);
  EXPECT_EQ(ReadAll(second + L"\\pocketmaps.cod"), pocketmaps);
  EXPECT_EQ(ReadAll(second + L"\\chess_lite.cod"), chess);
}

TEST_F(ZemblorExe, EraseWithoutForceKeepsSystemModulesAndReportsUnknownNames) {
  // The doubled blank after erase is part of what is run. The exit code is 1, yet tally_notes is
  // still erased while the system module stays.
  Result erase = Run(L"-usb erase  net_qor_api.cod nosuch.cod tally_notes.cod");
  EXPECT_EQ(erase.exit_code, 1u);
  EXPECT_NE(erase.output.find("net_qor_api is a system module"), std::string::npos);
  EXPECT_NE(erase.output.find("nosuch: no such module"), std::string::npos);
  EXPECT_EQ(Run(L"-u info -d net_qor_api.cod").exit_code, 0u);
  EXPECT_EQ(Run(L"-u info -d tally_notes.cod").exit_code, 1u);
}

TEST_F(ZemblorExe, WipeVariantsRemoveApplicationsFilesOrBoth) {
  // Cuts the "File system:" line up to its CR LF. If the line is absent, find gives npos and
  // substr throws out_of_range.
  auto files_line = [this] {
    std::string info = Run(L"-u deviceinfo").output;
    size_t at = info.find("File system:");
    return info.substr(at, info.find("\r\n", at) - at);
  };
  // -f empties only the file system, -a removes applications but keeps system modules such as
  // net_qor_os, and a plain wipe leaves 20 modules.
  EXPECT_EQ(Run(L"-u wipe -f").exit_code, 0u);
  EXPECT_EQ(files_line(), "File system:       0 files, 0 bytes");
  EXPECT_EQ(Run(L"-u info -d chess_lite.cod").exit_code, 0u);
  EXPECT_EQ(Run(L"-u wipe -a").exit_code, 0u);
  EXPECT_EQ(Run(L"-u info -d chess_lite.cod").exit_code, 1u);
  EXPECT_EQ(Run(L"-u info -d net_qor_os.cod").exit_code, 0u);
  EXPECT_EQ(Run(L"-u wipe").exit_code, 0u);
  EXPECT_NE(Run(L"-u dir").output.find("\r\n20 modules, "), std::string::npos);
}

TEST_F(ZemblorExe, DisconnectedHandheldFailsEveryCommand) {
  // Set to "1", every command exits 3 without creating the state folder. "0" counts as connected,
  // and a "disconnected" file inside the state folder disconnects again.
  SetEnvironmentVariableW(L"ZEMBLOR_SIM_DISCONNECTED", L"1");
  for (const wchar_t* args : {L"-u dir", L"-u load x.cod", L"-usb settime", L"-u wipe"}) {
    Result r = Run(args);
    EXPECT_EQ(r.exit_code, 3u) << args;
    EXPECT_NE(r.output.find("No handheld connected"), std::string::npos) << r.output;
  }
  EXPECT_FALSE(Exists(state_));

  SetEnvironmentVariableW(L"ZEMBLOR_SIM_DISCONNECTED", L"0");
  EXPECT_EQ(Run(L"-u dir").exit_code, 0u);
  WriteAll(state_ + L"\\disconnected", "");
  EXPECT_EQ(Run(L"-u deviceinfo").exit_code, 3u);
  DeleteFileW((state_ + L"\\disconnected").c_str());
  EXPECT_EQ(Run(L"-u deviceinfo").exit_code, 0u);
}

TEST_F(ZemblorExe, ScreenshotIsA24BitBitmapOrAClearFailure) {
  std::wstring shots = Folder(L"截图 shots");
  std::wstring picture = shots + L"\\20240301120000.bmp";
  Result r = Run(L"-u screenshot " + picture);
  EXPECT_EQ(r.exit_code, 0u) << r.output;
  // LR_CREATEDIBSECTION makes the handle a DIB section, so GetObjectW can fill the whole
  // DIBSECTION and report the stored bit depth.
  HANDLE image = LoadImageW(nullptr, picture.c_str(), IMAGE_BITMAP, 0, 0,
                            LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  ASSERT_NE(image, nullptr);
  DIBSECTION dib{};
  ASSERT_EQ(GetObjectW(image, sizeof dib, &dib), static_cast<int>(sizeof dib));
  EXPECT_EQ(dib.dsBm.bmWidth, 320);
  EXPECT_EQ(dib.dsBm.bmHeight, 240);
  EXPECT_EQ(dib.dsBm.bmBitsPixel, 24);
  DeleteObject(image);

  // The parent folder is never created, so the screenshot must fail without leaving a file behind.
  std::wstring missing = root_ + L"\\没有\\x.bmp";
  Result failed = Run(L"-u screenshot " + missing);
  EXPECT_EQ(failed.exit_code, 1u);
  EXPECT_NE(failed.output.find("does not exist"), std::string::npos) << failed.output;
  EXPECT_FALSE(Exists(missing));
}

TEST_F(ZemblorExe, CommandsRunAtTheSameTimeLoseNothing) {
  // Makes the state exist before the concurrent commands start.
  ASSERT_EQ(Run(L"-u dir").exit_code, 0u);  // seeds the state
  std::wstring in = Folder(L"并发 in");
  std::vector<Started> started;
  std::vector<std::string> loaded;
  // Eight loads, four erases on even i (i/2 picks 0..3) and eight listings, twenty processes in
  // all, run before any is waited on.
  for (int i = 0; i < 8; ++i) {
    loaded.push_back(std::string(1, static_cast<char>('a' + i)) + "_module");
    std::wstring file = in + L"\\" + Widen(loaded.back()) + L".cod";
    WriteAll(file, ModuleFile(loaded.back()));
    started.push_back(Start(exe_ + L" -u load \"" + file + L"\"", L""));
    if (i % 2 == 0) {
      const wchar_t* erased[] = {L"tally_notes", L"chess_lite", L"stock_ticker", L"im_chat"};
      started.push_back(Start(exe_ + L" -usb erase " + erased[i / 2] + L".cod", L""));
    }
    started.push_back(Start(exe_ + L" -u dir", L""));
  }
  for (const Started& s : started) {
    Result r = Finish(s);
    EXPECT_EQ(r.exit_code, 0u) << r.output;
  }
  Result dir = Run(L"-u dir");
  // Eight loads minus four erases must all be kept; any lost update changes this count.
  EXPECT_NE(dir.output.find("\r\n34 modules, "), std::string::npos) << dir.output;
  for (const std::string& name : loaded) {
    EXPECT_NE(dir.output.find("\r\n" + name + " "), std::string::npos) << name;
  }
  // The trailing blank in "im_chat " matches only that exact name at the start of a line; the
  // other names are matched as prefixes.
  for (const char* name : {"tally_notes", "chess_lite", "stock_ticker", "im_chat "}) {
    EXPECT_EQ(dir.output.find(std::string("\r\n") + name), std::string::npos) << name;
  }
}

TEST_F(ZemblorExe, DamagedStateIsReportedAndLeftAlone) {
  CreateDirectoryW(state_.c_str(), nullptr);
  // Unreadable state must make the command exit 1 and report damage, and the file must stay
  // byte-for-byte as written.
  WriteAll(state_ + L"\\state.dat", "junk");
  Result r = Run(L"-usb radio off");
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_NE(r.output.find("damaged"), std::string::npos) << r.output;
  EXPECT_EQ(ReadAll(state_ + L"\\state.dat"), "junk");
}

TEST_F(ZemblorExe, UnknownCommandLinesPrintUsageAndFail) {
  // The empty string runs the bare program path followed by a blank. Each of these exits 2 and
  // prints usage; -h exits 0, and none of them creates the state folder.
  for (const wchar_t* args : {L"", L"-u format", L"-u wipe -a -f", L"load x.cod"}) {
    Result r = Run(args);
    EXPECT_EQ(r.exit_code, 2u) << args;
    EXPECT_NE(r.output.find("usage: zemblor"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("SIMULATED handheld"), std::string::npos);
  }
  EXPECT_EQ(Run(L"-h").exit_code, 0u);
  EXPECT_FALSE(Exists(state_));
}

}  // namespace
