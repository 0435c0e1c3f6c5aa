// The korvane simulator's stand-in Java runtime: reads a Java command line
// and runs the stand-in compiler, dump tool or inspection class that the
// main class names. It runs no Java code.
#include <windows.h>

// unzip.h first: iowin32.h uses zlib's macros without including it.
#include <unzip.h>

#include <iowin32.h>

#include <optional>
#include <string>
#include <vector>

#include "codfile.h"
#include "kwin/text.h"
#include "runtime.h"
#include "tools.h"

namespace {

// Limit on what the compiler inflates from one archive.
constexpr std::uint64_t kMaxArchiveBytes = 512ull * 1024 * 1024;

// Lines to a console as Unicode, otherwise in the ANSI code page.
void Print(DWORD handle, const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last one included, ends in CR LF, so an empty list writes nothing.
  for (const std::string& line : lines) text += line + "\r\n";
  HANDLE out = GetStdHandle(handle);
  DWORD mode = 0;
  DWORD written = 0;
  // GetConsoleMode fails on a pipe or a file, which is how a redirected stream is told apart from
  // a console.
  if (GetConsoleMode(out, &mode)) {
    std::wstring wide = kwin::Widen(text);
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::string bytes = kwin::ToCodePage(text, CP_ACP);
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void Out(const std::vector<std::string>& lines) { Print(STD_OUTPUT_HANDLE, lines); }
void Err(const std::vector<std::string>& lines) { Print(STD_ERROR_HANDLE, lines); }

// Writes one line to standard error and gives exit code 1, so a caller can simply return
// Fail(...).
int Fail(const std::string& line) {
  Err({line});
  return 1;
}

// nullopt means the variable is unset, and an empty string means a zero return for any other
// reason. The last error is cleared first, so a stale ERROR_ENVVAR_NOT_FOUND cannot be mistaken
// for the answer.
std::optional<std::string> EnvVar(const wchar_t* name) {
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  // The size query counts the terminating null, but the copying call returns the length without
  // it, so resize drops the terminator.
  value.resize(GetEnvironmentVariableW(name, value.data(), n));
  return kwin::Narrow(value);
}

// True only for an existing path that is not a folder; a path whose attributes cannot be read also
// counts as no file.
bool IsFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(kwin::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads the whole file in 64 KiB chunks. Other processes may read the file meanwhile but not write
// it. On failure, error names the path and the system message, and bytes may already hold what was
// read.
bool ReadBytes(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* error) {
  HANDLE file = CreateFileW(kwin::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot read " + path + ": " + kwin::SystemErrorText(GetLastError());
    return false;
  }
  bytes->clear();
  std::uint8_t buffer[65536];
  DWORD n = 0;
  bool ok = true;
  // A successful ReadFile that returns zero bytes marks the end of the file.
  while ((ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0) {
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
  if (!ok) *error = "cannot read " + path + ": " + kwin::SystemErrorText(GetLastError());
  CloseHandle(file);
  return ok;
}

// Creates or truncates the file and writes everything in one call, requiring every byte to be
// written. The result of closing counts too, and on any failure the file is deleted so no partial
// output stays behind.
bool WriteBytes(const std::string& path, const void* data, std::size_t size, std::string* error) {
  std::wstring wide = kwin::Widen(path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot write " + path + ": " + kwin::SystemErrorText(GetLastError());
    return false;
  }
  DWORD written = 0;
  bool ok = WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
  if (!ok) *error = "cannot write " + path + ": " + kwin::SystemErrorText(GetLastError());
  ok = CloseHandle(file) && ok;
  if (!ok) DeleteFileW(wide.c_str());
  return ok;
}

// A text file as UTF-8: UTF-8 when it is valid UTF-8, else the ANSI code
// page.
std::string TextOf(const std::vector<std::uint8_t>& bytes) {
  // With MB_ERR_INVALID_CHARS, a size query returns 0 for any invalid sequence, so it decides the
  // encoding without converting. An empty file returns early, because a zero-length query would
  // also return 0.
  std::string raw(bytes.begin(), bytes.end());
  if (raw.empty()) return raw;
  bool utf8 = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, raw.data(),
                                  static_cast<int>(raw.size()), nullptr, 0) > 0;
  return utf8 ? raw : kwin::FromCodePage(raw, CP_ACP);
}

// Uses the zip library's wide-character Windows file functions, so paths outside the ANSI code
// page open. Returns nullptr when the file cannot be opened as a ZIP archive.
unzFile OpenZip(const std::string& path) {
  zlib_filefunc64_def io;
  fill_win32_filefunc64W(&io);
  std::wstring wide = kwin::Widen(path);
  return unzOpen2_64(wide.c_str(), &io);
}

// Inflates every file entry in directory order and skips folder entries, whose names end in '/'.
// It fails on an encrypted entry, on a declared total above kMaxArchiveBytes, on a short or
// failing read, or on a damaged directory. After a failure, entries may already hold the entries
// read before it.
bool ReadArchive(const std::string& path, std::vector<jsim::ArchiveEntry>* entries,
                 std::string* error) {
  if (!IsFile(path)) {
    *error = "the JAR file " + path + " does not exist";
    return false;
  }
  unzFile zip = OpenZip(path);
  if (zip == nullptr) {
    *error = path + " is not a ZIP archive (a JAR is one)";
    return false;
  }
  std::uint64_t total = 0;
  int rc = unzGoToFirstFile(zip);
  while (rc == UNZ_OK) {
    unz_file_info64 info;
    char name[1024];
    // A failed info read leaves rc at UNZ_OK, so after the loop it is reported as a damaged
    // directory.
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      break;
    }
    std::string entry_name = name;
    // Bit 0 of the ZIP general-purpose flag marks an encrypted entry, which is refused rather than
    // read.
    if (info.flag & 1) {
      *error = path + ": the entry " + entry_name + " is encrypted";
      unzClose(zip);
      return false;
    }
    // The total adds the sizes declared in the directory, so the limit stops the archive before
    // the entry that would pass it is inflated. For example, with two entries of 300 MiB, the
    // first is read and the second stops it at 600 MiB.
    total += info.uncompressed_size;
    if (total > kMaxArchiveBytes) {
      *error = path + ": the archive holds more than 512 MiB";
      unzClose(zip);
      return false;
    }
    if (!entry_name.empty() && entry_name.back() != '/') {
      jsim::ArchiveEntry entry{entry_name, {}};
      entry.bytes.reserve(static_cast<std::size_t>(info.uncompressed_size));
      bool ok = unzOpenCurrentFile(zip) == UNZ_OK;
      char buffer[65536];
      int n = 0;
      while (ok && (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
        entry.bytes.insert(entry.bytes.end(), buffer, buffer + n);
      }
      // A good entry ends with a read returning 0 rather than a negative error, and with exactly
      // the declared size. unzCloseCurrentFile runs even after a failed read, and its own result
      // counts as well.
      ok = ok && n == 0 && entry.bytes.size() == info.uncompressed_size;
      ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
      if (!ok) {
        *error = path + ": the entry " + entry_name + " is damaged";
        unzClose(zip);
        return false;
      }
      entries->push_back(std::move(entry));
    }
    rc = unzGoToNextFile(zip);
  }
  unzClose(zip);
  // Only reaching the end of the list shows that every entry was visited.
  if (rc != UNZ_END_OF_LIST_OF_FILE) {
    *error = path + ": the archive's directory is damaged";
    return false;
  }
  return true;
}

// Classifies a class path candidate for ResolveMainClass; a missing path or a folder is kMissing.
// A file ending in .jar (any case) is kStandIn only when its directory holds kStandInArchiveEntry.
// Any other file is kStandIn only when it begins with the bytes of kStandInClassMarker. A file
// that cannot be opened or read is kOther.
jsim::FileKind ProbeFile(const std::string& path) {
  if (!IsFile(path)) return jsim::FileKind::kMissing;
  // The length must be over 4, so a file named just ".jar" is read as a class file rather than
  // opened as an archive.
  if (path.size() > 4 && _stricmp(path.c_str() + path.size() - 4, ".jar") == 0) {
    unzFile zip = OpenZip(path);
    if (zip == nullptr) return jsim::FileKind::kOther;
    bool stand_in = unzLocateFile(zip, jsim::kStandInArchiveEntry, 0) == UNZ_OK;
    unzClose(zip);
    return stand_in ? jsim::FileKind::kStandIn : jsim::FileKind::kOther;
  }
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ReadBytes(path, &bytes, &error)) return jsim::FileKind::kOther;
  // A string_view built from the char array stops at its terminating null, so only the marker's
  // text is compared.
  std::string_view marker = jsim::kStandInClassMarker;
  bool stand_in =
      bytes.size() >= marker.size() && std::equal(marker.begin(), marker.end(), bytes.begin());
  return stand_in ? jsim::FileKind::kStandIn : jsim::FileKind::kOther;
}

// Prints the banner, checks the arguments, and checks that each import archive exists without
// reading it. It then reads the input JAR and the optional JAD, builds and encodes the module, and
// writes codename + ".cod". A codename of "out\App" therefore writes out\App.cod. Any failure
// prints "Error: ..." and returns 1.
int RunCompiler(const std::vector<std::string>& args) {
  Out({jsim::kCompilerBanner});
  jsim::CompilerOptions options;
  std::string error;
  if (!jsim::ParseCompilerArgs(args, &options, &error)) return Fail("Error: " + error);
  for (const std::string& archive : options.imports) {
    if (!IsFile(archive)) return Fail("Error: the import archive " + archive + " does not exist");
    Out({"Import " + archive});
  }
  Out({"Reading " + options.jar});
  std::vector<jsim::ArchiveEntry> entries;
  if (!ReadArchive(options.jar, &entries, &error)) return Fail("Error: " + error);
  std::size_t bytes = 0;
  for (const jsim::ArchiveEntry& entry : entries) bytes += entry.bytes.size();
  Out({"  " + std::to_string(entries.size()) + " entries, " + std::to_string(bytes) + " bytes"});
  // JAD attributes override the manifest's inside BuildModule.
  std::map<std::string, std::string> jad;
  if (!options.jad.empty()) {
    Out({"Reading " + options.jad});
    std::vector<std::uint8_t> text;
    if (!ReadBytes(options.jad, &text, &error)) return Fail("Error: " + error);
    jad = jsim::ParseAttributes(TextOf(text));
  }
  cod::Module module;
  if (!jsim::BuildModule(options, entries, jad, &module, &error)) return Fail("Error: " + error);
  std::vector<std::uint8_t> file;
  cod::Encode(module, &file, &error);
  std::string target = options.codename + ".cod";
  Out({"Writing " + target});
  if (!WriteBytes(target, file.data(), file.size(), &error)) return Fail("Error: " + error);
  Out({"  module " + module.name + ", version " + module.version + ", " +
           (module.kind == cod::Kind::kApplication ? "application" : "library") + ", " +
           std::to_string(module.calls.size()) + " API members called, " +
           std::to_string(file.size()) + " bytes",
       "Done."});
  return 0;
}

// Read errors already name the path; decode errors get it added here.
bool ReadModule(const std::string& path, cod::Module* module, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadBytes(path, &bytes, error)) return false;
  std::string why;
  if (!cod::Decode(bytes, module, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

// Program prints the signature report only. Program1 prints the call report and also writes a
// SpreadsheetML table beside the COD file, so "C:\m\App.cod" gets "C:\m\App.xml".
int RunInspector(jsim::Tool tool, const std::vector<std::string>& args) {
  const char* name = tool == jsim::Tool::kProgram ? "Program" : "Program1";
  if (args.size() != 1) return Fail(std::string("Usage: java ") + name + " <COD file>");
  cod::Module module;
  std::string error;
  if (!ReadModule(args[0], &module, &error)) return Fail(error);
  if (tool == jsim::Tool::kProgram) {
    Out(jsim::SignatureReport(args[0], module));
    return 0;
  }
  Out(jsim::CallReport(args[0], module));
  std::string table = jsim::CallTablePath(args[0]);
  std::string xml = jsim::CallTableWorkbook(module);
  if (!WriteBytes(table, xml.data(), xml.size(), &error)) return Fail("Error: " + error);
  Out({"Call table: " + table});
  return 0;
}

// Dumps every file named, even after a failure, and returns 1 if any file failed, otherwise 0.
int RunDump(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("Usage: brox dumpcodfile <COD file>...");
  int code = 0;
  for (const std::string& path : args) {
    cod::Module module;
    std::string error;
    if (ReadModule(path, &module, &error)) {
      Out(jsim::DumpLines(path, module));
    } else {
      code = Fail(error);
    }
  }
  return code;
}

// Parses the runtime options, with CLASSPATH as the fallback class path, and handles -version and
// refused command lines. It then resolves the main class by probing files, expands response files
// in the tool's arguments only, and dispatches to the chosen tool.
int Run(std::vector<std::string> args) {
  jsim::Invocation invocation = jsim::ParseInvocation(args, EnvVar(L"CLASSPATH"));
  if (invocation.show_version) {
    Err({"java version \"1.6.0\" (korvane simulator's stand-in runtime; it runs no Java code)"});
    return 0;
  }
  if (!invocation.error.empty()) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The error text may hold several lines separated by '\n', and each becomes its own line:
    // "Unrecognized option: -q\nError: ..." prints as two lines, each ending in CR LF.
    for (std::size_t end; (end = invocation.error.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(invocation.error.substr(start, end - start));
    }
    lines.push_back(invocation.error.substr(start));
    Err(lines);
    return 1;
  }
  jsim::Resolution resolution = jsim::ResolveMainClass(invocation, ProbeFile);
  if (!resolution.tool) {
    Err(resolution.error);
    return 1;
  }
  std::string error;
  auto read_text = [](const std::string& path) -> std::optional<std::string> {
    std::vector<std::uint8_t> bytes;
    std::string ignored;
    if (!ReadBytes(path, &bytes, &ignored)) return std::nullopt;
    // Response files are decoded from the ANSI code page, unlike TextOf, which prefers UTF-8.
    return kwin::FromCodePage(std::string(bytes.begin(), bytes.end()), CP_ACP);
  };
  if (!jsim::ExpandResponseFiles(&invocation.tool_args, read_text, &error)) return Fail(error);
  switch (*resolution.tool) {
    case jsim::Tool::kCompiler:
      return RunCompiler(invocation.tool_args);
    case jsim::Tool::kDumpCodfile:
      return RunDump(invocation.tool_args);
    case jsim::Tool::kOtherDump:
      return Fail(invocation.main_class +
                  ": this tool is not provided by the korvane simulator's stand-in runtime");
    case jsim::Tool::kProgram:
    case jsim::Tool::kProgram1:
      return RunInspector(*resolution.tool, invocation.tool_args);
  }
  // Reached only when the tool value matches no case above.
  return 1;
}

}  // namespace

// Arguments arrive as UTF-16 and are narrowed to the UTF-8 strings used everywhere else. argv[0]
// is dropped, as ParseInvocation expects.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(kwin::Narrow(argv[i]));
  return Run(std::move(args));
}
