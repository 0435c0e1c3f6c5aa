/*
 * Chooses the program file a command line starts and prepares how a child starts. A bare cmd or
 * cmd.exe resolves to the interpreter in the system folder, and any other program must be a full
 * path that is not a batch script. Scripts run through the interpreter with /d and /q, and a
 * folder can be appended to PATH.
 */
#include "korvane/child_start.h"

#include <algorithm>

#include "korvane/catalogue.h"
#include "korvane/error.h"

namespace korvane {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// An entry without "=" gives the whole entry.
std::string UpperName(std::string_view entry) {
  std::string name(entry.substr(0, entry.find('=')));
  std::transform(name.begin(), name.end(), name.begin(), Upper);
  return name;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What the interpreter's "/c" line starts with, as CmdSlashC writes it.
constexpr std::string_view kSlashC = "cmd.exe /c ";

}  // namespace

bool IsFullPath(std::string_view path) {
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\') return true;
  if (!path.starts_with("\\\\")) return false;
  std::size_t server = path.find('\\', 2);
  return server != std::string_view::npos && server > 2 && server + 1 < path.size();
}

std::string ProgramFile(std::string_view commandLine, std::string_view systemFolder) {
  std::string_view word = ProgramWord(commandLine);
  std::string upper = UpperName(word);
  if (upper == "CMD" || upper == "CMD.EXE") {
    std::string file(systemFolder);
    // A system folder given with a trailing backslash gets no second one.
    if (!file.ends_with('\\')) file += '\\';
    return file + "cmd.exe";
  }
  if (!IsFullPath(word) || word.ends_with('\\'))
    throw Error(Say(TextId::ErrorProgramNotFullPath, word));
  // The platform would hand a script to the interpreter it finds itself.
  if (NamesBatchScript(word)) throw Error(Say(TextId::ErrorBatchScriptAsProgram, word));
  std::string file(word);
  std::string_view name = word.substr(word.find_last_of('\\') + 1);
  // Only a last name without a dot gets ".exe": C:\tools\zem gives C:\tools\zem.exe, while
  // C:\tools\zem.v2 stays.
  if (name.find('.') == std::string_view::npos) file += ".exe";
  return file;
}

std::string ScriptCommandLine(std::string_view scriptPath, const VariableDefined& defined) {
  std::string line = CmdSlashC(
      QuoteArg(scriptPath, Route::CmdSlashC, defined, Say(TextId::WhatScriptPath)), defined);
  // The script path keeps the quoting CmdSlashC gave it; only the prefix is swapped for one with
  // /d and /q.
  return "cmd.exe /d /q /c " + line.substr(kSlashC.size());
}

std::vector<std::string> WithPathTail(std::vector<std::string> environment,
                                      std::string_view folder) {
  // A folder holding ";" is quoted so that it stays one entry of the list.
  if (folder.empty()) return environment;
  std::string tail = folder.find(';') == std::string_view::npos ? std::string(folder)
                                                                : "\"" + std::string(folder) + "\"";
  auto isPath = [](const std::string& entry) {
    return !entry.starts_with('=') && entry.find('=') != std::string::npos &&
           UpperName(entry) == "PATH";
  };
  auto path = std::find_if(environment.begin(), environment.end(), isPath);
  if (path != environment.end()) {
    // No ";" follows an empty value or one already ending in ";": "PATH=" gives "PATH=C:\x".
    bool bare = path->ends_with('=') || path->ends_with(';');
    *path += (bare ? "" : ";") + tail;
    return environment;
  }
  // Without PATH, the new entry goes before the first name sorting after PATH: with APPDATA and
  // TEMP, it lands between them.
  auto after = std::find_if(environment.begin(), environment.end(), [](const std::string& entry) {
    return !entry.starts_with('=') && UpperName(entry) > "PATH";
  });
  environment.insert(after, "PATH=" + tail);
  return environment;
}

}  // namespace korvane
