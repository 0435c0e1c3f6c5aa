/*
 * Turns the compiler's command line and archive into a cod::Module and turns decoded modules back
 * into reports. ParseCompilerArgs reads the arguments. BuildModule merges manifest and JAD
 * attributes (both read by ParseAttributes, with the JAD winning) and adds the member references
 * that ScanCalls finds in the raw entry bytes. It also builds a payload of every entry, signed
 * with its PayloadCheck. DumpLines, SignatureReport and CallReport render a module as console
 * lines, and CallTableWorkbook renders its call records as a SpreadsheetML table.
 */
#include "tools.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace jsim {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

bool IsSeparator(char c) { return c == '.' || c == '/'; }

// Sixteen upper-case hex digits after "0x" make 18 characters; with the null that is exactly the
// size of text.
std::string Hex64(std::uint64_t value) {
  char text[19];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(value));
  return text;
}

std::string KindText(const cod::Module& m) {
  return m.kind == cod::Kind::kApplication ? "application" : "library";
}

std::string ModuleLine(const cod::Module& m) {
  std::string line = "Module " + m.name;
  if (!m.title.empty()) line += " (" + m.title + ")";
  line += ", version " + (m.version.empty() ? std::string("-") : m.version);
  if (!m.vendor.empty()) line += ", vendor " + m.vendor;
  return line + ", " + KindText(m);
}

// Replaces only the characters that matter in XML text and in double-quoted attributes;
// apostrophes pass through unchanged.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Cell(std::string_view type, std::string_view value) {
  return "<Cell><Data ss:Type=\"" + std::string(type) + "\">" + Escaped(value) + "</Data></Cell>";
}

// Little-endian: 0x01020304 is appended as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>* out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

// Arguments are parsed into a local copy, so options changes only on success. import= may appear
// more than once; each list is split on ';' with empty items dropped, so "import=a.jar;;b.jar"
// adds a.jar and b.jar. Exactly one argument that does not start with '-' is accepted as the input
// JAR.
bool ParseCompilerArgs(const std::vector<std::string>& args, CompilerOptions* options,
                       std::string* error) {
  CompilerOptions result;
  bool have_codename = false;
  for (const std::string& arg : args) {
    if (StartsWith(arg, "import=")) {
      std::string_view list = std::string_view(arg).substr(7);
      std::size_t start = 0;
      while (start <= list.size()) {
        std::size_t end = std::min(list.find(';', start), list.size());
        if (end > start) result.imports.emplace_back(list.substr(start, end - start));
        start = end + 1;
      }
    } else if (StartsWith(arg, "codename=")) {
      result.codename = arg.substr(9);
      have_codename = true;
    } else if (StartsWith(arg, "jad=")) {
      result.jad = arg.substr(4);
    } else if (arg == "-midlet") {
      result.midlet = true;
    } else if (arg == "-noloadtool" || StartsWith(arg, "-exepath=")) {
      continue;
    } else if (!arg.empty() && arg.front() == '-') {
      *error = "unknown option " + arg;
      return false;
    } else if (!result.jar.empty()) {
      *error = "more than one input file: " + result.jar + " and " + arg +
               " (a path with a blank must reach the compiler as one argument)";
      return false;
    } else {
      result.jar = arg;
    }
  }
  if (result.jar.empty()) {
    *error = "no JAR file given";
  } else if (!have_codename || ModuleNameOf(result.codename).empty()) {
    *error = "no code name given (codename=)";
  } else {
    *options = std::move(result);
    return true;
  }
  return false;
}

std::string ModuleNameOf(std::string_view codename) {
  std::size_t sep = codename.find_last_of("\\/:");
  return std::string(sep == std::string_view::npos ? codename : codename.substr(sep + 1));
}

// Reads manifest-style "Name: value" lines, skipping a UTF-8 byte order mark. A line that starts
// with a blank continues the previous value, with that blank removed. A line without a colon, or
// one starting with a colon, ends any continuation. When a name repeats, its last value is kept.
std::map<std::string, std::string> ParseAttributes(std::string_view text) {
  std::map<std::string, std::string> attributes;
  std::string* last = nullptr;
  std::size_t start = 0;
  if (StartsWith(text, "\xEF\xBB\xBF")) start = 3;
  while (start < text.size()) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == ' ') {
      if (last) last->append(line.substr(1));
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      last = nullptr;
      continue;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // References into a std::map stay valid while later names are inserted, so last can be kept
    // from one line to the next.
    last = &(attributes[std::string(line.substr(0, colon))] = std::string(value));
  }
  return attributes;
}

