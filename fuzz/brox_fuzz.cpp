// brox's decisions on any launcher arguments and any machine: the input is
// text, one item a line, its first character saying what the line is:
//   a  an argument of the launcher (the first one is its path)
//   e  an environment variable, NAME=value
//   f  an existing file        d  an existing folder        c  the current folder
//   v  a name in a file's version resource, path|name
//   s  a file that is a copy of the system's command interpreter
// Other lines are ignored. Checked: the vector keeps its fixed entries and
// every passed-on argument, written so that the platform's rules read it back
// whole (command_line_oracle.h), paths looked at stay within the limit, the
// class path within its limit, the response file holds the tool's arguments
// or is refused for a line break, and a runtime that is a batch file or a
// copy of the interpreter is refused on one line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "broxcore.h"
#include "check.h"
#include "command_line_oracle.h"
#include "korvane/command_line.h"

namespace {

using fuzz::Require;
using fuzz::Utf16Units;

class FuzzHost final : public brox::Host {
 public:
  bool file_exists(const std::string& path) const override {
    Look(path);
    return files.count(path) > 0;
  }
  bool folder_exists(const std::string& path) const override { return folders.count(path) > 0; }
  std::optional<std::string> get_env(const std::string& name) const override {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void unset_env(const std::string& name) override { env.erase(name); }
  std::string current_folder() const override { return cwd; }
  brox::ProgramIdentity identify(const std::string& path) const override {
    auto it = identities.find(path);
    return it == identities.end() ? brox::ProgramIdentity{} : it->second;
  }

  std::set<std::string> files;
  std::set<std::string> folders;
  std::map<std::string, std::string> env;
  std::map<std::string, brox::ProgramIdentity> identities;
  std::string cwd = "C:\\work";
  // Whether the paths looked at are held to the path limit.
  bool limited = false;

 private:
  void Look(const std::string& path) const {
    if (limited) Require(Utf16Units(path) < brox::path_limit, "no path looked at is too long");
  }
};

struct Input {
  FuzzHost host;
  std::vector<std::string> args;
};

Input Read(std::string_view text) {
  Input input;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    std::string item(line.substr(1));
    switch (line.front()) {
      case 'a':
        input.args.push_back(item);
        break;
      case 'e': {
        std::size_t equals = item.find('=');
        if (equals != std::string::npos)
          input.host.env[item.substr(0, equals)] = item.substr(equals + 1);
        break;
      }
      case 'f':
        input.host.files.insert(item);
        break;
      case 'd':
        input.host.folders.insert(item);
        break;
      case 'c':
        input.host.cwd = item;
        break;
      case 'v': {
        std::size_t bar = item.find('|');
        if (bar != std::string::npos)
          input.host.identities[item.substr(0, bar)].version_names.push_back(item.substr(bar + 1));
        break;
      }
      case 's':
        input.host.identities[item].copy_of = "C:\\Windows\\system32\\cmd.exe";
        break;
      default:
        break;
    }
  }
  return input;
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < ' ' || c == 0x7F; }

bool IsJswat(std::string_view word) {
  constexpr std::string_view jswat = "-jswat";
  if (word.size() != jswat.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    if (c != jswat[i]) return false;
  }
  return true;
}

std::string Joined(const std::vector<std::string>& words, char separator) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += separator;
    text += words[i];
  }
  return text;
}

void CheckSplitWords(const std::string& text) {
  std::vector<std::string> words = brox::split_words(text);
  Require(Joined(words, ' ') == text, "the words joined by spaces give the text back");
  for (const std::string& word : words)
    Require(word.find(' ') == std::string::npos, "a word holds no space");
}

void CheckPlan(const brox::Plan& plan, const std::vector<std::string>& args) {
  const brox::ToolChoice& tool = plan.tool;
  Require(tool.consumed >= 1 && tool.consumed <= 3, "one to three arguments are consumed");
  Require(tool.consumed <= std::max<std::size_t>(args.size(), 1),
          "only arguments that are there are consumed");
  Require(tool.debugger == (args.size() > 1 && IsJswat(args[1])),
          "the debugger is chosen by -jswat only");
  Require(Utf16Units(plan.class_path) <= brox::class_path_limit, "the class path fits its limit");
  Require(plan.tool_dir_arg.empty() ||
              (plan.tool_dir_arg.starts_with("-exepath=\"") && plan.tool_dir_arg.ends_with('"') &&
               Utf16Units(plan.tool_dir_arg) < brox::path_limit + 9),
          "the tool folder is quoted and fits");
}

