#include "korvane/script_lines.h"

#include <algorithm>

#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "korvane/run_report.h"
#include "korvane/text.h"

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

// Whether the system takes a path component of that name for a device: the
// name up to its first "." or ":", without the blanks at its end, is one of
// the device names in any case; COM and LPT go with the digits 1 to 9 and
// with the superscripts one to three.
bool IsDeviceName(std::string_view component) {
  std::string_view name = component.substr(0, component.find_first_of(".:"));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (EqualsIgnoringCase(name, device)) return true;
  std::string_view prefix = name.substr(0, 3);
  if (!EqualsIgnoringCase(prefix, "COM") && !EqualsIgnoringCase(prefix, "LPT")) return false;
  std::string_view number = name.substr(3);
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\u00B9" ||
         number == "\u00B2" || number == "\u00B3";
}

// The components of a folder's path, in order; empty ones (after a
// trailing backslash) left out.
std::vector<std::string_view> Components(std::string_view folder) {
  std::vector<std::string_view> components;
  while (!folder.empty()) {
    std::size_t end = std::min(folder.find('\\'), folder.size());
    if (end > 0) components.push_back(folder.substr(0, end));
    folder.remove_prefix(std::min(end + 1, folder.size()));
  }
  return components;
}

// The folder without the backslashes at its end, a drive's root keeping its
// own (D:\): what the command interpreter is asked to enter.
std::string_view WithoutTrailingBackslashes(std::string_view folder) {
  std::size_t keep = folder.find_last_not_of('\\') + 1;
  return folder.substr(0, IsDriveFolder(folder) ? std::max<std::size_t>(keep, 3) : keep);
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

std::string CheckOutputFolder(std::string_view folder, FolderUse use, std::string_view what,
                              const CodePages& pages, const ShortFormOf& shortForm) {
  if (folder.find('/') != std::string_view::npos)
    throw Error(Say(TextId::ErrorFolderHasSlash, what, folder));
  std::string used(folder);
  if (use == FolderUse::Prefix) used += '\\';
  if (!IsDriveFolder(used) && !IsNetworkFolder(used))
    throw Error(Say(TextId::ErrorFolderNotFullPath, what, folder));
  const std::vector<std::string_view> components =
      Components(folder.substr(IsDriveFolder(used) ? 2 : 0));
  for (std::string_view component : components)
    if (IsDeviceName(component))
      throw Error(Say(TextId::ErrorFolderDeviceName, what, folder, component));
  // The system reads a colon after the drive as the start of a stream's
  // name, and drops the dots and blanks that end a name: the files would go
  // into another folder than the one named, or nowhere.
  for (std::string_view component : components) {
    if (component.find(':') != std::string_view::npos)
      throw Error(Say(TextId::ErrorFolderStream, what, folder, component));
    if (component.back() == '.' || component.back() == ' ')
      throw Error(Say(TextId::ErrorFolderNameEnd, what, folder, component));
  }
  if (Utf16Length(WithoutTrailingBackslashes(folder)) > kCurrentFolderLimit)
    throw Error(Say(TextId::ErrorFolderTooLong, what, folder, kCurrentFolderLimit));
  QuoteArg(folder, Route::Batch, {}, what);
  return PathForm(folder, pages, shortForm, what, PathKind::Folder);
}

FolderScript InFolderLines(std::string_view folder, std::string_view what) {
  CheckOutputFolder(folder, FolderUse::Entered, what);
  bool drive = IsDriveFolder(folder);
  // "D:\" keeps its backslash; "D:\cod\" and "\\server\share\" lose theirs.
  std::string_view entered = WithoutTrailingBackslashes(folder);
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
