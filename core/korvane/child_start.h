#pragma once
// How korvane starts a child: the file that runs for a command line, the
// interpreter line for a batch script and the PATH the child gets. All texts
// are UTF-8.

#include <string>
#include <string_view>
#include <vector>

#include "korvane/command_line.h"

namespace korvane {

// Whether the path is a full one: a drive letter, a colon and a backslash,
// or a UNC path (two backslashes, a server name, a backslash and more).
bool IsFullPath(std::string_view path);

// The file started for a command line, named so that no folder is searched:
// the command interpreter (its word "cmd" or "cmd.exe", any case) is
// systemFolder + "\cmd.exe"; any other program word must be a full path and
// gets ".exe" when its file name has no extension. Throws Error naming the
// word when it is no full path, or names a batch script (which runs through
// ScriptCommandLine).
std::string ProgramFile(std::string_view commandLine, std::string_view systemFolder);

// The command interpreter's line that runs the batch script and ends with
// its exit code: echo off and without the interpreter's AutoRun commands,
// so that only what the script's programs print is output. The path is
// refused as QuoteArg refuses an argument of a CmdSlashC line.
std::string ScriptCommandLine(std::string_view scriptPath, const VariableDefined& defined = {});

// An environment ("NAME=value" entries, in the order the system keeps them)
// with the folder appended to the end of PATH, so that whatever PATH holds
// is still found first. Names are compared without regard to case; the
// hidden entries that start with "=" are no variables. Without a PATH, one
// that holds only the folder is added in name order. A folder that holds a
// ";" is written in double quotes. An empty folder changes nothing.
std::vector<std::string> WithPathTail(std::vector<std::string> environment,
                                      std::string_view folder);

}  // namespace korvane
