/*
 * Works out and assembles the command line that runs a Java tool, reading the machine only through
 * Host. choose_tool picks the main class from the launcher's arguments, the find_ helpers locate
 * brox.jar, tools.jar and the tool folder, and make_plan collects them with the runtime command.
 * build_command turns a Plan and the arguments into a vector whose tool entries start at `first`,
 * and it unsets CLASSPATH. The response-file functions can move those entries into a file that
 * use_response_file names, and command_line joins the result. resolve_program looks the runtime
 * up, and the remaining functions build the messages printed when it is missing, refused or fails.
 */
#include "broxcore.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "korvane/catalogue.h"
#include "korvane/command_line.h"
#include "korvane/text.h"

namespace brox {

using korvane::TextId;

namespace {

// word is compared, ignoring case, with the tool argument after one leading "-" is dropped;
// main_class then replaces the compiler's.
struct ToolEntry {
  std::string_view word;
  std::string_view main_class;
};

// The first entry whose word matches wins; an argument matching none leaves the compiler chosen
// and is passed on to it.
constexpr std::array<ToolEntry, 8> dump_tools{{
    {"dumpcodfile", "net.qor.tools.dumpcodfile.DumpCodfile"},
    {"dumppersistable", "net.qor.tools.dumppersistable.DumpPersistable"},
    {"dumpsigner", "net.qor.tools.dumpsigner.DumpSigner"},
    {"dumpclassfile", "net.qor.tools.dumpclassfile.DumpClassfile"},
    {"dumpdebug", "net.qor.tools.dumpdebug.DumpDebug"},
    {"dumpdepend", "net.qor.tools.dumpdepend.DumpDepend"},
    {"eviscerateclass", "net.qor.tools.eviscerateclass.EviscerateClass"},
    {"dumpmethodrefs", "net.qor.tools.dumpmethodrefs.DumpMethodRefs"},
}};

// Used when BROX_VM is unset; split_words makes it "java.exe" and "-Xmx256m", and build_command
// and needs_response_file compare against that exact first word.
constexpr char default_runtime[] = "java.exe -Xmx256m";
constexpr unsigned first_response_number = 2;
constexpr unsigned response_tries = 32767;
// Tool arguments from which another runtime gets them in a response file.
constexpr std::size_t response_file_threshold = 10;

// Strict because the limit counts the terminating zero: 259 UTF-16 units fit, 260 do not.
bool fits(const std::string& path) { return korvane::Utf16Length(path) < path_limit; }

// The last backslash, or the last forward slash when there is no backslash.
std::size_t last_separator(const std::string& path) {
  std::size_t back = path.rfind('\\');
  return back != std::string::npos ? back : path.rfind('/');
}

bool ends_in_any(const std::string& text, std::string_view chars) {
  return !text.empty() && chars.find(text.back()) != std::string_view::npos;
}

std::string in_folder(const std::string& folder, const std::string& name) {
  // A folder ending in "/", "\" or ":" is joined directly, so "C:" and "x" give "C:x"; any other
  // folder gets a "\" between.
  return ends_in_any(folder, "/\\:") ? folder + name : folder + '\\' + name;
}

// PATH's folders as the platform reads them: separated by ";", where a
// folder in double quotes may hold a ";" itself and loses its quotes.
std::vector<std::string> path_entries(const Host& host) {
  std::vector<std::string> entries;
  std::optional<std::string> path = host.get_env("PATH");
  if (!path) return entries;
  std::string entry;
  bool quoted = false;
  for (char c : *path) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!entry.empty()) entries.push_back(entry);
      entry.clear();
    } else {
      entry += c;
    }
  }
  if (!entry.empty()) entries.push_back(entry);
  return entries;
}

