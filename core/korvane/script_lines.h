#pragma once
// The tool lines of a batch script that hands a program many arguments. All
// texts are UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/command_line.h"
#include "korvane/text.h"

namespace korvane {

// head followed by every argument, each after one blank, as one line when
// that line has at most `limit` characters (UTF-16 units); otherwise as
// several lines, each head followed by as many of the next arguments as fit,
// so that every argument comes exactly once and in order. With no argument
// the one line is head. Throws Error when head and a single argument alone
// exceed the limit.
std::vector<std::string> ToolLines(std::string_view head, const std::vector<std::string>& args,
                                   std::size_t limit = kBatchLineLimit);

}  // namespace korvane
