// A stand-in for the spreadsheet application's automation server, as an
// in-process COM server under the programmatic identifier
// "excel.application". It answers exactly the members korvane's grid uses
// to load a workbook:
//   Application.WorkBooks.Open(file) -> Workbook; Application.Quit
//   Workbook.ActiveSheet -> Worksheet; Workbook.Close([SaveChanges])
//   Worksheet.UsedRange -> Range; Worksheet.Range(address) -> Range
//   Range.Address -> "$A$1:$F$20"; Range.Value -> 2-D array (one cell: the value)
// It reads SpreadsheetML 2003 files only, and never writes one. It is a
// simulator: it is registered only in the Wine prefix of the project's own
// run and test scripts, never on a user's machine.

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cwchar>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "korvane/sheet_range.h"
#include "kwin/text.h"
#include "workbook.h"

namespace excel_sim {

namespace {

// {6E1A3C52-7F0B-4C1D-9A8E-2B5D4F3E9A17}
constexpr CLSID kApplicationId = {
    0x6e1a3c52, 0x7f0b, 0x4c1d, {0x9a, 0x8e, 0x2b, 0x5d, 0x4f, 0x3e, 0x9a, 0x17}};
// Registry text form of kApplicationId. DllRegisterServer writes it both as the CLSID key and as
// the ProgID's CLSID value, so it must name the same GUID as the constant above.
constexpr wchar_t kClassId[] = L"{6E1A3C52-7F0B-4C1D-9A8E-2B5D4F3E9A17}";
constexpr wchar_t kProgId[] = L"excel.application";
// Reported as the bstrSource of every EXCEPINFO that Invoke fills for a Failure.
constexpr wchar_t kSource[] = L"电子表格模拟器";

std::atomic<long> objects{0};  // live objects, the class factory included
// Net count of LockServer(TRUE) over LockServer(FALSE) calls. DllCanUnloadNow answers S_OK only
// while this and objects are both zero.
std::atomic<long> locks{0};
// Set in DllMain on process attach, so DllRegisterServer can write the module's own path as the
// InprocServer32 value.
HMODULE module = nullptr;

// A failure the caller can show: DISP_E_EXCEPTION with this text.
struct Failure {
  // Thrown from Do or its helpers and caught in Object::Invoke, which returns DISP_E_EXCEPTION
  // with this text as the description.
  std::wstring text;
};

// Turns a column number into letters in bijective base 26, built from the last letter backwards.
// 26 gives Z. 28 gives B from 27 % 26, then col becomes 1 and gives A, for AB. Zero or a negative
// number gives an empty string.
std::wstring ColumnName(int col) {
  std::wstring name;
  for (; col > 0; col = (col - 1) / 26) name.insert(name.begin(), L'A' + (col - 1) % 26);
  return name;
}

// A single cell gives only $A$1; anything larger gives both corners.
std::wstring Address(const korvane::SheetRange& range) {
  std::wstring first = L"$" + ColumnName(range.firstCol) + L"$" + std::to_wstring(range.firstRow);
  if (range.Cols() == 1 && range.Rows() == 1) return first;
  return first + L":$" + ColumnName(range.lastCol) + L"$" + std::to_wstring(range.lastRow);
}

// The argument counted from the first written, converted to the type.
VARIANT Argument(const DISPPARAMS* parameters, UINT index, VARTYPE type, const char* name) {
  VARIANT value;
  VariantInit(&value);
  if (!parameters || index >= parameters->cArgs) throw Failure{L"缺少参数 " + kwin::Widen(name)};
  // DISPPARAMS stores arguments last-written first, so argument 0 is the final element of rgvarg;
  // with three arguments, index 0 reads rgvarg[2].
  VARIANT* given = &parameters->rgvarg[parameters->cArgs - 1 - index];
  // The converted copy is the caller's to clear. A missing or unconvertible argument throws
  // Failure instead, leaving nothing to free.
  if (FAILED(VariantChangeType(&value, given, 0, type)))
    throw Failure{L"参数 " + kwin::Widen(name) + L" 的类型不对"};
  return value;
}

// Fills an initialized, empty VARIANT from one cell. A Number whose text does not parse falls
// through to the string case, as kString does, so the raw cell text is returned as a BSTR.
void SetValue(VARIANT* result, const SheetValue& cell) {
  switch (cell.kind) {
    case SheetValue::Kind::kNumber: {
      wchar_t* end = nullptr;
      double number = std::wcstod(cell.text.c_str(), &end);
      // wcstod leaves end at the start only when nothing parses, as for the text abc; only then is
      // the number discarded.
      if (end != cell.text.c_str()) {
        result->vt = VT_R8;
        result->dblVal = number;
        return;
      }
      break;
    }
    case SheetValue::Kind::kBoolean:
      result->vt = VT_BOOL;
      // Only the exact texts 1 and true count as true; any other text, TRUE included, gives
      // VARIANT_FALSE.
      result->boolVal = cell.text == L"1" || cell.text == L"true" ? VARIANT_TRUE : VARIANT_FALSE;
      return;
    case SheetValue::Kind::kError:
      result->vt = VT_ERROR;
      result->scode = static_cast<SCODE>(0x800A07FA);  // #N/A, whatever the file wrote
      return;
    case SheetValue::Kind::kString:
      break;
  }
  result->vt = VT_BSTR;
  // Length-counted, so embedded nulls in the cell text survive. Invoke turns the bad_alloc into
  // E_OUTOFMEMORY.
  result->bstrVal = SysAllocStringLen(cell.text.data(), static_cast<UINT>(cell.text.size()));
  if (!result->bstrVal) throw std::bad_alloc();
}

// IDispatch by name: each class lists its members with their dispatch ids
// and answers Invoke for them.
struct Member {
  // GetIDsOfNames matches this against the caller's name without regard to case.
  const wchar_t* name;
  DISPID id;
};

// What every object of the server has: IUnknown for one interface besides
// it, its reference count, and its share in what DllCanUnloadNow counts.
template <class Interface, const IID& kInterfaceId>
class Counted : public Interface {
 public:
  // Every constructed object counts toward objects until its destructor runs, so DllCanUnloadNow
  // sees live instances of every class, factories included.
  Counted() { ++objects; }
  virtual ~Counted() { --objects; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    // Only IUnknown and the one template interface are answered, both through the same pointer;
    // any other iid fails without adding a reference.
    if (iid == IID_IUnknown || iid == kInterfaceId) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    // The last Release deletes through the virtual destructor, which also lowers objects.
    if (left == 0) delete this;
    return left;
  }

