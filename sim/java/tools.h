#pragma once
// The stand-in tools behind the runtime: the compiler that makes a module
// from a JAR, the COD dump, and the inspection classes Program (signatures)
// and Program1 (API calls and their table). They work on texts and bytes;
// reading the archive and the files is the caller's. No Windows header here.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codfile.h"

namespace jsim {

inline constexpr char kCompilerBanner[] =
    "QOR compiler stand-in (korvane simulator): makes modules for the simulated handheld only";

struct CompilerOptions {
  std::vector<std::string> imports;  // the archives of import=, split at ";"
  std::string codename;              // the output without ".cod"
  bool midlet = false;
  std::string jad;  // empty without jad=
  std::string jar;
};

// Reads import=, codename=, -midlet, jad= and the JAR; takes the launcher's
// -exepath= and -noloadtool and ignores them.
bool ParseCompilerArgs(const std::vector<std::string>& args, CompilerOptions* options,
                       std::string* error);

// The module name a code name gives: its file name part.
std::string ModuleNameOf(std::string_view codename);

// "Name: value" attributes of a JAD or a JAR manifest (UTF-8 text); a line
// starting with one blank continues the previous value.
std::map<std::string, std::string> ParseAttributes(std::string_view text);

struct ArchiveEntry {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The platform API members the entries refer to, written as
// net/qor/.../Class.member or net.qor....Class.member, with their counts,
// ordered by class and member.
std::vector<cod::Call> ScanCalls(const std::vector<ArchiveEntry>& entries);

// Signer of the modules the stand-in compiler makes.
inline constexpr char kCompilerSigner[] = "QOR-DEV";

// The module for the archive's entries: name from the code name, title,
// version and vendor from the JAD's MIDlet-Name, MIDlet-Version and
// MIDlet-Vendor (the manifest's where the JAD has none), the calls, the
// entries as payload and the compiler's signature.
bool BuildModule(const CompilerOptions& options, const std::vector<ArchiveEntry>& entries,
                 const std::map<std::string, std::string>& jad, cod::Module* module,
                 std::string* error);

// "dumpcodfile": the header fields of a module.
std::vector<std::string> DumpLines(const std::string& path, const cod::Module& module);

// Program: the signature report.
std::vector<std::string> SignatureReport(const std::string& path, const cod::Module& module);

// Program1: the API call report, before the line naming the table file.
std::vector<std::string> CallReport(const std::string& path, const cod::Module& module);

// Where Program1 writes the call table: the COD file's folder, its name
// without the last extension, ".xml" (C:\x\app.1.cod gives C:\x\app.1.xml,
// C:\x\app gives C:\x\app.xml).
std::string CallTablePath(std::string_view cod_path);

// The call table as a SpreadsheetML 2003 workbook (UTF-8): one worksheet
// whose table is a header row and one row per call.
std::string CallTableWorkbook(const cod::Module& module);

}  // namespace jsim
