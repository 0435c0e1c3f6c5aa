// Decisions of the brox launcher: which tool to run, where its archives and
// the JDK are, the Java runtime's argument vector and its response file.
// Nothing here starts a process or includes a Windows header; the
// surroundings come through Host.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brox {

// Paths are texts of at most this many characters, the terminating zero
// included; a longer one is never used, and never shortened into another.
// Characters are counted as the platform counts them, in UTF-16 units.
inline constexpr std::size_t path_limit = 260;
// Characters (UTF-16 units) the class path may hold.
inline constexpr std::size_t class_path_limit = 519;

inline constexpr char compiler_class[] = "net.qor.tools.compiler.Compiler";

// What the system tells of a program file beyond its name.
struct ProgramIdentity {
  // The names its version resource gives it (the original file name and the
  // internal name); none when it has no version resource or it cannot be read.
  std::vector<std::string> version_names;
  // The system's command interpreter or script host that the file is a
  // copy of, whole or altered (altered_copy), or empty.
  std::string copy_of;
};

// What the launcher sees of the machine. Paths and values are UTF-8.
class Host {
 public:
  virtual ~Host() = default;
  // True for an existing file (not a folder).
  virtual bool file_exists(const std::string& path) const = 0;
  virtual bool folder_exists(const std::string& path) const = 0;
  // Unset is nullopt; an empty value is set.
  virtual std::optional<std::string> get_env(const std::string& name) const = 0;
  virtual void unset_env(const std::string& name) = 0;
  // The current folder as a full path.
  virtual std::string current_folder() const = 0;
  // What `path`, an existing file, is; nothing known when it cannot be read.
  virtual ProgramIdentity identify(const std::string& path) const = 0;
};

struct ToolChoice {
  std::string main_class;
  bool debugger = false;
  // Leading entries of the launcher's arguments not passed on (1 to 3).
  std::size_t consumed = 1;
};

// `args` are the launcher's own arguments, its path first.
ToolChoice choose_tool(const std::vector<std::string>& args);

// Full path of `name` in the current folder or on PATH, or empty.
std::string find_on_path(const Host& host, const std::string& name);

// Quoted paths with backslashes only.
std::string find_brox_jar(const Host& host, const std::string& launcher);
std::string find_tools_jar(const Host& host);
// The quoted folder handed to the compiler as -exepath=, or empty.
std::string find_tool_dir(const Host& host, const std::string& launcher);

std::string make_class_path(const std::string& brox_jar, const std::string& tools_jar);

// The command starting the Java runtime, or the line to print when the
// debugger's environment is missing (then `command` is empty).
struct RuntimeCommand {
  std::string command;
  std::string error;
};
RuntimeCommand runtime_command(const Host& host, bool debugger);

struct Plan {
  ToolChoice tool;
  std::string class_path;
  std::string tool_dir_arg;
  std::string runtime_command;
};

// Runs the discovery steps in their order; an environment error leaves the
// line to print in `error`.
struct PlanResult {
  Plan plan;
  std::string error;
};
PlanResult make_plan(const Host& host, const std::vector<std::string>& args);

std::vector<std::string> split_words(const std::string& text);

// The runtime's argument vector; entries from `first` on are the tool's.
struct Command {
  std::vector<std::string> argv;
  std::size_t first = 0;
};

// `arg` written so that a program reading its command line by the platform's
// rules (CommandLineToArgvW's) gets it back whole: unchanged when it is not
// empty and holds no blank, tab or double quote; otherwise every double
// quote escaped with a backslash, the backslashes before it doubled, and,
// when it is empty or holds a blank or tab, the whole enclosed in double
// quotes with the backslashes before the closing one doubled.
std::string quote_argument(const std::string& arg);

// Also removes CLASSPATH from the environment the runtime will inherit. The
// passed-on arguments are written by quote_argument.
Command build_command(Host& host, const Plan& plan, const std::vector<std::string>& args);

bool needs_response_file(const Command& command, bool debugger);

// The tool's arguments, one per line, each ended by CR LF.
std::string response_file_text(const Command& command);

// The line to print when a tool argument holds a line break, which would
// make two lines of the response file; empty when none does.
std::string response_file_error(const Command& command);

// What creating a response file under a name gave.
enum class Creation { created, exists, failed };

// Picks brox_2, brox_3, ... in the temporary folder and has `create` make
// the file exclusively; returns the name of the file made, or empty when no
// name fits, none is free, or creation failed otherwise.
std::string create_response_file(const Host& host,
                                 const std::function<Creation(const std::string&)>& create);

// The vector with the tool's arguments replaced by "@" + `file`, written by
// quote_argument.
Command use_response_file(const Command& command, const std::string& file);

// The child's command line: the entries joined by single spaces.
std::string command_line(const Command& command);

// The program a vector's first entry names, as the runtime is started:
// the current folder, then PATH; without an extension .com, .exe, .bat and
// .cmd are tried. Empty when nothing is found.
std::string resolve_program(const Host& host, const std::string& name);

// The line to print when resolve_program finds nothing for `name`, the
// vector's first entry: what was looked for and where, and that the name
// came from BROX_VM when it did (never in debugger mode).
std::string runtime_not_found(const Host& host, const std::string& name, bool debugger);

// The line to print when `program`, the runtime that resolve_program found,
// must not be started; empty when it may. An argument written by
// quote_argument could run commands in either of these, which read a command
// line by rules of their own:
// - a batch file (.bat or .cmd, in any case, trailing dots and blanks ignored
//   as the platform ignores them), which the platform starts through the
//   command interpreter;
// - the command interpreter itself, or a script host (PowerShell, Windows
//   PowerShell ISE, wscript, cscript, mshta): named so, or under any name
//   when its version resource calls it so or it is a copy of the system's,
//   whole or altered (Host::identify).
std::string runtime_refused(const Host& host, const std::string& program, bool debugger);

// The lines to print when the runtime `program` cannot be started, waited
// for, or its exit code read; `reason` is the system's, on one line.
std::string runtime_not_started(const std::string& program, const std::string& reason);
std::string runtime_not_waited(const std::string& program, const std::string& reason);
std::string exit_code_unknown(const std::string& program, const std::string& reason);

// The size of the blocks altered_copy compares.
inline constexpr std::size_t copy_block = 4096;

// Whether `candidate` is `original` with a few bytes changed, put in or taken
// out: its size is within a quarter of the original's, and at least three in
// four of the original's blocks of copy_block bytes are in it at the same
// place from its start or from its end. Where the system's interpreter has no
// version resource (Wine's), this is what tells an altered copy of it.
bool altered_copy(std::string_view candidate, std::string_view original);

// The launcher's exit code for a run result (-1: the runtime did not start,
// or its result is not known).
int exit_code(int result);

}  // namespace brox
