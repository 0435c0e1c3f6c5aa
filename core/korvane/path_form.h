#pragma once
// The form in which a path goes onto a line that passes through code pages:
// the path as it is wherever they hold it, else its short (8.3) form, which
// reaches the same file or folder. All texts are UTF-8.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "korvane/command_line.h"

namespace korvane {

// The file system as PathForm asks it: the short form of an existing file or
// folder as the system gives it (the path unchanged where its volume keeps
// no short names), or nothing when there is none of that name.
using ShortFormOf = std::function<std::optional<std::string>(std::string_view path)>;

// What a path names, for what the user is told to do when it has no form.
enum class PathKind {
  Folder,       // a folder the user chose
  File,         // a file the user chose
  ProgramFile,  // a file in the program's own folder
};

// The form of a full path (a drive letter, ":" and "\", or \\server\share)
// that every one of the code pages holds, reaching the same file or folder:
// - the path itself when they hold it, so that a line stays as it always
//   was wherever it can (nothing is asked of the file system then);
// - else the short form of the deepest existing folder above it followed by
//   the rest of the path as written: the names still to be made, and the
//   path's own last name, must fit themselves;
// - else, for a path that exists, its own short form.
// Trailing backslashes stay as written. Throws Error naming `what`, the
// path, the first code page that cannot hold it and its first character
// that code page cannot write, the line it cannot go on (a batch script for
// the console's code page, a command line for the system's) and what to
// do, which depends on `kind`.
std::string PathForm(std::string_view path, const CodePages& pages, const ShortFormOf& shortForm,
                     std::string_view what, PathKind kind);

}  // namespace korvane