 private:
  // Starts at 1: the creator owns the first reference and must pass it on or Release it, as
  // Object::Return and Factory::CreateInstance do.
  std::atomic<ULONG> references_{1};
};

class Object : public Counted<IDispatch, IID_IDispatch> {
 public:
  // No type information is offered, so callers must bind late through GetIDsOfNames.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    // Only names[0], the member name, is looked up. Every id is first set to DISPID_UNKNOWN so
    // unmatched entries stay marked.
    if (!names || !ids || count == 0) return E_INVALIDARG;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (const Member& member : Members())
      if (_wcsicmp(member.name, names[0]) == 0) ids[0] = member.id;
    if (ids[0] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    // Named arguments are not supported.
    if (count > 1) result = DISP_E_UNKNOWNNAME;
    return result;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT*) override {
    // When the caller wants no result, Do writes into this local, which is cleared after success
    // so nothing it received leaks.
    VARIANT ignored;
    VariantInit(&ignored);
    if (!result) result = &ignored;
    VariantInit(result);
    bool known = false;
    // Ids are checked against the same Members list GetIDsOfNames uses, so Do only sees ids of its
    // own class. flags is passed on, but no class here checks it, so a property get and a method
    // call behave alike.
    for (const Member& member : Members()) known = known || member.id == id;
    if (!known) return DISP_E_MEMBERNOTFOUND;
    if (parameters && parameters->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    try {
      Do(id, flags, parameters, result);
      VariantClear(&ignored);
      return S_OK;
    } catch (const Failure& failure) {
      // Whatever Do had stored before throwing is freed, so the caller never receives a partly
      // filled value.
      VariantClear(result);
      if (exception) {
        *exception = EXCEPINFO{};
        exception->scode = DISP_E_EXCEPTION;
        exception->bstrSource = SysAllocString(kSource);
        exception->bstrDescription = SysAllocString(failure.text.c_str());
      }
      return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
      VariantClear(result);
      return E_OUTOFMEMORY;
    }
  }

 protected:
  // Each subclass returns a function-local static array, so the span stays valid for as long as
  // any object exists.
  virtual std::span<const Member> Members() const = 0;
  virtual void Do(DISPID id, WORD flags, DISPPARAMS* parameters, VARIANT* result) = 0;

  // Hands a new object to the caller, who holds its one reference.
  static void Return(VARIANT* result, Object* object) {
    // No AddRef here: the reference taken at construction moves to the caller.
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
  }
};

class Range : public Object {
 public:
  // The sheet is shared with the Workbook and Worksheet that led here, so its cells stay alive as
  // long as any Range holds them.
  Range(std::shared_ptr<const Sheet> sheet, korvane::SheetRange range)
      : sheet_(std::move(sheet)), range_(range) {}

