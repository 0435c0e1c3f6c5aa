/*
 * Reads the first worksheet of a SpreadsheetML 2003 file into a Sheet of cells keyed by row and
 * column. ReadFirstWorksheet builds a Reader. Its Read loads xmllite at run time, opens the file
 * as a read-only stream and walks the XML nodes once with a small state machine. Cell positions
 * follow the format's implicit and explicit ss:Index values, and the text of each Data element,
 * typed by ss:Type, becomes one SheetValue. Every failure from the file system, the XML parser or
 * the format is thrown as std::runtime_error with a message naming the path.
 */
#include "workbook.h"

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <cwchar>
#include <stdexcept>

#include "kwin/text.h"

namespace excel_sim {

namespace {

// Only elements and attributes in this namespace are recognized.
constexpr wchar_t kSpreadsheetNs[] = L"urn:schemas-microsoft-com:office:spreadsheet";
// IID_IXmlReader; MinGW declares it but ships no import library for it.
constexpr GUID kXmlReaderId = {
    0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};

// Turns an HRESULT into the system's message text, with trailing line breaks and spaces trimmed.
// When the system has no text, a fallback with the code in decimal is used.
std::string SystemText(HRESULT result) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n ? std::wstring(text, n) : L"错误代码 " + std::to_wstring(result);
  LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' '))
    wide.pop_back();
  return kwin::Narrow(wide);
}

template <typename T>
struct Ref {
  // Holds one COM reference and releases it on destruction, so every early Fail still frees what
  // was acquired so far.
  T* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
};

class Reader {
 public:
  Reader(const std::wstring& path) : path_(path) {}

  Sheet Read();

 private:
  // Every read error passes through here, so each message names the file.
  [[noreturn]] void Fail(const std::string& why) const {
    throw std::runtime_error("电子表格模拟器无法读取“" + kwin::Narrow(path_) + "”：" + why);
  }
  void Check(HRESULT result) const {
    if (FAILED(result)) Fail(SystemText(result));
  }
  // The value of the spreadsheet attribute of the current element, or empty.
  std::wstring Attribute(const wchar_t* name) const;
  int IndexAttribute(const wchar_t* name, int fallback) const;
  bool IsSpreadsheet(const wchar_t* name) const;

  std::wstring path_;
  // Created in Read; the attribute and name helpers run only after that.
  Ref<IXmlReader> reader_;
};

std::wstring Reader::Attribute(const wchar_t* name) const {
  // S_FALSE means the attribute is absent, which counts as an empty value.
  if (reader_.p->MoveToAttributeByName(name, kSpreadsheetNs) != S_OK) return {};
  const wchar_t* value = nullptr;
  reader_.p->GetValue(&value, nullptr);
  std::wstring text = value ? value : L"";
  // Moves back to the element, so later calls such as GetLocalName and further attribute lookups
  // start from the element and not the attribute.
  reader_.p->MoveToElement();
  return text;
}

int Reader::IndexAttribute(const wchar_t* name, int fallback) const {
  std::wstring text = Attribute(name);
  // An absent or empty attribute yields the fallback. A present value must be a whole decimal
  // number from 1 to 1048576, or reading fails.
  if (text.empty()) return fallback;
  wchar_t* end = nullptr;
  long value = std::wcstol(text.c_str(), &end, 10);
  if (*end || value < 1 || value > 1048576) Fail("属性 ss:" + kwin::Narrow(name) + " 的值无效");
  return static_cast<int>(value);
}

bool Reader::IsSpreadsheet(const wchar_t* name) const {
  const wchar_t* local = nullptr;
  const wchar_t* ns = nullptr;
  reader_.p->GetLocalName(&local, nullptr);
  reader_.p->GetNamespaceUri(&ns, nullptr);
  // Both the local name and the namespace must match, so an element of the same name in another
  // namespace is not taken.
  return local && ns && std::wcscmp(local, name) == 0 && std::wcscmp(ns, kSpreadsheetNs) == 0;
}