// `path` in double quotes with every "/" turned into "\", or `fallback`
// (a bare file name, or empty) treated the same way when the quoted path
// would not fit.
std::string quoted(const std::string& path, const std::string& fallback) {
  // The fit is measured with both quotes, so a path of 258 units is the longest kept; turning
  // slashes into backslashes afterwards does not change the length.
  std::string text = '"' + path + '"';
  if (!fits(text)) {
    if (fallback.empty()) return {};
    text = '"' + fallback + '"';
  }
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// The launcher path when it has a folder part and fits; otherwise the
// result of looking up `stand_in` on PATH.
std::string launcher_or_found(const Host& host, const std::string& launcher,
                              const std::string& stand_in) {
  if (fits(launcher) && last_separator(launcher) != std::string::npos) return launcher;
  return find_on_path(host, stand_in);
}

// TMP if it names a folder (as written, or without its double quotes),
// else the root of the current drive, else the current folder.
std::string response_folder(const Host& host) {
  if (std::optional<std::string> tmp = host.get_env("TMP")) {
    // TMP is tried as written first, then with every double quote removed, so "C:\Temp files" in
    // quotes becomes C:\Temp files.
    if (host.folder_exists(*tmp)) return *tmp;
    std::string unquoted = *tmp;
    unquoted.erase(std::remove(unquoted.begin(), unquoted.end(), '"'), unquoted.end());
    if (host.folder_exists(unquoted)) return unquoted;
  }
  return host.folder_exists("\\") ? std::string("\\") : std::string(".");
}

std::string in_quotes(const std::string& text) {
  return korvane::Say(TextId::JoinQuoted, korvane::ShownControls(text));
}

}  // namespace

// Trace: ["brox", "-JSWAT", "-DumpDebug", "x"] gives the debugger, the DumpDebug class and
// consumed 3, so "x" is the first argument passed on; ["brox", "y"] keeps the compiler with
// consumed 1.
ToolChoice choose_tool(const std::vector<std::string>& args) {
  ToolChoice choice{compiler_class, false, 1};
  std::size_t word = 1;
  if (args.size() > 1 && korvane::EqualsIgnoringCase(args[1], "-jswat")) {
    choice.debugger = true;
    choice.consumed = 2;
    word = 2;
  }
  if (word >= args.size()) return choice;
  std::string_view tool = args[word];
  if (!tool.empty() && tool.front() == '-') tool.remove_prefix(1);
  for (const ToolEntry& entry : dump_tools) {
    if (korvane::EqualsIgnoringCase(tool, entry.word)) {
      choice.main_class = entry.main_class;
      ++choice.consumed;
      break;
    }
  }
  return choice;
}

// The current folder comes before every PATH entry. A candidate too long to fit is skipped rather
// than shortened, and no extension is added to `name`.
std::string find_on_path(const Host& host, const std::string& name) {
  std::string here = in_folder(host.current_folder(), name);
  if (fits(here) && host.file_exists(here)) return here;
  for (const std::string& entry : path_entries(host)) {
    std::string candidate = in_folder(entry, name);
    if (fits(candidate) && host.file_exists(candidate)) return candidate;
  }
  return {};
}

std::string find_brox_jar(const Host& host, const std::string& launcher) {
  std::string path = launcher_or_found(host, launcher, "brox.exe");
  std::size_t sep = last_separator(path);
  // The folder keeps its trailing separator; when the launcher was not found, the path is empty
  // and the bare name "brox.jar" is quoted instead.
  std::string folder = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
  return quoted(folder + "brox.jar", "brox.jar");
}

std::string find_tools_jar(const Host& host) {
  std::string javac = find_on_path(host, "javac.exe");
  std::string jdk;
  std::size_t bin = last_separator(javac);
  if (bin != std::string::npos) {
    javac.resize(bin);
    std::size_t top = last_separator(javac);
    if (top != std::string::npos) jdk = javac.substr(0, top + 1) + "lib\\";
  }
  return quoted(jdk + "tools.jar", "tools.jar");
}

std::string find_tool_dir(const Host& host, const std::string& launcher) {
  std::string path = launcher_or_found(host, launcher, "preverify.exe");
  std::size_t sep = last_separator(path);
  if (sep == std::string::npos) return {};
  // Quoted without its trailing separator and with no fallback, so a folder too long to fit also
  // yields empty, and make_plan then adds no -exepath.
  return quoted(path.substr(0, sep), {});
}