 private:
  enum : DISPID { kAddress = 1, kValue };
  std::span<const Member> Members() const override {
    static const Member members[] = {{L"Address", kAddress}, {L"Value", kValue}};
    return members;
  }
  void Do(DISPID id, WORD, DISPPARAMS*, VARIANT* result) override {
    if (id == kAddress) {
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(Address(range_).c_str());
      if (!result->bstrVal) throw std::bad_alloc();
      return;
    }
    // For a single cell the result is its value, or VT_EMPTY when the sheet has no entry for it,
    // since Invoke already initialized result.
    if (range_.Cols() == 1 && range_.Rows() == 1) {
      auto found = sheet_->cells.find({range_.firstRow, range_.firstCol});
      if (found != sheet_->cells.end()) SetValue(result, found->second);
      return;
    }
    // Rows first, columns second, both from 1, as the application gives them.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(range_.Rows()), 1},
                                {static_cast<ULONG>(range_.Cols()), 1}};
    // SafeArrayCreate with VT_VARIANT starts every element as VT_EMPTY, so cells absent from the
    // sheet come back empty.
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) throw std::bad_alloc();
    VARIANT* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    try {
      // Cells sort by row and then column, so these bounds take every row of the range; columns
      // outside it are skipped one by one below.
      auto first = sheet_->cells.lower_bound({range_.firstRow, 0});
      auto last = sheet_->cells.upper_bound({range_.lastRow, INT_MAX});
      for (auto it = first; it != last; ++it) {
        auto [row, col] = it->first;
        if (col < range_.firstCol || col > range_.lastCol) continue;
        // The first index runs fastest.
        size_t at = static_cast<size_t>(col - range_.firstCol) * range_.Rows() +
                    static_cast<size_t>(row - range_.firstRow);
        // Column-major offset: with 3 rows, the cell one row down and two columns right of the top
        // left lands at 2 * 3 + 1 = 7.
        SetValue(&data[at], it->second);
      }
    } catch (...) {
      // SafeArrayDestroy also clears any BSTRs already written, so a bad_alloc midway frees
      // everything before it is rethrown.
      SafeArrayUnaccessData(array);
      SafeArrayDestroy(array);
      throw;
    }
    SafeArrayUnaccessData(array);
    // Ownership of the array passes to the caller inside the VARIANT.
    result->vt = VT_ARRAY | VT_VARIANT;
    result->parray = array;
  }

  std::shared_ptr<const Sheet> sheet_;
  korvane::SheetRange range_;
};

class Worksheet : public Object {
 public:
  explicit Worksheet(std::shared_ptr<const Sheet> sheet) : sheet_(std::move(sheet)) {}

