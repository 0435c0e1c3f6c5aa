/*
 * Implements the command-line reading declared in runtime.h. ParseInvocation separates runtime
 * options from the main class and the tool's arguments, and SplitClassPath turns class path text
 * into entries. ExpandResponseFiles replaces "@file" arguments through a reader the caller
 * supplies. ResolveMainClass maps the main class to a Tool after classifying class path files
 * through the caller's probe. Nothing here touches the file system itself, so the caller decides
 * how files are read and classified.
 */
#include "runtime.h"

#include <algorithm>
#include <array>

namespace jsim {

namespace {

// Main classes that are recognized as platform tools but are only answered with a not-provided
// message (Tool::kOtherDump).
constexpr std::array<std::string_view, 7> kOtherDumpClasses = {
    "net.qor.tools.dumppersistable.DumpPersistable",
    "net.qor.tools.dumpsigner.DumpSigner",
    "net.qor.tools.dumpclassfile.DumpClassfile",
    "net.qor.tools.dumpdebug.DumpDebug",
    "net.qor.tools.dumpdepend.DumpDepend",
    "net.qor.tools.eviscerateclass.EviscerateClass",
    "net.qor.tools.dumpmethodrefs.DumpMethodRefs",
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Folds ASCII letters only, so the comparison does not depend on the current locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

// Options a real runtime takes that change nothing here.
bool IsIgnoredOption(std::string_view arg) {
  // Prefixes cover whole option families, such as -Xmx512m, -Dname=value, -ea:pkg... or
  // -verbose:gc. The words in the second list must match exactly.
  for (std::string_view prefix :
       {"-X", "-D", "-ea", "-da", "-enableassertions", "-disableassertions", "-verbose"}) {
    if (StartsWith(arg, prefix)) return true;
  }
  for (std::string_view word : {"-esa", "-dsa", "-enablesystemassertions",
                                "-disablesystemassertions", "-server", "-client", "-d32", "-d64"}) {
    if (arg == word) return true;
  }
  return false;
}

// Takes everything after the last \, / or :, so "C:brox.jar" and "lib/brox.jar" both give
// "brox.jar".
std::string FileName(std::string_view path) {
  std::size_t sep = path.find_last_of("\\/:");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// Adds a backslash only when the folder does not already end in a separator or a drive colon: "."
// gives ".\Program.class" and "C:" gives "C:Program.class". SplitClassPath never yields an empty
// folder.
std::string InFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':')) {
    return folder + name;
  }
  return folder + '\\' + name;
}

// Three lines for standard error in the style of a JVM's class-not-found error; the last one says
// why.
std::vector<std::string> ClassNotFound(const std::string& main_class, const std::string& why) {
  return {"Error: Could not find or load main class " + main_class,
          "Caused by: java.lang.ClassNotFoundException: " + main_class,
          "(korvane simulator's stand-in runtime: " + why + ")"};
}

}  // namespace

Invocation ParseInvocation(const std::vector<std::string>& args,
                           const std::optional<std::string>& classpath_env) {
  Invocation result;
  std::optional<std::string> class_path = classpath_env;
  std::size_t i = 0;
  // Options end at the first argument that does not start with '-', and an empty argument also
  // ends them. That argument is the main class, and everything after it goes to the tool, even
  // when it starts with '-'.
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || arg.front() != '-') break;
    // The last -cp or -classpath given wins over earlier ones and over CLASSPATH.
    if (arg == "-classpath" || arg == "-cp") {
      if (++i == args.size()) {
        result.error = "Error: " + arg + " requires a class path";
        return result;
      }
      class_path = args[i];
    } else if (arg == "-version") {
      result.show_version = true;
      return result;
    } else if (arg == "-jar") {
      result.error = "Error: the korvane simulator's stand-in runtime does not run -jar archives";
      return result;
    } else if (!IsIgnoredOption(arg)) {
      result.error =
          "Unrecognized option: " + arg + "\nError: Could not create the Java Virtual Machine.";
      return result;
    }
  }
  if (i == args.size()) {
    result.error =
        "Usage: java [-options] class [args...]\n"
        "(korvane simulator's stand-in runtime)";
    return result;
  }
  // With neither an option nor CLASSPATH, only the current folder is searched.
  result.class_path = class_path ? SplitClassPath(*class_path) : std::vector<std::string>{"."};
  result.main_class = args[i];
  result.tool_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  return result;
}

