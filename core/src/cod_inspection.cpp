/*
 * Derives files beside a cod file and tells from stamps taken before and after a run whether it
 * wrote one.
 */
#include "korvane/cod_inspection.h"

#include "korvane/text.h"

namespace korvane {

std::string FolderOf(std::string_view path) {
  size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string CallTableFile(std::string_view codPath) {
  return FolderOf(codPath) + ExtractBaseName(codPath) + ".xml";
}

// A file that appeared or changed counts as written; one removed does not.
bool WrittenByRun(const std::optional<FileStamp>& before, const std::optional<FileStamp>& after) {
  return after && after != before;
}

}  // namespace korvane
