// The output files the handlers load and keep: an earlier run's output is
// never shown as this run's, and the user's event log is replaced only by a
// whole new one.

#include <gtest/gtest.h>

#include <thread>

#include "AppFixture.h"
#include "FormAccess.h"
#include "Files.h"
#include "Unit2.h"
#include "korvane/error.h"
#include "kwin/handle.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

// Holds a file open so that it can be neither deleted nor replaced, as a
// virus scanner or an editor may do.
kwin::Handle Lock(const std::string& path) {
  return kwin::Handle(CreateFileW(kwin::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
}

class OutputFiles : public AppFixture {};
INSTANTIATE_TEST_SUITE_P(AppFolder, OutputFiles, ::testing::Values("korvane"));

// The command interpreter cannot replace an output file that is held open
// or read-only, so the handler would load the previous run's: each stops
// before its run with the platform's reason instead.
TEST_P(OutputFiles, AnOldOutputThatCannotBeRemovedStopsTheHandlerBeforeItsRun) {
  TForm1Access::SetJarFileName(*form, app + "game.jar");
  TForm1Access::SetCodFileName(*form, app + "app.cod");
  form->Edit8.SetText(app + "shots");
  struct Case {
    void (TForm1::*handler)();
    const char* output;
  };
  const Case cases[] = {
      {&TForm1::Button7Click, "dir.txt"},       {&TForm1::Button1Click, "bmp.txt"},
      {&TForm1::Button5Click, "devicelog.new"}, {&TForm1::Button15Click, "jarcod.txt"},
      {&TForm1::Button17Click, "java.txt"},     {&TForm1::Button18Click, "java1.txt"},
  };
  for (const Case& c : cases) {
    for (bool readOnly : {false, true}) {
      SCOPED_TRACE(std::string(c.output) + (readOnly ? " read-only" : " held open"));
      asked.clear();
      std::string output = app + c.output;
      WriteBytes(output, "the previous run's output\r\n");
      if (readOnly) {
        ASSERT_TRUE(SetFileAttributesW(kwin::Widen(output).c_str(), FILE_ATTRIBUTE_READONLY));
        form->Dispatch(c.handler);
        SetFileAttributesW(kwin::Widen(output).c_str(), FILE_ATTRIBUTE_NORMAL);
      } else {
        kwin::Handle held = Lock(output);
        ASSERT_TRUE(held);
        form->Dispatch(c.handler);
      }
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].text.rfind("无法删除旧的输出文件“" + output + "”：", 0), 0u)
          << asked[0].text;
      EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
      for (const std::string& line : form->RichEdit1.Lines())
        EXPECT_EQ(line.find("previous run"), std::string::npos) << line;
      EXPECT_FALSE(Exists(app + "java.bat"));
      EXPECT_FALSE(Exists(app + "java1.bat"));
      DeleteFileQuietly(output);
    }
  }
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(Form2, nullptr);
}

// The new log replaces the user's only when the tool succeeded and all it
// printed is on the disk; otherwise the old one stays byte for byte and no
// devicelog.new is left behind.
TEST_P(OutputFiles, TheEventLogIsReplacedOnlyByAWholeNewOne) {
  const std::string log = app + "devicelog.txt";
  const std::string kept = "the user's log\r\n\x8D\x9E\r\n";
  WriteBytes(log, kept);
  SetOutput("new log\r\n");
  {
    // The old log cannot be replaced.
    kwin::Handle held = Lock(log);
    ASSERT_TRUE(held);
    form->Dispatch(&TForm1::Button5Click);
  }
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text.rfind("Cannot create file \"" + log + "\". ", 0), 0u) << asked[0].text;
  EXPECT_EQ(ReadBytes(log), kept);
  EXPECT_FALSE(Exists(app + "devicelog.new"));
  EXPECT_EQ(Runs().size(), 1u);

  // Printed in pieces larger than the pipe's reads, the whole log arrives.
  std::string large;
  for (int i = 0; large.size() < 100000; ++i) large += "event " + std::to_string(i) + "\r\n";
  SetOutput(large);
  asked.clear();
  form->Dispatch(&TForm1::Button5Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_EQ(ReadBytes(log), large);
  EXPECT_FALSE(Exists(app + "devicelog.new"));
}