std::vector<std::string> SplitClassPath(std::string_view text) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    // A find result of npos is clamped to the end, so the last element is still taken even when it
    // is empty: "a;" gives "a" and ".".
    std::size_t end = std::min(text.find(';', start), text.size());
    std::string entry(text.substr(start, end - start));
    // "C:\" keeps its backslash while "lib\\" becomes "lib". A lone "\" also stays, because at
    // least one character must remain.
    bool drive_root = entry.size() == 3 && entry[1] == ':';
    while (entry.size() > 1 && entry.back() == '\\' && !drive_root) entry.pop_back();
    entries.push_back(entry.empty() ? "." : entry);
    if (end == text.size()) break;
    start = end + 1;
  }
  return entries;
}

std::vector<std::string> ParseResponseFile(std::string_view text) {
  std::vector<std::string> args;
  std::size_t start = 0;
  // A line holding just "" gives an empty argument, while an empty line gives none.
  while (start < text.size()) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
      args.emplace_back(line.substr(1, line.size() - 2));
    } else if (!line.empty()) {
      args.emplace_back(line);
    }
    start = end + 1;
  }
  return args;
}

// Expansion goes one level deep: arguments read from a response file are not expanded again, even
// when they begin with '@'. When a file cannot be read, args is left as it was.
bool ExpandResponseFiles(std::vector<std::string>* args, const ReadText& read, std::string* error) {
  std::vector<std::string> expanded;
  for (const std::string& arg : *args) {
    if (arg.empty() || arg.front() != '@') {
      expanded.push_back(arg);
      continue;
    }
    std::optional<std::string> text = read(arg.substr(1));
    if (!text) {
      *error = "Error: cannot read the response file " + arg.substr(1);
      return false;
    }
    for (std::string& inner : ParseResponseFile(*text)) expanded.push_back(std::move(inner));
  }
  *args = std::move(expanded);
  return true;
}

// Tool classes need brox.jar: entries are tried in order, and entries with another file name or a
// missing file are skipped. The first existing brox.jar decides the outcome, and kOther fails
// without looking further. Program and Program1 likewise stop at the first folder holding the
// class file.
Resolution ResolveMainClass(const Invocation& invocation, const Probe& probe) {
  const std::string& main_class = invocation.main_class;
  std::optional<Tool> tool;
  if (main_class == "net.qor.tools.compiler.Compiler") {
    tool = Tool::kCompiler;
  } else if (main_class == "net.qor.tools.dumpcodfile.DumpCodfile") {
    tool = Tool::kDumpCodfile;
  } else if (std::find(kOtherDumpClasses.begin(), kOtherDumpClasses.end(), main_class) !=
             kOtherDumpClasses.end()) {
    tool = Tool::kOtherDump;
  }
  if (tool) {
    for (const std::string& entry : invocation.class_path) {
      if (!SameIgnoringCase(FileName(entry), "brox.jar")) continue;
      switch (probe(entry)) {
        case FileKind::kStandIn:
          return {tool, {}};
        case FileKind::kOther:
          return {std::nullopt,
                  ClassNotFound(main_class, entry + " is not the simulator's stand-in "
                                                    "archive; it runs no real tools")};
        case FileKind::kMissing:
          break;
      }
    }
    return {std::nullopt, ClassNotFound(main_class, "no existing brox.jar on the class path")};
  }
  if (main_class == "Program" || main_class == "Program1") {
    for (const std::string& entry : invocation.class_path) {
      std::string file = InFolder(entry, main_class + ".class");
      switch (probe(file)) {
        case FileKind::kStandIn:
          return {main_class == "Program" ? Tool::kProgram : Tool::kProgram1, {}};
        case FileKind::kOther:
          return {std::nullopt,
                  ClassNotFound(main_class, file + " is not one of the simulator's stand-in "
                                                   "classes; it runs no real class files")};
        case FileKind::kMissing:
          break;
      }
    }
    return {std::nullopt,
            ClassNotFound(main_class, "no " + main_class + ".class in a folder on the class path")};
  }
  return {std::nullopt, ClassNotFound(main_class,
                                      "it runs only the platform tools in brox.jar "
                                      "and the inspection classes")};
}

}  // namespace jsim
