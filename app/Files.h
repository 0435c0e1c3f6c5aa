#pragma once
// Whole-file reads and writes with korvane's own error texts, and the
// quiet deletions of temporary files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/cod_inspection.h"

namespace korvane {

// Fails with: Cannot open file "<full path>". <system reason>, or with
// Cannot read file "<full path>". <system reason> when a read fails before
// the end.
std::string ReadFileOrThrow(const std::string& path);
// Replaces the file with all the bytes, written through to the disk. Fails
// with: Cannot create file "<full path>". <system reason>; a file that
// could not be written whole may then be left behind.
void WriteFileOrThrow(const std::string& path, const std::string& bytes);
// A file that is missing, or cannot be deleted, is passed over in silence.
void DeleteFileQuietly(const std::string& path);
bool FileExists(const std::string& path);
// Deletes an output file before the run that writes it again, so that an
// old one is never shown as new; a missing one is fine. Fails with:
// 无法删除旧的输出文件“<full path>”：<system reason>
void RemoveOldOutput(const std::string& path);
// Creates the folder, one level, unless a folder of that name exists. Fails
// with: Cannot create <folder>. <system reason>
void CreateFolderIfMissing(const std::string& folder);
// The names of the entries matching the pattern, of every attribute and
// folders included, in the order the platform's search returns them; none
// when nothing matches. Fails with: 无法列出“<full pattern>”：<system reason>
// when the folder is missing, no folder, or cannot be read.
std::vector<std::string> FindNames(const std::string& pattern);
// The stamp of the file or folder, or nothing when it cannot be opened (it
// is not there); then the system's reason goes to `error` when given.
std::optional<FileStamp> StampOf(const std::string& path, unsigned long* error = nullptr);
// One version of a file: its stamp and its bytes, both read through one
// handle that lets no one write or delete the file meanwhile. Fails as
// ReadFileOrThrow does.
struct FileVersion {
  FileStamp stamp;
  std::string bytes;
};
FileVersion ReadFileVersion(const std::string& path);
// The SHA-256 digest of the bytes, 32 bytes. Fails with the platform's
// reason when its hashing cannot be used.
std::string Sha256(std::string_view bytes);
// Writes the bytes into a new file of korvane's own in the temporary
// folder, under a name no file there has, ending with `extension`; its
// path. Fails with: Cannot create file "<path>". <system reason>
std::string WriteTemporaryFile(const std::string& bytes, const std::string& extension);
// Replaces target by source. Fails with: Cannot create file "<target>". <reason>
void ReplaceFileOrThrow(const std::string& source, const std::string& target);
// The short (8.3) form of an existing file or folder as the system gives it
// (the path unchanged where its volume keeps no short names), or nothing
// when it is not there.
std::optional<std::string> ShortPath(std::string_view path);

}  // namespace korvane