 private:
  enum : DISPID { kUsedRange = 1, kRange };
  std::span<const Member> Members() const override {
    static const Member members[] = {{L"UsedRange", kUsedRange}, {L"Range", kRange}};
    return members;
  }
  void Do(DISPID id, WORD, DISPPARAMS* parameters, VARIANT* result) override {
    // UsedRange works out its bounds from the current cells on each call.
    if (id == kUsedRange) return Return(result, new Range(sheet_, Used()));
    // Any other id is Range, whose first argument must convert to a string address such as A1 or
    // B2:D9.
    VARIANT address = Argument(parameters, 0, VT_BSTR, "Cell1");
    std::wstring text(address.bstrVal, SysStringLen(address.bstrVal));
    VariantClear(&address);
    // The address is narrowed for the parser; if the parser rejects it, the Failure quotes the
    // original text.
    std::optional<korvane::SheetRange> range = korvane::ParseSheetRange(kwin::Narrow(text));
    if (!range) throw Failure{L"无法识别的单元格区域“" + text + L"”"};
    Return(result, new Range(sheet_, *range));
  }
  // From the first to the last cell holding data; A1 on an empty sheet.
  korvane::SheetRange Used() const {
    if (sheet_->cells.empty()) return {1, 1, 1, 1};
    // Row bounds come straight from the map ends, since keys sort by row first. Columns start at
    // INT_MAX and 0, so the first cell replaces both. For example, cells at row 2 column 3 and row
    // 5 column 1 give rows 2 to 5 and columns 1 to 3.
    korvane::SheetRange used{INT_MAX, sheet_->cells.begin()->first.first, 0,
                             sheet_->cells.rbegin()->first.first};
    for (const auto& [at, value] : sheet_->cells) {
      used.firstCol = std::min(used.firstCol, at.second);
      used.lastCol = std::max(used.lastCol, at.second);
    }
    return used;
  }

  std::shared_ptr<const Sheet> sheet_;
};

class Workbook : public Object {
 public:
  // Holds the one sheet read at Open; every ActiveSheet call returns a new Worksheet over it.
  explicit Workbook(std::shared_ptr<const Sheet> sheet) : sheet_(std::move(sheet)) {}

 private:
  enum : DISPID { kActiveSheet = 1, kClose };
  std::span<const Member> Members() const override {
    static const Member members[] = {{L"ActiveSheet", kActiveSheet}, {L"Close", kClose}};
    return members;
  }
  // Close leaves result VT_EMPTY.
  void Do(DISPID id, WORD, DISPPARAMS*, VARIANT* result) override {
    // Nothing is ever saved: SaveChanges is accepted and has no effect.
    if (id == kActiveSheet) Return(result, new Worksheet(sheet_));
  }

