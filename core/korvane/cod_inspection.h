#pragma once
// Files that the COD inspectors use and leave beside a COD file.

#include <string>
#include <string_view>

namespace korvane {

// The folder of the file with its trailing separator ("\" or the drive's
// ":"), empty for a bare name.
std::string FolderOf(std::string_view path);

// The call table the API inspector leaves beside the COD file: its folder,
// its name without extension, ".xml". C:\x\app.1.cod gives C:\x\app.1.xml.
std::string CallTableFile(std::string_view codPath);

}  // namespace korvane
