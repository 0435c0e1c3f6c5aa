#pragma once
// The stand-in Java runtime's reading of its command line: runtime options,
// the class path, the main class and the tool's arguments, response files,
// and which of the stand-in tools a main class names. No Windows header here;
// the files it looks at come through callbacks.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jsim {

// Marks the stand-in's own files: the first bytes of the inspection class
// files, and the name of the entry that the tool and API archives hold.
inline constexpr char kStandInClassMarker[] = "KORVANE SIMULATOR STAND-IN CLASS";
inline constexpr char kStandInArchiveEntry[] = "SIMULATOR.txt";

struct Invocation {
  std::vector<std::string> class_path;  // entries, see SplitClassPath
  std::string main_class;
  std::vector<std::string> tool_args;  // response files not yet read
  bool show_version = false;
  std::string error;  // set when the command line is refused
};

// `args` are the runtime's arguments without its own name. Without -classpath
// (or -cp) the class path is `classpath_env` (the CLASSPATH variable), and
// without that the current folder.
Invocation ParseInvocation(const std::vector<std::string>& args,
                           const std::optional<std::string>& classpath_env);

// Entries separated by ";". An empty element is the current folder ".". An
// entry ending in backslashes names what comes before them (the launcher
// separates its entries with "\;"), a drive's root excepted.
std::vector<std::string> SplitClassPath(std::string_view text);

// The arguments of a response file's text (UTF-8): one a line, CR LF or LF;
// empty lines hold none; a line in double quotes (how the launcher writes an
// argument with a blank) is the text between them.
std::vector<std::string> ParseResponseFile(std::string_view text);

// Replaces each argument "@file" by the arguments the file holds. `read`
// gives a file's text in UTF-8, or nullopt when it cannot be read.
using ReadText = std::function<std::optional<std::string>(const std::string&)>;
bool ExpandResponseFiles(std::vector<std::string>* args, const ReadText& read, std::string* error);

enum class Tool { kCompiler, kDumpCodfile, kOtherDump, kProgram, kProgram1 };

// What a file on the class path is.
enum class FileKind { kMissing, kStandIn, kOther };
using Probe = std::function<FileKind(const std::string&)>;

struct Resolution {
  std::optional<Tool> tool;
  std::vector<std::string> error;  // lines for standard error when no tool runs
};

// The tools live in brox.jar, which must be on the class path as the
// stand-in archive; Program and Program1 are their class files in a folder
// on the class path. `probe` tells the archive (a path ending in brox.jar)
// and the class files (folder + "\Program.class") apart.
Resolution ResolveMainClass(const Invocation& invocation, const Probe& probe);

}  // namespace jsim
