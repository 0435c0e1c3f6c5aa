#include "korvane/run_report.h"

#include <cstdio>

#include "korvane/text.h"

namespace korvane {

std::string FailureLine(const RunOutcome& outcome, std::string_view loaderTool) {
  if (!outcome.missingProgram.empty()) {
    return (outcome.missingProgram == loaderTool ? "找不到装载工具：" : "找不到程序：") +
           outcome.missingProgram;
  }
  if (!outcome.started) {
    if (outcome.startError.empty()) return "命令无法启动";
    return "命令无法启动：" + outcome.startError;
  }
  if (outcome.stopped && outcome.alone)
    return std::string(kStoppedLine) +
           "；只结束了命令本身：它启动的程序不在 korvane 的作业中，可能仍在运行";
  if (outcome.stopped) return std::string(kStoppedLine);
  if (!outcome.exitError.empty()) return "无法得知命令的结果：" + outcome.exitError;
  if (outcome.exitCode == 0) return "";
  std::string line = "命令执行失败，退出代码 " + std::to_string(outcome.exitCode);
  if (outcome.exitCode > 0xFFFF) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(outcome.exitCode));
    line += "（";
    line += hex;
    line += "）";
  }
  return line;
}

namespace {

bool Bounds(char c) {
  for (char bound : std::string_view(" \t\"'()[]:\\,"))
    if (c == bound) return true;
  return false;
}

bool Names(std::string_view line, std::string_view file) {
  if (file.empty()) return false;
  for (std::size_t at = 0; at + file.size() <= line.size(); ++at) {
    bool same = EqualsIgnoringCase(line.substr(at, file.size()), file);
    std::size_t end = at + file.size();
    if (same && (at == 0 || Bounds(line[at - 1])) && (end == line.size() || Bounds(line[end])))
      return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> UnreportedFiles(const std::vector<std::string>& files,
                                         const std::vector<std::string>& printed) {
  std::vector<std::string> unreported;
  for (const std::string& file : files) {
    bool named = false;
    for (const std::string& line : printed) named = named || Names(line, file);
    if (!named) unreported.push_back(file);
  }
  return unreported;
}

std::string CommandTooLongText(std::size_t length, std::size_t limit) {
  return "命令行过长，无法执行：共 " + std::to_string(length) + " 个字符，最多允许 " +
         std::to_string(limit) + " 个";
}

std::string TrimSystemReason(std::string_view text) {
  constexpr std::string_view kIdeographicFullStop = "。";
  for (;;) {
    if (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                          text.back() == '\n' || text.back() == '.')) {
      text.remove_suffix(1);
    } else if (text.ends_with(kIdeographicFullStop)) {
      text.remove_suffix(kIdeographicFullStop.size());
    } else {
      return std::string(text);
    }
  }
}

std::string UnknownSystemErrorText(unsigned long code) {
  return "系统错误 " + std::to_string(code);
}

}  // namespace korvane