void CheckCommand(const brox::Command& command, const brox::Plan& plan,
                  const std::vector<std::string>& args) {
  std::vector<std::string> runtime = brox::split_words(plan.runtime_command);
  Require(command.first == runtime.size() + 3 && command.argv.size() >= command.first,
          "the tool's arguments follow the main class");
  Require(std::equal(runtime.begin(), runtime.end(), command.argv.begin()),
          "the vector starts with the runtime command's words");
  Require(command.argv[command.first - 3] == "-classpath" &&
              command.argv[command.first - 2] == plan.class_path &&
              command.argv[command.first - 1] == plan.tool.main_class,
          "the class path and the main class come after the runtime");
  std::size_t passed = args.size() > plan.tool.consumed ? args.size() - plan.tool.consumed : 0;
  Require(command.argv.size() - command.first >= passed, "every passed-on argument is there");
  std::size_t at = command.argv.size() - passed;
  for (std::size_t i = plan.tool.consumed; i < args.size(); ++i, ++at) {
    const std::string& arg = args[i];
    std::optional<std::vector<std::string>> read =
        fuzz::SplitArguments("java.exe " + command.argv[at]);
    Require(read && *read == std::vector<std::string>{"java.exe", arg},
            "the runtime reads a passed-on argument back whole");
  }
  Require(brox::command_line(command) == Joined(command.argv, ' '),
          "the command line joins the vector with spaces");

  std::string text = brox::response_file_text(command);
  std::string expected;
  for (std::size_t i = command.first; i < command.argv.size(); ++i)
    expected += command.argv[i] + "\r\n";
  Require(text == expected, "the response file holds the tool's arguments, one a line");
  bool broken = std::any_of(
      command.argv.begin() + static_cast<std::ptrdiff_t>(command.first), command.argv.end(),
      [](const std::string& arg) { return arg.find_first_of("\r\n") != std::string::npos; });
  Require(brox::response_file_error(command).empty() != broken,
          "a response file is refused exactly when a line would break");
}

void CheckResponseFile(brox::Host& host, const brox::Command& command) {
  std::string made;
  std::string file = brox::create_response_file(host, [&](const std::string& name) {
    Require(made.empty(), "one file is made");
    made = name;
    return brox::Creation::created;
  });
  Require(file == made, "the file made is the one named");
  Require(file.empty() ||
              (Utf16Units(file) < brox::path_limit && file.find("brox_") != std::string::npos),
          "the response file's name fits");
  if (file.empty()) return;
  brox::Command short_command = brox::use_response_file(command, file);
  Require(short_command.argv.size() == command.first + 1,
          "the response file replaces the tool's arguments");
  std::optional<std::vector<std::string>> read =
      fuzz::SplitArguments("java.exe " + short_command.argv.back());
  Require(read && *read == std::vector<std::string>{"java.exe", '@' + file},
          "the runtime reads the file's name after an @ back whole");
}

// Whether a response file is used, and the line naming a runtime that is
// not found: one line, naming the runtime as it was written.
void CheckRuntimeNotFound(const brox::Host& host, const brox::Command& command, bool debugger) {
  const std::string& runtime = command.argv.front();
  if (!debugger && runtime == "java.exe")
    Require(!brox::needs_response_file(command, debugger),
            "the default runtime never gets a response file");
  std::string line = brox::runtime_not_found(host, runtime, debugger);
  Require(std::none_of(line.begin(), line.end(), IsControl),
          "the missing runtime is named on one line");
  bool plain = !runtime.empty() && std::none_of(runtime.begin(), runtime.end(), IsControl);
  Require(!plain || line.find("“" + runtime + "”") != std::string::npos,
          "the missing runtime is named as written");
}

// The line refusing a runtime: one line naming it as written, given for a
// batch file and for a copy of the interpreter whatever its name.
void CheckRuntimeRefused(const brox::Host& host, const std::string& program, bool debugger) {
  std::string line = brox::runtime_refused(host, program, debugger);
  bool plain = !program.empty() && std::none_of(program.begin(), program.end(), IsControl);
  Require(std::none_of(line.begin(), line.end(), IsControl), "a refusal is one line");
  Require(line.empty() || !plain || line.find("“" + program + "”") != std::string::npos,
          "a refused runtime is named as written");
  if (korvane::NamesBatchScript(program) || !host.identify(program).copy_of.empty())
    Require(!line.empty(), "a batch file or a copy of the interpreter is refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Input input = Read(text);
  FuzzHost& host = input.host;
  CheckSplitWords(std::string(text));

  host.limited = true;
  brox::PlanResult result = brox::make_plan(host, input.args);
  host.limited = false;
  CheckPlan(result.plan, input.args);
  if (!result.error.empty()) {
    Require(result.plan.runtime_command.empty() && result.plan.tool.debugger,
            "only the debugger's environment can be missing");
    return 0;
  }
  brox::Command command = brox::build_command(host, result.plan, input.args);
  Require(!host.get_env("CLASSPATH"), "the runtime does not inherit CLASSPATH");
  CheckCommand(command, result.plan, input.args);
  host.limited = true;
  CheckResponseFile(host, command);
  host.limited = false;
  std::string program = brox::resolve_program(host, command.argv.front());
  CheckRuntimeNotFound(host, command, result.plan.tool.debugger);
  // Each file the input gives an identity is checked as a runtime found.
  if (!program.empty()) CheckRuntimeRefused(host, program, result.plan.tool.debugger);
  for (const auto& [path, identity] : host.identities)
    CheckRuntimeRefused(host, path, result.plan.tool.debugger);
  return 0;
}