std::string make_class_path(const std::string& brox_jar, const std::string& tools_jar) {
  std::string path = brox_jar + "\\;" + tools_jar;
  // Only two paths at their longest come to one character more; the JDK's
  // entry then gives way to the bare name rather than cutting either.
  if (korvane::Utf16Length(path) > class_path_limit) path = brox_jar + "\\;\"tools.jar\"";
  return path;
}

// Outside the debugger, BROX_VM is used as written, even when set to empty. In that case
// split_words gives one empty word, resolve_program finds nothing, and runtime_not_found reports
// the empty variable.
RuntimeCommand runtime_command(const Host& host, bool debugger) {
  if (!debugger) {
    std::optional<std::string> vm = host.get_env("BROX_VM");
    return {vm ? *vm : default_runtime, {}};
  }
  std::optional<std::string> java_home = host.get_env("JAVA_HOME");
  // JAVA_HOME is checked before QOR_PELL_DIR, so only the first missing one is reported; BROX_VM
  // plays no part in the debugger's command.
  if (!java_home) return {{}, korvane::Say(TextId::BroxNoJavaHome)};
  std::optional<std::string> pell = host.get_env("QOR_PELL_DIR");
  if (!pell) return {{}, korvane::Say(TextId::BroxNoPellDir)};
  std::string command = "java.exe -Xmx256m -Djava.ext.dirs=" + *java_home + "/lib -jar " + *pell +
                        "/tools/jswat/jswat.jar load -Xmx256m";
  std::replace(command.begin(), command.end(), '/', '\\');
  return {command, {}};
}

// The steps do not depend on each other's results; on an environment error the plan is still
// filled in, with an empty runtime command.
PlanResult make_plan(const Host& host, const std::vector<std::string>& args) {
  const std::string launcher = args.empty() ? std::string() : args.front();
  PlanResult result;
  Plan& plan = result.plan;
  plan.tool = choose_tool(args);
  std::string brox_jar = find_brox_jar(host, launcher);
  plan.class_path = make_class_path(brox_jar, find_tools_jar(host));
  std::string tool_dir = find_tool_dir(host, launcher);
  if (!tool_dir.empty()) plan.tool_dir_arg = "-exepath=" + tool_dir;
  RuntimeCommand runtime = runtime_command(host, plan.tool.debugger);
  plan.runtime_command = runtime.command;
  result.error = runtime.error;
  return result;
}

// Splits on single blanks without merging them: "a  b" gives "a", "" and "b", an empty text gives
// one empty word, and tabs are not separators.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (std::size_t space = text.find(' '); space != std::string::npos;
       space = text.find(' ', start)) {
    words.push_back(text.substr(start, space - start));
    start = space + 1;
  }
  words.push_back(text.substr(start));
  return words;
}

// Backslashes are copied as they come, and only the extra ones are added. A backslash followed by
// a double quote becomes three backslashes and the quote (2n + 1 with n = 1). a"b, which holds no
// blank, stays unenclosed as a\"b.
std::string quote_argument(const std::string& arg) {
  bool enclosed = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
  if (!enclosed && arg.find('"') == std::string::npos) return arg;
  std::string written;
  if (enclosed) written += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // Backslashes before a double quote escape it; doubled, and with one
      // more for the quote itself, they stand for themselves.
      if (c == '"') written.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    written += c;
  }
  if (enclosed) {
    written.append(backslashes, '\\');
    written += '"';
  }
  return written;
}

// With the default runtime, the vector starts with java.exe, -Xmx256m, -classpath, the class path
// and the class, so first is 5. BROX_OPTIONS words, added as split and without quote_argument,
// then -exepath and -noloadtool, all count among the tool's entries.
Command build_command(Host& host, const Plan& plan, const std::vector<std::string>& args) {
  Command command;
  command.argv = split_words(plan.runtime_command);
  command.argv.push_back("-classpath");
  command.argv.push_back(plan.class_path);
  command.argv.push_back(plan.tool.main_class);
  command.first = command.argv.size();
  if (plan.tool.main_class == compiler_class) {
    if (std::optional<std::string> options = host.get_env("BROX_OPTIONS")) {
      for (std::string& word : split_words(*options)) command.argv.push_back(std::move(word));
    }
    if (!plan.tool_dir_arg.empty()) command.argv.push_back(plan.tool_dir_arg);
    // The debugger's command also starts with java.exe, hence its separate test. The comparison is
    // exact, so JAVA.EXE or a full path gets -noloadtool.
    if (plan.tool.debugger || command.argv.front() != "java.exe") {
      command.argv.push_back("-noloadtool");
    }
  }
  for (std::size_t i = plan.tool.consumed; i < args.size(); ++i) {
    command.argv.push_back(quote_argument(args[i]));
  }
  host.unset_env("CLASSPATH");
  return command;
}

