#include "korvane/path_form.h"

#include <algorithm>

#include "korvane/catalogue.h"
#include "korvane/error.h"

namespace korvane {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// How much of the path no walk upwards goes above: "D:\", or \\server\share;
// nothing for any other path.
std::size_t RootLength(std::string_view path) {
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\') return 3;
  if (!path.starts_with("\\\\")) return 0;
  std::size_t serverEnd = path.find('\\', 2);
  if (serverEnd == std::string_view::npos || serverEnd == 2) return 0;
  std::size_t shareEnd = std::min(path.find('\\', serverEnd + 1), path.size());
  return shareEnd > serverEnd + 1 ? shareEnd : 0;
}

// The length of the folder above the first `length` characters of the path,
// without the backslashes that end it (a drive's root keeps its own), or
// nothing above the root.
std::optional<std::size_t> Parent(std::string_view path, std::size_t length, std::size_t root) {
  if (length <= root) return std::nullopt;
  std::size_t cut = path.rfind('\\', length - 1);
  if (cut == std::string_view::npos) return std::nullopt;
  while (cut > root && path[cut - 1] == '\\') --cut;
  cut = std::max(cut, root);
  if (cut == 0) return std::nullopt;
  return cut;
}

// The folder followed by the rest of a path, with one backslash between
// them where both would bring one.
std::string Joined(const std::string& folder, std::string_view rest) {
  if (folder.ends_with('\\') && rest.starts_with('\\')) rest.remove_prefix(1);
  return folder + std::string(rest);
}

TextId AdviceFor(PathKind kind) {
  switch (kind) {
    case PathKind::Folder:
      return TextId::AdviceFolderInCodePage;
    case PathKind::File:
      return TextId::AdviceFileInCodePage;
    case PathKind::ProgramFile:
      break;
  }
  return TextId::AdviceProgramInCodePage;
}

}  // namespace

std::string PathForm(std::string_view path, const CodePages& pages, const ShortFormOf& shortForm,
                     std::string_view what, PathKind kind) {
  const std::optional<CodePageMisfit> misfit = FirstMisfit(path, pages);
  if (!misfit) return std::string(path);
  std::string tried;
  auto fits = [&](std::string candidate) {
    tried = std::move(candidate);
    return !FirstMisfit(tried, pages);
  };
  if (shortForm) {
    const std::size_t root = RootLength(path);
    // Without the backslashes that end it; a drive's root keeps its own.
    const std::size_t end = std::max(path.find_last_not_of('\\') + 1, root);
    // The deepest existing folder above the path: what lies below it is
    // written as it is.
    for (std::optional<std::size_t> folder = Parent(path, end, root); folder;
         folder = Parent(path, *folder, root)) {
      std::optional<std::string> shortFolder = shortForm(path.substr(0, *folder));
      if (!shortFolder) continue;
      if (fits(Joined(*shortFolder, path.substr(*folder)))) return tried;
      break;
    }
    if (std::optional<std::string> own = shortForm(path.substr(0, end)))
      if (fits(Joined(*own, path.substr(end)))) return tried;
  }
  const CodePage& page = *misfit->page;
  throw Error(Say(TextId::ErrorPathNotInCodePage, what, path, CodePageName(page), misfit->character,
                  Say(page.role == CodePageRole::Scripts ? TextId::LineKindScript
                                                         : TextId::LineKindCommandLine),
                  Say(AdviceFor(kind))));
}

}  // namespace korvane
