/*
 * Win32 file helpers that report failures as an Error naming the full path and the system's
 * reason. They read whole files, stamp a file by volume, index, size and write time, and hash with
 * SHA-256 through BCrypt. They also write, replace and delete files, claim temporary files, list
 * names and find short paths. StampOf and ReadFileVersion both build stamps through StampFrom, so
 * a stamp taken before a run compares field by field with one taken after it. ReadFileVersion
 * takes its stamp and its bytes through one handle that shuts out writers, so both describe the
 * same content.
 */
#include "Files.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>

#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "kwin/handle.h"
#include "kwin/text.h"

namespace korvane {

namespace {

// The first call returns the size needed including the zero, and the second returns the length
// without it. When the first call fails, the path is given back as it was passed, so messages
// still name something.
std::string FullPath(const std::string& path) {
  std::wstring wide = kwin::Widen(path);
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
  return kwin::Narrow(full);
}

// `what` names the file in its first placeholder and the reason in its second.
[[noreturn]] void FailOn(TextId what, const std::string& path, DWORD error) {
  throw Error(Say(what, FullPath(path), kwin::SystemErrorText(error)));
}

// The high half is shifted above the low half: high 1 and low 2 give 4294967298.
std::uint64_t Wide(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

FileStamp StampFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, Wide(info.nFileIndexHigh, info.nFileIndexLow),
          Wide(info.nFileSizeHigh, info.nFileSizeLow),
          Wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
}

kwin::Handle OpenForReading(const std::string& path, DWORD share) {
  kwin::Handle file(CreateFileW(kwin::Widen(path).c_str(), GENERIC_READ, share, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) FailOn(TextId::ErrorCannotOpenFile, path, GetLastError());
  return file;
}

// Reads in 64 KiB pieces until a read returns nothing, so a file or pipe of any length comes back
// whole.
std::string ReadAll(HANDLE file, const std::string& path) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    // Only a read of nothing is the end; a failed read is not (a pipe's
    // writer that has closed its end is).
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE) break;
      FailOn(TextId::ErrorCannotReadFile, path, error);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  return bytes;
}

// Closes a handle of the platform's hashing when it goes.
struct HashHandles {
  // Copying is deleted so that each handle is closed by one destructor only.
  HashHandles() = default;
  HashHandles(const HashHandles&) = delete;
  HashHandles& operator=(const HashHandles&) = delete;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~HashHandles() {
    // The hash is destroyed before its algorithm provider is closed, since the hash object belongs
    // to that provider.
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

[[noreturn]] void FailToHash(NTSTATUS status) {
  char code[16];
  // Formats the status as eight hex digits: 0x1A becomes "0x0000001A".
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  throw Error(Say(TextId::ErrorCannotHash, code));
}

}  // namespace

std::string ReadFileOrThrow(const std::string& path) {
  // Wide sharing lets the read succeed while another process still holds the file open for writing
  // or deleting.
  kwin::Handle file = OpenForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  return ReadAll(file.get(), path);
}

std::optional<FileStamp> StampOf(const std::string& path, DWORD* error) {
  std::wstring wide = kwin::Widen(path);
  // FILE_READ_ATTRIBUTES needs no right to read the content, and FILE_FLAG_BACKUP_SEMANTICS lets a
  // folder be opened too, so folders get stamps as well.
  kwin::Handle file(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !GetFileInformationByHandle(file.get(), &info)) {
    // The error is reported only when the caller passed a place for it, and is left untouched on
    // success.
    if (error) *error = GetLastError();
    return std::nullopt;
  }
  return StampFrom(info);
}

FileVersion ReadFileVersion(const std::string& path) {
  // Sharing for reading only makes the open fail while another process holds the file for writing,
  // and no writer can open it during the read.
  kwin::Handle file = OpenForReading(path, FILE_SHARE_READ);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info))
    FailOn(TextId::ErrorCannotReadFile, path, GetLastError());
  return {StampFrom(info), ReadAll(file.get(), path)};
}