bool needs_response_file(const Command& command, bool debugger) {
  // Entries from first on include the BROX_OPTIONS words. With BROX_VM "j9" and ten tool entries a
  // file is needed; outside the debugger, java.exe never needs one.
  return debugger || (command.argv.front() != "java.exe" &&
                      command.argv.size() - command.first >= response_file_threshold);
}

std::string response_file_text(const Command& command) {
  std::string text;
  for (std::size_t i = command.first; i < command.argv.size(); ++i) {
    text += command.argv[i] + "\r\n";
  }
  return text;
}

std::string response_file_error(const Command& command) {
  for (std::size_t i = command.first; i < command.argv.size(); ++i) {
    const std::string& arg = command.argv[i];
    if (arg.find_first_of("\r\n") != std::string::npos) {
      return korvane::Say(TextId::BroxArgumentLineBreak, in_quotes(arg));
    }
  }
  return {};
}

std::string create_response_file(const Host& host,
                                 const std::function<Creation(const std::string&)>& create) {
  std::string folder = response_folder(host);
  // A folder without a separator at its end gets one: "." gives .\brox_2, while "\" stays as it
  // is.
  if (!ends_in_any(folder, "\\/")) folder += '\\';
  for (unsigned n = first_response_number; n < first_response_number + response_tries; ++n) {
    std::string name = folder + "brox_" + std::to_string(n);
    // Later numbers never give shorter names, so once a name does not fit, none after it will.
    if (!fits(name)) return {};
    // Names already taken are skipped without calling create; when create reports exists, the loop
    // also moves on to the next number.
    if (host.file_exists(name) || host.folder_exists(name)) continue;
    switch (create(name)) {
      case Creation::created:
        return name;
      case Creation::exists:
        continue;
      case Creation::failed:
        return {};
    }
  }
  return {};
}

Command use_response_file(const Command& command, const std::string& file) {
  Command result = command;
  result.argv.resize(command.first);
  // A temporary folder with a blank in it (common in user profiles) must
  // not cut the argument in two.
  result.argv.push_back(quote_argument('@' + file));
  return result;
}

std::string command_line(const Command& command) {
  std::string line;
  // No quoting is added here: the runtime's words and the class path go as they are, and the
  // tool's entries were already quoted by build_command or use_response_file.
  for (std::size_t i = 0; i < command.argv.size(); ++i) {
    if (i > 0) line += ' ';
    line += command.argv[i];
  }
  return line;
}

std::string resolve_program(const Host& host, const std::string& name) {
  if (name.empty()) return {};
  // Only the part after the last "\", "/" or ":" is checked for a dot, so C:\a.b\java still gets
  // the four extensions tried, in their listed order.
  std::size_t folder_end = name.find_last_of("\\/:");
  std::size_t base = folder_end == std::string::npos ? 0 : folder_end + 1;
  std::vector<std::string> names;
  if (name.find('.', base) != std::string::npos) {
    names.push_back(name);
  } else {
    for (const char* ext : {".com", ".exe", ".bat", ".cmd"}) names.push_back(name + ext);
  }
  if (folder_end != std::string::npos) {
    for (const std::string& candidate : names) {
      if (host.file_exists(candidate)) return candidate;
    }
    return {};
  }
  std::vector<std::string> folders{host.current_folder()};
  std::vector<std::string> entries = path_entries(host);
  folders.insert(folders.end(), entries.begin(), entries.end());
  // Each folder is tried with every candidate before the next folder, so java.bat in the current
  // folder wins over a java.exe on PATH.
  for (const std::string& folder : folders) {
    for (const std::string& candidate : names) {
      std::string path = in_folder(folder, candidate);
      if (host.file_exists(path)) return path;
    }
  }
  return {};
}

