#pragma once
// Files in a program's place that the system cannot start, of each kind a
// user meets: no program at all, an empty file, a library, a program for
// another processor, and a program another program holds open without
// sharing. The tests of every way korvane and brox start a program go
// through them all.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "kwin/handle.h"
#include "kwin/text.h"

namespace unstartable {

inline constexpr std::size_t kMachine = offsetof(IMAGE_FILE_HEADER, Machine);
inline constexpr std::size_t kCharacteristics = offsetof(IMAGE_FILE_HEADER, Characteristics);

inline std::size_t FileHeaderAt(const std::string& image, std::size_t field) {
  LONG header = 0;
  std::memcpy(&header, image.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), sizeof header);
  return static_cast<std::size_t>(header) + offsetof(IMAGE_NT_HEADERS64, FileHeader) + field;
}

inline WORD FileHeaderField(const std::string& image, std::size_t field) {
  WORD value = 0;
  std::memcpy(&value, image.data() + FileHeaderAt(image, field), sizeof value);
  return value;
}

// The program file with one 16-bit field of its file header changed.
inline std::string WithFileHeaderField(std::string image, std::size_t field, WORD value) {
  std::memcpy(image.data() + FileHeaderAt(image, field), &value, sizeof value);
  return image;
}

struct Kind {
  const char* label;
  // The file's bytes, made from those of a program for this processor.
  std::string (*bytes)(const std::string& program);
  bool held;  // held open by another program, which shares nothing of it
};

inline const Kind kKinds[] = {
    {"a text file", [](const std::string&) { return std::string("start -u dir\r\n"); }, false},
    {"an empty file", [](const std::string&) { return std::string(); }, false},
    {"a library",
     [](const std::string& program) {
       WORD flags = static_cast<WORD>(FileHeaderField(program, kCharacteristics) | IMAGE_FILE_DLL);
       return WithFileHeaderField(program, kCharacteristics, flags);
     },
     false},
    {"a program for another processor",
     [](const std::string& program) {
       return WithFileHeaderField(program, kMachine, IMAGE_FILE_MACHINE_ARM64);
     },
     false},
    {"a program another program holds open without sharing",
     [](const std::string& program) { return program; }, true},
};

// Writes the kind at `path` from `program`, the bytes of a program for this
// processor; the handle holds the file for as long as it lives, when the
// kind is held.
inline kwin::Handle Make(const Kind& kind, const std::string& path, const std::string& program) {
  EXPECT_EQ(FileHeaderField(program, kMachine), IMAGE_FILE_MACHINE_AMD64) << "not a program";
  std::wstring wide = kwin::Widen(path);
  kwin::Handle file(
      CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  EXPECT_TRUE(file) << path << " " << GetLastError();
  std::string bytes = kind.bytes(program);
  DWORD written = 0;
  EXPECT_TRUE(
      WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  file.reset();
  if (!kind.held) return file;
  file.reset(CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(file) << path << " " << GetLastError();
  return file;
}

// Why the system cannot start the program, as the code of its last error;
// a program it can start is ended before it runs, and is a fault of the
// test.
inline DWORD StartError(const std::string& program) {
  std::wstring path = kwin::Widen(program);
  std::wstring line = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | DETACHED_PROCESS, nullptr, nullptr, &startup, &info))
    return GetLastError();
  TerminateProcess(info.hProcess, 1);
  WaitForSingleObject(info.hProcess, 5000);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  ADD_FAILURE() << program << " starts";
  return ERROR_SUCCESS;
}

// The system's reason for not starting the program, as korvane and brox
// give it: its path in place of the reason's insert. Checks that the path
// is there where the reason has a place for it, and that no insert is left.
inline std::string StartFailureReason(const std::string& program) {
  DWORD error = StartError(program);
  EXPECT_NE(error, ERROR_FILE_NOT_FOUND) << program;
  std::string reason = kwin::SystemErrorText(error, {program});
  if (kwin::SystemErrorText(error).find("%1") != std::string::npos) {
    EXPECT_NE(reason.find(program), std::string::npos) << reason;
  }
  EXPECT_EQ(reason.find('%'), std::string::npos) << reason;
  return reason;
}

}  // namespace unstartable