  std::shared_ptr<const Sheet> sheet_;
};

class Workbooks : public Object {
 private:
  enum : DISPID { kOpen = 1 };
  std::span<const Member> Members() const override {
    static const Member members[] = {{L"Open", kOpen}};
    return members;
  }
  // Open is this class's only member, so the id is not checked.
  void Do(DISPID, WORD, DISPPARAMS* parameters, VARIANT* result) override {
    VARIANT file = Argument(parameters, 0, VT_BSTR, "Filename");
    std::wstring path(file.bstrVal, SysStringLen(file.bstrVal));
    VariantClear(&file);
    std::shared_ptr<const Sheet> sheet;
    try {
      // The file is read in full here, before Open returns. Any runtime_error from opening or
      // parsing becomes a Failure carrying its message.
      sheet = std::make_shared<const Sheet>(ReadFirstWorksheet(path));
    } catch (const std::runtime_error& error) {
      throw Failure{kwin::Widen(error.what())};
    }
    Return(result, new Workbook(std::move(sheet)));
  }
};

class Application : public Object {
 private:
  enum : DISPID { kWorkbooks = 1, kQuit };
  std::span<const Member> Members() const override {
    static const Member members[] = {{L"WorkBooks", kWorkbooks}, {L"Quit", kQuit}};
    return members;
  }
  // Quit leaves result VT_EMPTY. Each WorkBooks call returns a new Workbooks object.
  void Do(DISPID id, WORD, DISPPARAMS*, VARIANT* result) override {
    // Quit has nothing to end: the stand-in lives in its caller's process.
    if (id == kWorkbooks) Return(result, new Workbooks);
  }
};

class Factory : public Counted<IClassFactory, IID_IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused before anything is created.
    if (outer) return CLASS_E_NOAGGREGATION;
    Application* application = new (std::nothrow) Application;
    if (!application) return E_OUTOFMEMORY;
    // The reference from QueryInterface is the caller's. The Release drops the construction
    // reference, which deletes the object when iid was neither IUnknown nor IDispatch.
    HRESULT result = application->QueryInterface(iid, object);
    application->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      // Locks only affect what DllCanUnloadNow answers.
      ++locks;
    } else {
      --locks;
    }
    return S_OK;
  }
};

// Writes one REG_SZ value, creating the key if needed. The size counts the terminating null, and
// the Win32 status is returned, zero on success.
LONG SetValueText(HKEY root, const std::wstring& key, const wchar_t* name,
                  const std::wstring& value) {
  return RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

}  // namespace excel_sim

using namespace excel_sim;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    module = instance;
    // No per-thread state exists, so thread attach and detach notifications are turned off.
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID id, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Only the application class is served, and each call makes a new factory.
  if (id != kApplicationId) return CLASS_E_CLASSNOTAVAILABLE;
  Factory* factory = new (std::nothrow) Factory;
  if (!factory) return E_OUTOFMEMORY;
  HRESULT result = factory->QueryInterface(iid, object);
  factory->Release();
  return result;
}

// objects includes factories, so a caller that holds a class factory keeps the module loaded even
// without locks.
HRESULT STDAPICALLTYPE DllCanUnloadNow() { return objects == 0 && locks == 0 ? S_OK : S_FALSE; }

// Under HKEY_LOCAL_MACHINE\Software\Classes, where COM looks: the scripts register it
// in their own Wine prefix only.
HRESULT STDAPICALLTYPE DllRegisterServer() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  // If n equals MAX_PATH, the path was cut short, so registration stops before any key is written.
  if (n == 0 || n == MAX_PATH) return SELFREG_E_CLASS;
  const std::wstring classes = L"Software\\Classes\\";
  const std::wstring clsid = classes + L"CLSID\\" + kClassId;
  const std::wstring title = L"Spreadsheet application (simulator)";
  // All six writes run. Success is zero, so the OR of the statuses is nonzero if any write failed,
  // and then the whole registration reports SELFREG_E_CLASS.
  LONG failed = SetValueText(HKEY_LOCAL_MACHINE, clsid, nullptr, title) |
                SetValueText(HKEY_LOCAL_MACHINE, clsid + L"\\InprocServer32", nullptr, path) |
                SetValueText(HKEY_LOCAL_MACHINE, clsid + L"\\InprocServer32", L"ThreadingModel",
                             L"Apartment") |
                SetValueText(HKEY_LOCAL_MACHINE, clsid + L"\\ProgID", nullptr, kProgId) |
                SetValueText(HKEY_LOCAL_MACHINE, classes + kProgId, nullptr, title) |
                SetValueText(HKEY_LOCAL_MACHINE, classes + kProgId + L"\\CLSID", nullptr, kClassId);
  return failed ? SELFREG_E_CLASS : S_OK;
}

HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const std::wstring classes = L"Software\\Classes\\";
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + L"CLSID\\" + kClassId).c_str());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + kProgId).c_str());
  // Both trees are deleted and their statuses ignored, so unregistering when nothing is registered
  // still reports S_OK.
  return S_OK;
}

}  // extern "C"