namespace {

// BROX_VM as the runtime command's source; the debugger does not read it.
std::optional<std::string> runtime_variable(const Host& host, bool debugger) {
  return debugger ? std::nullopt : host.get_env("BROX_VM");
}

// The runtime's name in quotes, and where it came from when BROX_VM set it.
std::string runtime_named(const Host& host, const std::string& name, bool debugger) {
  std::string text = in_quotes(name);
  if (runtime_variable(host, debugger)) text += korvane::Say(TextId::BroxRuntimeFromVariable);
  return text;
}

}  // namespace

std::string runtime_not_found(const Host& host, const std::string& name, bool debugger) {
  // An empty name comes from BROX_VM being empty or starting with a blank; the message quotes the
  // variable's value.
  if (name.empty()) {
    return korvane::Say(TextId::BroxRuntimeVariableEmpty,
                        in_quotes(runtime_variable(host, debugger).value_or("")));
  }
  std::string text = korvane::Say(TextId::BroxRuntimeNotFound, runtime_named(host, name, debugger));
  std::size_t folder_end = name.find_last_of("\\/:");
  std::size_t base = folder_end == std::string::npos ? 0 : folder_end + 1;
  // Follows resolve_program's steps: the extension note when the base name has no dot, then either
  // the folder that was given, or the current folder and PATH, where an unset PATH and a PATH with
  // no non-empty entry get different messages.
  if (name.find('.', base) == std::string::npos) text += korvane::Say(TextId::BroxTriedExtensions);
  if (folder_end != std::string::npos) return text + korvane::Say(TextId::BroxNoSuchFile);
  std::string folder = in_quotes(host.current_folder());
  std::vector<std::string> entries = path_entries(host);
  if (!host.get_env("PATH")) return text + korvane::Say(TextId::BroxNotInFolderNoPath, folder);
  if (entries.empty()) return text + korvane::Say(TextId::BroxNotInFolderEmptyPath, folder);
  std::string folders;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) folders += korvane::Say(TextId::JoinListSeparator);
    folders += in_quotes(entries[i]);
  }
  return text + korvane::Say(TextId::BroxNotInFolderOrPath, folder, folders);
}

namespace {

// The names of the command interpreter's file and of the script hosts', and
// those their version resources give them, where the original file name may
// end in ".mui" too.
constexpr std::array<std::string_view, 2> interpreter_files{"cmd.exe", "command.com"};
constexpr std::array<std::string_view, 4> interpreter_names{"cmd", "cmd.exe", "command",
                                                            "command.com"};
constexpr std::array<std::string_view, 6> script_host_files{
    "powershell.exe", "powershell_ise.exe", "pwsh.exe", "wscript.exe", "cscript.exe", "mshta.exe"};
constexpr std::array<std::string_view, 13> script_host_names{
    "powershell",  "powershell.exe", "powershell_ise", "powershell_ise.exe", "pwsh",
    "pwsh.exe",    "pwsh.dll",       "wscript",        "wscript.exe",        "cscript",
    "cscript.exe", "mshta",          "mshta.exe"};

// `name` without the dots and blanks at its end, which the system drops.
std::string_view without_trailing_dots(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return name;
}

template <std::size_t n>
bool is_one_of(std::string_view name, const std::array<std::string_view, n>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view one) { return korvane::EqualsIgnoringCase(name, one); });
}

// The file name of a path, without the dots and blanks at its end.
std::string_view file_name(std::string_view program) {
  std::size_t folder_end = program.find_last_of("\\/:");
  return without_trailing_dots(
      program.substr(folder_end == std::string::npos ? 0 : folder_end + 1));
}

