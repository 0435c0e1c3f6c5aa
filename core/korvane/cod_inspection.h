#pragma once
// Files that the COD inspectors use and leave beside a COD file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The folder of the file with its trailing separator ("\" or the drive's
// ":"), empty for a bare name.
std::string FolderOf(std::string_view path);

// The call table the API inspector leaves beside the COD file: its folder,
// its name without extension, ".xml". C:\x\app.1.cod gives C:\x\app.1.xml.
std::string CallTableFile(std::string_view codPath);

// One version of one file: which file it is (its volume and its number
// there), how long it is and when it was last written.
struct FileStamp {
  std::uint64_t volume = 0, index = 0, size = 0, lastWrite = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Whether a run wrote the file, given its stamps before and after the run
// (nothing for a file that was not there): it is there afterwards, and
// either it is new or it is another file or version than before. A file
// that lay there before and was left as it was is not the run's.
bool WrittenByRun(const std::optional<FileStamp>& before, const std::optional<FileStamp>& after);

}  // namespace korvane