// A full disk: the tool printed its log, but it does not fit beside the old
// one. KORVANE_FULL_DISK names a folder on a small tmpfs (full_disk_test.sh),
// which the test fills.
TEST_P(OutputFiles, TheEventLogIsKeptOnAFullDisk) {
  wchar_t disk[MAX_PATH] = L"";
  if (!GetEnvironmentVariableW(L"KORVANE_FULL_DISK", disk, MAX_PATH) ||
      GetFileAttributesW(disk) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "full_disk_test.sh runs it on a small tmpfs";
  std::string small =
      kwin::Narrow(disk) + "\\korvane-full-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(small).c_str(), nullptr)) << small;
  small += "\\";
  auto full = std::make_unique<TForm1>(small);
  full->Ask = [this](const std::string& text, const std::string& caption, UINT flags) {
    asked.push_back({text, caption, flags});
    return IDOK;
  };
  full->Create();
  ASSERT_TRUE(CopyFileW(kwin::Widen(app + "zemblor.exe").c_str(),
                        kwin::Widen(small + "zemblor.exe").c_str(), FALSE));
  const std::string log = small + "devicelog.txt";
  const std::string kept(3000, 'k');
  WriteBytes(log, kept);
  // Fill the drive but for a few kilobytes.
  std::string filler = small + "filler";
  {
    kwin::Handle file(CreateFileW(kwin::Widen(filler).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
    std::string block(4096, 'f');
    DWORD written = 0;
    while (
        WriteFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
        written == block.size()) {
    }
  }
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(kwin::Widen(small).c_str(), &free, nullptr, nullptr));
  SetOutput(std::string(static_cast<size_t>(free.QuadPart) + 65536, 'n'));
  full->Dispatch(&TForm1::Button5Click);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text.rfind("Cannot create file \"" + small + "devicelog.new\". ", 0), 0u)
      << asked[0].text;
  EXPECT_EQ(ReadBytes(log), kept);
  EXPECT_FALSE(Exists(small + "devicelog.new"));
  full.reset();
  for (const char* name : {"filler", "devicelog.txt", "zemblor.exe", "zemblor.record"})
    DeleteFileQuietly(small + name);
  EXPECT_TRUE(RemoveDirectoryW(kwin::Widen(small).c_str()));
}

// A read that fails is an error, never the end of the file: here a pipe
// whose writer disconnects it after a few bytes, as a network share or a
// failing disk may break off. A folder that cannot be listed is no folder
// without COD files.
TEST_P(OutputFiles, FailedReadsAndListingsAreErrorsNotEnds) {
  const std::string pipe = "\\\\.\\pipe\\korvane-read-" + std::to_string(GetCurrentProcessId());
  kwin::Handle server(CreateNamedPipeW(kwin::Widen(pipe).c_str(), PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(server);
  std::thread writer([&] {
    if (!ConnectNamedPipe(server.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
    DWORD written = 0;
    WriteFile(server.get(), "partial", 7, &written, nullptr);
    DisconnectNamedPipe(server.get());
  });
  try {
    std::string bytes = ReadFileOrThrow(pipe);
    ADD_FAILURE() << "read as a whole file: " << bytes;
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot read file \"" + pipe + "\". ", 0), 0u)
        << e.what();
  }
  writer.join();

  // A file chosen as the install folder, and a folder gone since it was
  // chosen: the error box, not an empty listing.
  WriteBytes(app + "not a folder", "x");
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "ini").c_str(), nullptr));
  for (const std::string& folder : {app + "not a folder", app + "gone"}) {
    SCOPED_TRACE(folder);
    asked.clear();
    form->FolderBrowser = [&](const std::string&, const std::string&) { return folder; };
    form->Dispatch(&TForm1::Button8Click);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind("无法列出“" + folder + "\\*.cod”：", 0), 0u) << asked[0].text;
  }
  // An empty folder is one without COD files.
  asked.clear();
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "empty").c_str(), nullptr));
  form->FolderBrowser = [&](const std::string&, const std::string&) { return app + "empty"; };
  form->Dispatch(&TForm1::Button8Click);
  EXPECT_TRUE(asked.empty()) << asked[0].text;
}

}  // namespace
}  // namespace korvane::testing