// Searches every entry's raw bytes for names that start with "net/qor/" or "net.qor." and are not
// preceded by an identifier character or separator. A name counts as a member of the class formed
// by its other parts when it has at least four parts, the second-to-last starts upper-case, and
// the last starts lower-case or is <init> or <clinit>. For example, "net/qor/ui/Screen/paint"
// counts paint on net.qor.ui.Screen. The result is sorted by class, then by member.
std::vector<cod::Call> ScanCalls(const std::vector<ArchiveEntry>& entries) {
  std::map<std::pair<std::string, std::string>, unsigned> counts;
  for (const ArchiveEntry& entry : entries) {
    std::string_view text(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size());
    // Both prefixes are 8 characters long, hence at + 8.
    for (std::size_t at = 0; at + 8 <= text.size(); ++at) {
      std::string_view rest = text.substr(at);
      if (!StartsWith(rest, "net/qor/") && !StartsWith(rest, "net.qor.")) continue;
      // Checking the preceding character skips matches inside a longer name, such as
      // "xnet/qor/...".
      if (at > 0 && (IsIdentifierChar(text[at - 1]) || IsSeparator(text[at - 1]))) continue;
      std::vector<std::string> parts(1);
      std::size_t i = 0;
      for (; i < rest.size(); ++i) {
        char c = rest[i];
        if (IsIdentifierChar(c)) {
          parts.back() += c;
        } else if (IsSeparator(c) && !parts.back().empty()) {
          parts.emplace_back();
          // After a separator, <init> or <clinit> is taken as a whole part. i moves onto its last
          // character, and the ++i below leaves i just past it. Nothing may follow these names, so
          // the name ends there.
          for (std::string_view special : {"<init>", "<clinit>"}) {
            if (StartsWith(rest.substr(i + 1), special)) {
              parts.back() = special;
              i += special.size();
              break;
            }
          }
          // When no special name matched, the new part is still empty and reading continues.
          if (!parts.back().empty() && parts.back().front() == '<') {
            ++i;
            break;
          }
        } else {
          break;
        }
      }
      // Together with the loop's ++at, this resumes the scan just past the consumed name, so its
      // inner parts are not matched a second time.
      at += i == 0 ? 0 : i - 1;
      if (parts.back().empty()) parts.pop_back();
      // The minimum is "net", "qor", a class and a member, as in "net.qor.Foo.bar".
      if (parts.size() < 4) continue;
      const std::string& owner = parts[parts.size() - 2];
      const std::string& member = parts.back();
      bool class_like = owner.front() >= 'A' && owner.front() <= 'Z';
      bool member_like = (member.front() >= 'a' && member.front() <= 'z') || member.front() == '<';
      if (!class_like || !member_like) continue;
      std::string class_name = parts[0];
      for (std::size_t k = 1; k + 1 < parts.size(); ++k) class_name += "." + parts[k];
      if (class_name.size() > 255 || member.size() > 255) continue;
      ++counts[{class_name, member}];
    }
  }
  std::vector<cod::Call> calls;
  for (const auto& [key, count] : counts) {
    // At most 65535 distinct members are kept, the first ones in sorted order, and each count is
    // capped at 65535 to fit the 16-bit sites field.
    if (calls.size() == 0xFFFF) break;
    calls.push_back({key.first, key.second, static_cast<std::uint16_t>(std::min(count, 0xFFFFu))});
  }
  return calls;
}

// The manifest comes from the entry named exactly META-INF/MANIFEST.MF, the last one if there are
// several. JAD attributes then override it key by key, and missing MIDlet-Name, MIDlet-Version or
// MIDlet-Vendor give empty strings through operator[]. The payload holds each entry in archive
// order: its name, a zero byte, its size as little-endian 32 bits, then its bytes. A trial Encode
// checks that the module can be written before module is set.
bool BuildModule(const CompilerOptions& options, const std::vector<ArchiveEntry>& entries,
                 const std::map<std::string, std::string>& jad, cod::Module* module,
                 std::string* error) {
  std::map<std::string, std::string> attributes;
  for (const ArchiveEntry& entry : entries) {
    if (entry.name == "META-INF/MANIFEST.MF") {
      attributes = ParseAttributes(
          std::string_view(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size()));
    }
  }
  for (const auto& [key, value] : jad) attributes[key] = value;
  cod::Module m;
  m.name = ModuleNameOf(options.codename);
  if (!cod::IsValidModuleName(m.name)) {
    *error = "the code name " + m.name +
             " is not a module name (no blank, no control character, none of \\ / : * ? \" < > |)";
    return false;
  }
  m.kind = options.midlet ? cod::Kind::kApplication : cod::Kind::kLibrary;
  m.title = attributes["MIDlet-Name"];
  m.version = attributes["MIDlet-Version"];
  m.vendor = attributes["MIDlet-Vendor"];
  m.calls = ScanCalls(entries);
  for (const ArchiveEntry& entry : entries) {
    m.payload.insert(m.payload.end(), entry.name.begin(), entry.name.end());
    m.payload.push_back(0);
    PutU32(&m.payload, static_cast<std::uint32_t>(entry.bytes.size()));
    m.payload.insert(m.payload.end(), entry.bytes.begin(), entry.bytes.end());
  }
  m.signatures.push_back({kCompilerSigner, cod::PayloadCheck(m.payload)});
  std::vector<std::uint8_t> bytes;
  if (!cod::Encode(m, &bytes, error)) return false;
  *module = std::move(m);
  return true;
}