Sheet Reader::Read() {
  using CreateFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
  // Loaded by name at run time and resolved with GetProcAddress.
  HMODULE xmllite = LoadLibraryW(L"xmllite.dll");
  auto create = xmllite ? reinterpret_cast<CreateFn>(
                              reinterpret_cast<void*>(GetProcAddress(xmllite, "CreateXmlReader")))
                        : nullptr;
  if (!create) Fail("系统没有 XML 读取组件 xmllite.dll");
  Ref<IStream> stream;
  Check(SHCreateStreamOnFileEx(path_.c_str(), STGM_READ | STGM_SHARE_DENY_NONE,
                               FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream.p));
  Check(create(kXmlReaderId, reinterpret_cast<void**>(&reader_.p), nullptr));
  // The parser refuses files that contain a DTD, so no entities are expanded.
  Check(reader_.p->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit));
  Check(reader_.p->SetInput(stream.p));

  Sheet sheet;
  // Only the first Worksheet that is not an empty element counts. The end of its Table or of the
  // Worksheet moves the state to kDone, after which no element matches.
  enum class Where { kOutside, kWorksheet, kTable, kDone } where = Where::kOutside;
  bool workbook = false;
  int row = 0, col = 0;
  bool inData = false;
  SheetValue value{};
  int valueRow = 0, valueCol = 0;
  XmlNodeType node;
  HRESULT result;
  while ((result = reader_.p->Read(&node)) == S_OK) {
    if (node == XmlNodeType_Element) {
      // This is asked before any attribute calls. Empty Worksheet or Table elements are skipped,
      // so a self-closing Worksheet lets the next one be read.
      bool empty = reader_.p->IsEmptyElement();
      if (!workbook) {
        // The very first element must be the Workbook.
        if (!IsSpreadsheet(L"Workbook")) Fail("这不是 XML 电子表格 2003 工作簿");
        workbook = true;
      } else if (where == Where::kOutside && IsSpreadsheet(L"Worksheet")) {
        if (!empty) where = Where::kWorksheet;
      } else if (where == Where::kWorksheet && IsSpreadsheet(L"Table")) {
        if (!empty) where = Where::kTable;
      } else if (where == Where::kTable && IsSpreadsheet(L"Row")) {
        // A Row without ss:Index follows the previous one. With it, the row jumps, so rows 1 and
        // 2, then Index 5, are followed by row 6. Each row restarts columns at 0.
        row = IndexAttribute(L"Index", row + 1);
        col = 0;
      } else if (where == Where::kTable && IsSpreadsheet(L"Cell")) {
        col = IndexAttribute(L"Index", col + 1);
        valueRow = row;
        valueCol = col;
        std::wstring across = Attribute(L"MergeAcross");
        // A merged cell's value stays at its first column, and the next implicit column starts
        // after the span: a cell at column 2 with MergeAcross 3 makes the next cell column 6.
        if (!across.empty()) col += std::wcstol(across.c_str(), nullptr, 10);
      } else if (where == Where::kTable && IsSpreadsheet(L"Data") && !empty) {
        std::wstring type = Attribute(L"Type");
        // Each Data starts as an empty string value; a Type other than these three stays a string.
        value = {SheetValue::Kind::kString, {}};
        if (type == L"Number") value.kind = SheetValue::Kind::kNumber;
        if (type == L"Boolean") value.kind = SheetValue::Kind::kBoolean;
        if (type == L"Error") value.kind = SheetValue::Kind::kError;
        inData = true;
      }
    } else if (inData && (node == XmlNodeType_Text || node == XmlNodeType_CDATA ||
                          node == XmlNodeType_Whitespace)) {
      const wchar_t* text = nullptr;
      UINT length = 0;
      reader_.p->GetValue(&text, &length);
      // Text, CDATA and whitespace pieces are joined, so a value split across several nodes
      // arrives whole.
      value.text.append(text, length);
    } else if (node == XmlNodeType_EndElement) {
      if (inData && IsSpreadsheet(L"Data")) {
        inData = false;
        // A Data before the first Cell has row and column 0 and is dropped. A later Data for the
        // same cell overwrites the earlier one.
        if (valueRow >= 1 && valueCol >= 1) sheet.cells[{valueRow, valueCol}] = value;
      } else if (where == Where::kTable && IsSpreadsheet(L"Table")) {
        where = Where::kDone;
      } else if (where == Where::kWorksheet && IsSpreadsheet(L"Worksheet")) {
        where = Where::kDone;
      }
    }
  }
  // Read returns S_FALSE at the end of input, so only a real parser error is reported here.
  if (FAILED(result)) Fail("XML 格式错误（" + SystemText(result) + "）");
  if (!workbook) Fail("这不是 XML 电子表格 2003 工作簿");
  // A workbook with no worksheet, or with only empty Worksheet elements, is refused. A worksheet
  // without a Table gives an empty sheet.
  if (where == Where::kOutside) Fail("工作簿中没有工作表");
  return sheet;
}

}  // namespace

// The Reader, with its parser and stream, is released once the sheet is returned.
Sheet ReadFirstWorksheet(const std::wstring& path) { return Reader(path).Read(); }

}  // namespace excel_sim
