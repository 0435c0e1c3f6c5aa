/*
 * Helpers for the simulator tests that make files and folders: checking whether a path exists,
 * replacing a file's contents with given bytes, and deleting a folder tree depth first, ignoring
 * any delete that fails.
 */
#pragma once
// Files and folders the simulators' program tests make and clear away.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim_test {

inline bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Replaces the file with the bytes.
inline void WriteAll(const std::wstring& path, std::string_view bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // ASSERT in a void helper returns only from this helper, so the calling test keeps running
  // unless it checks for a fatal failure.
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(file);
}

// The bytes are viewed as chars without copying and written the same way, with no text conversion.
inline void WriteAll(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  WriteAll(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Removes the folder with everything in it.
inline void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  // Lists every entry of the folder; "." and ".." are skipped, since recursing into them would
  // climb back up or loop forever. Files are deleted, subfolders are emptied recursively, and the
  // folder itself is removed last, once it is empty.
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace sim_test
