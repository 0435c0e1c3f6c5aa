#pragma once
// Whole-file reads and writes with korvane's own error texts, and the
// quiet deletions of temporary files.

#include <string>
#include <vector>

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
// Replaces target by source. Fails with: Cannot create file "<target>". <reason>
void ReplaceFileOrThrow(const std::string& source, const std::string& target);

}  // namespace korvane
