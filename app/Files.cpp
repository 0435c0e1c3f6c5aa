#include "Files.h"

#include <windows.h>

#include "korvane/error.h"
#include "kwin/handle.h"
#include "kwin/text.h"

namespace korvane {

namespace {

std::string FullPath(const std::string& path) {
  std::wstring wide = kwin::Widen(path);
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
  return kwin::Narrow(full);
}

[[noreturn]] void FailOn(const char* what, const std::string& path, DWORD error) {
  throw Error(std::string(what) + " \"" + FullPath(path) + "\". " + kwin::SystemErrorText(error));
}

}  // namespace

std::string ReadFileOrThrow(const std::string& path) {
  kwin::Handle file(CreateFileW(kwin::Widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) FailOn("Cannot open file", path, GetLastError());
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    // Only a read of nothing is the end; a failed read is not (a pipe's
    // writer that has closed its end is).
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE) break;
      FailOn("Cannot read file", path, error);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

void WriteFileOrThrow(const std::string& path, const std::string& bytes) {
  kwin::Handle file(CreateFileW(kwin::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) FailOn("Cannot create file", path, GetLastError());
  if (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      FailOn("Cannot create file", path, GetLastError());
    if (written != bytes.size()) FailOn("Cannot create file", path, ERROR_DISK_FULL);
  }
  // A full disk may show only when the cached bytes go out.
  if (!FlushFileBuffers(file.get())) FailOn("Cannot create file", path, GetLastError());
}

void DeleteFileQuietly(const std::string& path) { DeleteFileW(kwin::Widen(path).c_str()); }

void RemoveOldOutput(const std::string& path) {
  if (DeleteFileW(kwin::Widen(path).c_str())) return;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
  throw Error("无法删除旧的输出文件“" + FullPath(path) + "”：" + kwin::SystemErrorText(error));
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(kwin::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CreateFolderIfMissing(const std::string& folder) {
  std::wstring wide = kwin::Widen(folder);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  if (!CreateDirectoryW(wide.c_str(), nullptr))
    throw Error("Cannot create " + folder + ". " + kwin::SystemErrorText(GetLastError()));
}

std::vector<std::string> FindNames(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(kwin::Widen(pattern).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // Nothing matches; a folder that cannot be read is no empty one.
    if (error == ERROR_FILE_NOT_FOUND) return names;
    throw Error("无法列出“" + FullPath(pattern) + "”：" + kwin::SystemErrorText(error));
  }
  do names.push_back(kwin::Narrow(entry.cFileName));
  while (FindNextFileW(search, &entry));
  DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES)
    throw Error("无法列出“" + FullPath(pattern) + "”：" + kwin::SystemErrorText(error));
  return names;
}

void ReplaceFileOrThrow(const std::string& source, const std::string& target) {
  if (!MoveFileExW(kwin::Widen(source).c_str(), kwin::Widen(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING))
    FailOn("Cannot create file", target, GetLastError());
}

}  // namespace korvane
