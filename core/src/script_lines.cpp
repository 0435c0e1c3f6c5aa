#include "korvane/script_lines.h"

#include <algorithm>

#include "korvane/error.h"
#include "korvane/run_report.h"

namespace korvane {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDriveFolder(std::string_view folder) {
  return folder.size() >= 3 && IsAsciiLetter(folder[0]) && folder[1] == ':' && folder[2] == '\\';
}

// \\server\share, followed by nothing or by "\" and more.
bool IsNetworkFolder(std::string_view folder) {
  if (!folder.starts_with("\\\\")) return false;
  std::string_view rest = folder.substr(2);
  std::size_t serverEnd = rest.find('\\');
  if (serverEnd == 0 || serverEnd == std::string_view::npos) return false;
  std::string_view server = rest.substr(0, serverEnd);
  if (server == "?" || server == ".") return false;  // device paths, not network folders
  std::string_view share = rest.substr(serverEnd + 1);
  return !share.empty() && share.front() != '\\';
}

std::string FolderRefusal(std::string_view what, std::string_view folder, std::string_view reason) {
  return std::string(what) + "“" + std::string(folder) + "”" + std::string(reason);
}

}  // namespace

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

std::vector<std::string> StoppingAtFailure(const std::vector<std::string>& toolLines,
                                           std::string_view stop) {
  std::vector<std::string> lines;
  for (const std::string& line : toolLines) {
    if (!lines.empty()) lines.emplace_back(stop);
    lines.push_back(line);
  }
  return lines;
}

FolderScript InFolderLines(std::string_view folder, std::string_view what) {
  if (folder.find('/') != std::string_view::npos)
    throw Error(FolderRefusal(what, folder, "含有“/”：请用“\\”分隔各级文件夹"));
  bool drive = IsDriveFolder(folder);
  if (!drive && !IsNetworkFolder(folder))
    throw Error(FolderRefusal(what, folder,
                              "不是完整路径：请填写以盘符开头的文件夹（如 D:\\cod）"
                              "或网络文件夹（如 \\\\服务器\\共享\\cod）"));
  // "D:\" keeps its backslash; "D:\cod\" and "\\server\share\" lose theirs.
  std::size_t keep = folder.find_last_not_of('\\') + 1;
  std::string_view entered = folder.substr(0, drive ? std::max<std::size_t>(keep, 3) : keep);
  if (Utf16Length(entered) > kCurrentFolderLimit)
    throw Error(FolderRefusal(what, folder,
                              "太长：命令解释器只能进入不超过 " +
                                  std::to_string(kCurrentFolderLimit) + " 个字符的文件夹"));
  std::string argument = QuoteArg(entered, Route::Batch, {}, what);
  // cd sets the error level only when it fails, and a script starts with
  // error level 0.
  const std::string failed = "if errorlevel 1 exit /b 1";
  if (drive)
    return {{std::string(folder.substr(0, 2)), "cd /d " + argument, failed},
            std::string(kStopAtFailure),
            {}};
  // popd would end the script with its own exit code: the tool's is read
  // when the line is read, before popd runs.
  return {{"pushd " + argument, failed},
          "if %errorlevel% neq 0 (popd & exit /b %errorlevel%)",
          {"popd & exit /b %errorlevel%"}};
}

}  // namespace korvane
