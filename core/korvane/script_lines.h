#pragma once
// The lines of batch scripts: the tool lines that hand a program many
// arguments, and the lines that enter the folder a script's tools run in.
// All texts are UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "korvane/command_line.h"
#include "korvane/path_form.h"
#include "korvane/text.h"

namespace korvane {

// The most characters (UTF-16 units) of a script line that the command
// interpreter reads whole: one fewer than its own command line, as it reads
// a script line together with its line break. A longer one is cut, with a
// warning.
inline constexpr std::size_t kScriptLineLimit = kBatchLineLimit - 1;

// head followed by every argument, each after one blank, as one line when
// that line has at most `limit` characters (UTF-16 units); otherwise as
// several lines, each head followed by as many of the next arguments as fit,
// so that every argument comes exactly once and in order. With no argument
// the one line is head. Throws Error when head and a single argument alone
// exceed the limit.
std::vector<std::string> ToolLines(std::string_view head, const std::vector<std::string>& args,
                                   std::size_t limit = kScriptLineLimit);

// The line that ends a script with the exit code of the line before it when
// that one failed (its exit code is not 0, negative codes included).
inline constexpr std::string_view kStopAtFailure = "if %errorlevel% neq 0 exit /b %errorlevel%";

// The tool lines with `stop` between each two of them, so that the script
// runs no tool line after one that failed and ends with the exit code of
// the one that failed, or of the last.
std::vector<std::string> StoppingAtFailure(const std::vector<std::string>& toolLines,
                                           std::string_view stop = kStopAtFailure);

// The most characters (UTF-16 units, without a trailing backslash) of a
// folder the command interpreter can make its current folder.
inline constexpr std::size_t kCurrentFolderLimit = 258;

// The lines around a script's tool lines that run them in one folder: they
// enter it first, and end the script with exit code 1 when it cannot be
// entered, so that no tool runs in another folder.
struct FolderScript {
  std::vector<std::string> enter;  // before the tool lines
  std::string stop;                // between them (StoppingAtFailure)
  std::vector<std::string> leave;  // after them; the script ends with the last tool's exit code
};

// How korvane uses a folder the user chose for what it writes.
enum class FolderUse {
  // A script enters it and its tool writes there: the COD save folder.
  Entered,
  // Files in it are named folder + "\" + name: the screenshot folder, where
  // a drive alone (C:, as the settings tab saves C:\) stands for its root.
  Prefix,
};

// The one rule for a folder korvane makes and writes into, applied before
// anything is made: it must be a full path, a drive letter, a colon and a
// backslash (D:\cod), or a network folder \\server\share[\...]; not a
// relative folder, one of the drive's current folder such as C:cod, a device
// path \\?\ or \\.\, or a text with a "/". None of its components may be a
// device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9, LPT1 to
// LPT9, in any case, also with an extension, a colon or blanks after it): the
// system takes such a path for the device, not for a folder. No component
// may hold a ":" (the system reads it as the start of a stream's name) or end
// in a dot or a blank (which the system drops, naming another folder). Without
// its trailing backslashes it has at most kCurrentFolderLimit characters. It
// must pass as one argument of a script line. And the code pages of the lines that name
// it must hold it, or its short form (PathForm with shortForm): the form
// returned, which the lines name it by. Throws Error naming `what` and the
// folder when it fails.
std::string CheckOutputFolder(std::string_view folder, FolderUse use, std::string_view what,
                              const CodePages& pages = {}, const ShortFormOf& shortForm = {});

// The folder must pass CheckOutputFolder as FolderUse::Entered. A drive
// folder is entered by the drive line D: and "cd /d", a network folder by
// "pushd" (the interpreter cannot make a network folder current; pushd maps
// it to a drive of its own) and left by "popd". Trailing backslashes beyond
// the drive's root are left out of the lines. Throws Error naming `what` and
// the folder for a folder CheckOutputFolder refuses.
FolderScript InFolderLines(std::string_view folder, std::string_view what);

}  // namespace korvane