// A name from a version resource, without ".mui" at its end.
std::string_view version_name(std::string_view name) {
  name = without_trailing_dots(name);
  constexpr std::string_view mui = ".mui";
  if (name.size() > mui.size() &&
      korvane::EqualsIgnoringCase(name.substr(name.size() - mui.size()), mui)) {
    name.remove_suffix(mui.size());
  }
  return name;
}

// Why `program` is the command interpreter or a script host, or empty when
// it is not known to be.
std::string interpreter_kind(const Host& host, const std::string& program) {
  // Checks in order: the file name against the interpreter files, then the script host files, then
  // each version name (interpreter names before script host names), then whether the system
  // reports it as a copy.
  std::string_view name = file_name(program);
  if (is_one_of(name, interpreter_files)) return korvane::Say(TextId::BroxInterpreter);
  if (is_one_of(name, script_host_files))
    return korvane::Say(TextId::BroxScriptHost, in_quotes(std::string(name)));
  ProgramIdentity identity = host.identify(program);
  for (const std::string& named : identity.version_names) {
    if (is_one_of(version_name(named), interpreter_names))
      return korvane::Say(TextId::BroxInterpreterByVersion, in_quotes(named));
    if (is_one_of(version_name(named), script_host_names))
      return korvane::Say(TextId::BroxScriptHostByVersion, in_quotes(named));
  }
  if (!identity.copy_of.empty()) {
    bool interpreter = is_one_of(file_name(identity.copy_of), interpreter_files);
    return korvane::Say(interpreter ? TextId::BroxInterpreterCopy : TextId::BroxScriptHostCopy,
                        in_quotes(identity.copy_of));
  }
  return {};
}

}  // namespace

std::string runtime_refused(const Host& host, const std::string& program, bool debugger) {
  std::string why;
  if (korvane::NamesBatchScript(program)) {
    why = korvane::Say(TextId::BroxWhyBatchFile);
  } else if (std::string kind = interpreter_kind(host, program); !kind.empty()) {
    why = korvane::Say(TextId::BroxWhyInterpreter, kind);
  } else {
    return {};
  }
  return korvane::Say(TextId::BroxRuntimeRefused, runtime_named(host, program, debugger), why);
}

std::string runtime_not_started(const std::string& program, const std::string& reason) {
  return korvane::Say(TextId::BroxCannotStart, in_quotes(program), reason);
}

std::string runtime_not_waited(const std::string& program, const std::string& reason) {
  return korvane::Say(TextId::BroxCannotWait, in_quotes(program), reason);
}

std::string exit_code_unknown(const std::string& program, const std::string& reason) {
  return korvane::Say(TextId::BroxExitCodeUnknown, in_quotes(program), reason);
}

int exit_code(int result) { return result == -1 ? 1 : result; }

bool altered_copy(std::string_view candidate, std::string_view original) {
  // The size window is a quarter either way, rounded down: an original of 4000 bytes admits
  // candidates of 3000 to 5000 bytes; below 4 bytes the sizes must be equal.
  if (original.empty() || candidate.size() < original.size() - original.size() / 4 ||
      candidate.size() > original.size() + original.size() / 4)
    return false;
  const std::size_t blocks = (original.size() + copy_block - 1) / copy_block;
  std::size_t found = 0;
  for (std::size_t i = 0; i < blocks; ++i) {
    std::size_t begin = i * copy_block;
    std::string_view block = original.substr(begin, copy_block);
    // At the same place from the start, or from the end after bytes put in
    // or taken out before it.
    std::size_t from_end = original.size() - begin;
    // Each guard keeps substr's position within the candidate. Trace: for an 8192-byte original
    // with 8 bytes put in at its start, block 1 compared from the end at 8200 - 4096 = 4104
    // matches, and block 0 at 8 matches, so 2 of 2 are found.
    if ((begin <= candidate.size() && candidate.substr(begin, block.size()) == block) ||
        (from_end <= candidate.size() &&
         candidate.substr(candidate.size() - from_end, block.size()) == block))
      ++found;
  }
  // Three in four, rounded up: of 10 blocks 8 must match (32 >= 30), and 7 are too few (28 < 30).
  return found * 4 >= blocks * 3;
}

}  // namespace brox