std::string Sha256(std::string_view bytes) {
  HashHandles handles;
  NTSTATUS status =
      BCryptOpenAlgorithmProvider(&handles.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  // Each BCrypt step runs only while status is still zero, so the first failure's status reaches
  // FailToHash unchanged.
  if (status == 0)
    status = BCryptCreateHash(handles.algorithm, &handles.hash, nullptr, 0, nullptr, 0, 0);
  // Fed in pieces a ULONG can count.
  for (std::string_view rest = bytes; status == 0 && !rest.empty();) {
    // Pieces are 1 GiB at most: 2.5 GiB goes in as 1, 1 and 0.5 GiB.
    std::string_view piece = rest.substr(0, 1u << 30);
    status = BCryptHashData(handles.hash, reinterpret_cast<PUCHAR>(const_cast<char*>(piece.data())),
                            static_cast<ULONG>(piece.size()), 0);
    rest.remove_prefix(piece.size());
  }
  // The digest is the 32 raw bytes of SHA-256, not hex text.
  std::string digest(32, '\0');
  if (status == 0)
    status = BCryptFinishHash(handles.hash, reinterpret_cast<PUCHAR>(digest.data()),
                              static_cast<ULONG>(digest.size()), 0);
  if (status != 0) FailToHash(status);
  return digest;
}

std::string WriteTemporaryFile(const std::string& bytes, const std::string& extension) {
  wchar_t folder[MAX_PATH + 1];
  // GetTempPathW returns zero on failure, or a length above the buffer when the buffer is too
  // small.
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH)
    throw Error(Say(TextId::ErrorNoTemporaryFolder, kwin::SystemErrorText(GetLastError())));
  // A name no file has, claimed by creating the file.
  std::string base = kwin::Narrow({folder, length}) + "korvane-" +
                     std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
  for (int n = 0;; ++n) {
    // The first try has no suffix and later ones add "~n": base plus "~2" plus ".txt". After try
    // 100 an existing name fails like any other error.
    std::string path = base + (n == 0 ? "" : "~" + std::to_string(n)) + extension;
    kwin::NewFile made = kwin::CreateNewFile(kwin::Widen(path), FILE_ATTRIBUTE_TEMPORARY);
    if (!made.file) {
      if (made.error == ERROR_FILE_EXISTS && n < 100) continue;
      FailOn(TextId::ErrorCannotCreateFile, path, made.error);
    }
    // The handle is closed before WriteFileOrThrow reopens the file, because that open shares
    // nothing and would fail while this handle is held.
    made.file.reset();
    try {
      WriteFileOrThrow(path, bytes);
    } catch (...) {
      DeleteFileQuietly(path);
      throw;
    }
    return path;
  }
}

void WriteFileOrThrow(const std::string& path, const std::string& bytes) {
  // CREATE_ALWAYS truncates an existing file. Sharing nothing keeps other openers out while the
  // bytes go in.
  kwin::Handle file(CreateFileW(kwin::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) FailOn(TextId::ErrorCannotCreateFile, path, GetLastError());
  // Empty bytes leave an empty file, with no write call at all.
  if (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      FailOn(TextId::ErrorCannotCreateFile, path, GetLastError());
    if (written != bytes.size()) FailOn(TextId::ErrorCannotCreateFile, path, ERROR_DISK_FULL);
  }
  // A full disk may show only when the cached bytes go out.
  if (!FlushFileBuffers(file.get())) FailOn(TextId::ErrorCannotCreateFile, path, GetLastError());
}

void DeleteFileQuietly(const std::string& path) { DeleteFileW(kwin::Widen(path).c_str()); }

void RemoveOldOutput(const std::string& path) {
  // A file or folder that is missing counts as removed. Any other failure throws, so an output
  // left from an earlier run is never taken for a new one.
  if (DeleteFileW(kwin::Widen(path).c_str())) return;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
  throw Error(Say(TextId::ErrorCannotDeleteOutput, FullPath(path), kwin::SystemErrorText(error)));
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(kwin::Widen(path).c_str());
  // Folders do not count as files.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CreateFolderIfMissing(const std::string& folder) {
  std::wstring wide = kwin::Widen(folder);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  // CreateDirectoryW makes only the last level, so a missing parent folder fails and is thrown.
  if (!CreateDirectoryW(wide.c_str(), nullptr))
    throw Error(
        Say(TextId::ErrorCannotCreateFolder, folder, kwin::SystemErrorText(GetLastError())));
}

std::vector<std::string> FindNames(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  std::wstring wide = kwin::Widen(pattern);
  kwin::FindHandle search(FindFirstFileW(wide.c_str(), &entry));
  if (!search) {
    DWORD error = GetLastError();
    // Nothing matches; a folder that cannot be read is no empty one.
    if (error == ERROR_FILE_NOT_FOUND) return names;
    throw Error(Say(TextId::ErrorCannotList, FullPath(pattern), kwin::SystemErrorText(error)));
  }
  DWORD error = ERROR_SUCCESS;
  do {
    // Names are returned as the search finds them, so a pattern such as folder\* also yields "."
    // and "..".
    names.push_back(kwin::Narrow(entry.cFileName));
    if (!FindNextFileW(search.get(), &entry)) error = GetLastError();
  } while (error == ERROR_SUCCESS);
  // Only ERROR_NO_MORE_FILES ends the listing normally; any other error from FindNextFileW throws.
  if (error != ERROR_NO_MORE_FILES)
    throw Error(Say(TextId::ErrorCannotList, FullPath(pattern), kwin::SystemErrorText(error)));
  return names;
}

std::optional<std::string> ShortPath(std::string_view path) {
  std::wstring wide = kwin::Widen(path);
  std::wstring shortPath(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        GetShortPathNameW(wide.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    // Zero means failure, for example a path that does not exist.
    if (length == 0) return std::nullopt;
    // A length below the buffer size is the result without its zero. Otherwise it is the size
    // needed, and the next pass tries again with that size.
    if (length < shortPath.size()) {
      shortPath.resize(length);
      return kwin::Narrow(shortPath);
    }
    // Too small: the length asked for counts the terminating zero.
    shortPath.resize(length);
  }
}

void ReplaceFileOrThrow(const std::string& source, const std::string& target) {
  // Without MOVEFILE_COPY_ALLOWED the move fails across volumes. On success the source name is
  // gone and the target holds its bytes.
  if (!MoveFileExW(kwin::Widen(source).c_str(), kwin::Widen(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING))
    FailOn(TextId::ErrorCannotCreateFile, target, GetLastError());
}

}  // namespace korvane
