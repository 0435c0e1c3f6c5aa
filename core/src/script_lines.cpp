#include "korvane/script_lines.h"

#include "korvane/error.h"
#include "korvane/run_report.h"

namespace korvane {

std::vector<std::string> ToolLines(std::string_view head, const std::vector<std::string>& args,
                                   std::size_t limit) {
  std::vector<std::string> lines{std::string(head)};
  const std::size_t headLength = Utf16Length(head);
  std::size_t length = headLength;
  bool lineHasArgs = false;
  for (const std::string& arg : args) {
    std::size_t added = 1 + Utf16Length(arg);
    if (headLength + added > limit) throw Error(CommandTooLongText(headLength + added, limit));
    if (lineHasArgs && length + added > limit) {
      lines.emplace_back(head);
      length = headLength;
    }
    lines.back() += ' ';
    lines.back() += arg;
    length += added;
    lineHasArgs = true;
  }
  return lines;
}

}  // namespace korvane