// Fixed-label lines; an empty title, version or vendor prints as nothing after its label.
std::vector<std::string> DumpLines(const std::string& path, const cod::Module& m) {
  return {
      "dumpcodfile (korvane simulator stand-in): " + path,
      "Format:     ZCOD version " + std::to_string(m.format),
      "Module:     " + m.name,
      "Title:      " + m.title,
      "Version:    " + m.version,
      "Vendor:     " + m.vendor,
      "Type:       " + KindText(m),
      "Payload:    " + std::to_string(m.payload.size()) + " bytes",
      "Signatures: " + std::to_string(m.signatures.size()),
      "Calls:      " + std::to_string(m.calls.size()),
  };
}

// Recomputes PayloadCheck from the payload and marks each stored signature valid only if its check
// equals that value. A format-1 module reports no signatures, whatever its list holds.
std::vector<std::string> SignatureReport(const std::string& path, const cod::Module& m) {
  std::uint64_t check = cod::PayloadCheck(m.payload);
  std::vector<std::string> lines{
      "Signature report (Program, korvane simulator stand-in): " + path,
      ModuleLine(m),
      "Container: ZCOD format version " + std::to_string(m.format) + ", payload " +
          std::to_string(m.payload.size()) + " bytes, check " + Hex64(check),
  };
  if (m.format == cod::kFirstFormatVersion) {
    lines.push_back("Signatures: none (format version 1 holds no signatures)");
    return lines;
  }
  if (m.signatures.empty()) {
    lines.push_back("Signatures: none");
    return lines;
  }
  lines.push_back("Signatures: " + std::to_string(m.signatures.size()));
  for (const cod::Signature& s : m.signatures) {
    lines.push_back("  " + s.signer + "  check " + Hex64(s.check) + "  " +
                    (s.check == check ? "valid" : "INVALID (the payload was changed)"));
  }
  return lines;
}

// Call sites are summed over all records: records with 3 and 2 sites give "2 members, 5 call
// sites".
std::vector<std::string> CallReport(const std::string& path, const cod::Module& m) {
  std::vector<std::string> lines{
      "API call report (Program1, korvane simulator stand-in): " + path,
      ModuleLine(m),
  };
  if (m.format == cod::kFirstFormatVersion) {
    lines.push_back("Calls: none recorded (format version 1 holds no call records)");
    return lines;
  }
  unsigned sites = 0;
  for (const cod::Call& c : m.calls) sites += c.sites;
  lines.push_back("Calls: " + std::to_string(m.calls.size()) + " members, " +
                  std::to_string(sites) + " call sites");
  for (const cod::Call& c : m.calls) {
    lines.push_back("  " + c.class_name + "." + c.member + "  (" + std::to_string(c.sites) + ")");
  }
  return lines;
}

// Keeps the folder and replaces the file name's extension after its last dot with .xml, or adds
// .xml when there is none. "C:\m\App.cod" gives "C:\m\App.xml", and "dir.v2\App" gives
// "dir.v2\App.xml", because dots in folder names are not looked at.
std::string CallTablePath(std::string_view cod_path) {
  std::size_t sep = cod_path.find_last_of("\\/:");
  std::size_t name_start = sep == std::string_view::npos ? 0 : sep + 1;
  std::string_view name = cod_path.substr(name_start);
  std::size_t dot = name.rfind('.');
  return std::string(cod_path.substr(0, name_start)) +
         std::string(dot == std::string_view::npos ? name : name.substr(0, dot)) + ".xml";
}

// ExpandedRowCount is the header row plus one row per call, and ExpandedColumnCount is the five
// cells each row writes; both are kept equal to what is written below. Each class name is split at
// its last dot into package and simple name, and the call-site count is the only Number cell.
std::string CallTableWorkbook(const cod::Module& m) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<?mso-application progid=\"Excel.Sheet\"?>\r\n"
      "<!-- Written by the korvane simulator's stand-in Program1. -->\r\n"
      "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
      " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
      " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
      " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\r\n"
      " <Worksheet ss:Name=\"API calls\">\r\n"
      "  <Table ss:ExpandedColumnCount=\"5\" ss:ExpandedRowCount=\"" +
      std::to_string(m.calls.size() + 1) +
      "\" x:FullColumns=\"1\" x:FullRows=\"1\">\r\n"
      "   <Row>" +
      Cell("String", "Module") + Cell("String", "Package") + Cell("String", "Class") +
      Cell("String", "Member") + Cell("String", "Call sites") + "</Row>\r\n";
  for (const cod::Call& c : m.calls) {
    std::size_t dot = c.class_name.rfind('.');
    std::string package = dot == std::string::npos ? std::string() : c.class_name.substr(0, dot);
    std::string simple = dot == std::string::npos ? c.class_name : c.class_name.substr(dot + 1);
    xml += "   <Row>" + Cell("String", m.name) + Cell("String", package) + Cell("String", simple) +
           Cell("String", c.member) + Cell("Number", std::to_string(c.sites)) + "</Row>\r\n";
  }
  xml +=
      "  </Table>\r\n"
      " </Worksheet>\r\n"
      "</Workbook>\r\n";
  return xml;
}

}  // namespace jsim
