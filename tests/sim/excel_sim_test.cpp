// The spreadsheet application's stand-in, loaded straight from its DLL (no
// registration needed): its automation model, its errors, and that every
// object it hands out goes away once released.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korvane/error.h"
#include "kwin/dispatch.h"
#include "kwin/text.h"

namespace {

using kwin::Dispatch;
using kwin::Variant;

// Every test workbook starts with this XML declaration and an opening Workbook element; each test
// appends its own worksheets and the closing tag.
const char kHeader[] =
    R"(<?xml version="1.0"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
)";

// Loads the simulator DLL from beside the test executable, calls its two COM exports directly, and
// gives each test a temp folder of its own; TearDown fails a test whose objects are still alive.
class ExcelSim : public ::testing::Test {
 protected:
  void SetUp() override {
    // Balanced by CoUninitialize in TearDown; the result is not checked.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    wchar_t buffer[MAX_PATH];
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    std::wstring dll = buffer;
    // Keeps the executable's folder, including its trailing backslash, and appends the
    // build-defined EXCEL_SIM_FROM_TEST; for C:\b\t.exe and "sim/x.dll" this gives C:\b\sim/x.dll,
    // and the next line turns the slash into a backslash.
    dll = dll.substr(0, dll.find_last_of(L'\\') + 1) + kwin::Widen(EXCEL_SIM_FROM_TEST);
    std::replace(dll.begin(), dll.end(), L'/', L'\\');
    module_ = LoadLibraryW(dll.c_str());
    ASSERT_TRUE(module_) << EXCEL_SIM_FROM_TEST;
    // GetProcAddress returns a generic FARPROC; going through void* turns it into the export's
    // exact signature.
    getClassObject_ = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    canUnloadNow_ = reinterpret_cast<CanUnloadNowFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
    ASSERT_TRUE(getClassObject_ && canUnloadNow_);
    GetTempPathW(MAX_PATH, buffer);
    // The folder name mixes non-ASCII text with the process id, so every path goes through Narrow
    // and Widen as UTF-8, and two runs at the same time use different folders.
    folder_ = kwin::Narrow(buffer) + "excel 模拟 " + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryW(kwin::Widen(folder_).c_str(), nullptr);
  }
  void TearDown() override {
    // Must run before FreeLibrary. S_OK means the DLL holds no live objects, so each Dispatch a
    // test made must already be destroyed; this is why the first test keeps its objects inside an
    // inner block.
    EXPECT_EQ(canUnloadNow_(), S_OK) << "objects left alive";
    // Only files made through Write are deleted; RemoveDirectoryW fails if anything else is left
    // in the folder.
    for (const std::string& path : written_) DeleteFileW(kwin::Widen(path).c_str());
    RemoveDirectoryW(kwin::Widen(folder_).c_str());
    FreeLibrary(module_);
    CoUninitialize();
  }

  // Makes a new application object on each call. It takes the class factory for the fixed CLSID
  // from the export, asks it for IDispatch, releases the factory and hands the single reference to
  // Dispatch. Failures are only EXPECTs, so a null pointer can still be wrapped.
  Dispatch Application() const {
    CLSID id;
    CLSIDFromString(L"{6E1A3C52-7F0B-4C1D-9A8E-2B5D4F3E9A17}", &id);
    IClassFactory* factory = nullptr;
    EXPECT_EQ(getClassObject_(id, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IDispatch* application = nullptr;
    EXPECT_EQ(
        factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&application)),
        S_OK);
    factory->Release();
    return Dispatch(application);
  }

  // The path is recorded before writing, so TearDown deletes it even if the write fails. The body
  // is written byte for byte, so its UTF-8 text reaches the file unchanged.
  std::string Write(const std::string& name, const std::string& body) {
    std::string path = folder_ + name;
    written_.push_back(path);
    HANDLE file = CreateFileW(kwin::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    DWORD written = 0;
    WriteFile(file, body.data(), static_cast<DWORD>(body.size()), &written, nullptr);
    CloseHandle(file);
    return path;
  }

  // The error text of opening the file.
  std::string OpenError(const std::string& path) const {
    // Each call builds its own application object, which is released on return whether Open threw
    // or not. A file that opens gives "(opened)", so a failing substring check prints that text.
    Dispatch excel = Application();
    try {
      excel.Get("WorkBooks").Object().Call("Open", {Variant(path)});
    } catch (const korvane::Error& error) {
      return error.what();
    }
    return "(opened)";
  }

  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
  HMODULE module_ = nullptr;
  GetClassObjectFn getClassObject_ = nullptr;
  CanUnloadNowFn canUnloadNow_ = nullptr;
  std::string folder_;
  std::vector<std::string> written_;
};

// In the workbook below, row 2 has B and C, row 3 has B, a C merged across D, and E, and row 5 has
// only C. So the used range runs from B2 to E5, and row 4 and column A hold nothing.
TEST_F(ExcelSim, OpensTheFirstWorksheetAndGivesItsUsedRangeAsOneArray) {
  std::string path = Write("calls.xml", std::string(kHeader) + R"(
 <Worksheet ss:Name="调用"><Table>
  <Row ss:Index="2"><Cell ss:Index="2"><Data ss:Type="String">类</Data></Cell>
   <Cell><Data ss:Type="String">方法 &amp; 签名</Data></Cell></Row>
  <Row><Cell ss:Index="2"><Data ss:Type="Number">42</Data></Cell>
   <Cell ss:MergeAcross="1"><Data ss:Type="Boolean">1</Data></Cell>
   <Cell><Data ss:Type="Error">#N/A</Data></Cell></Row>
  <Row ss:Index="5"><Cell ss:Index="3"><Data ss:Type="String">last</Data></Cell></Row>
 </Table></Worksheet>
 <Worksheet ss:Name="other"><Table><Row><Cell><Data ss:Type="String">x</Data></Cell></Row>
 </Table></Worksheet>
</Workbook>)");
  {
    Dispatch excel = Application();
    Dispatch workbook = excel.Get("WorkBooks").Object().Call("Open", {Variant(path)}).Object();
    Dispatch sheet = workbook.Get("ActiveSheet").Object();
    std::string address = sheet.Get("UsedRange").Object().Get("Address").Text();
    EXPECT_EQ(address, "$B$2:$E$5");
    // Feeding the UsedRange address back into Range gives a 4 by 4 array of VARIANTs, indexed as
    // (row, column) counted from B2.
    Variant values = sheet.Get("Range", {Variant(address)}).Object().Get("Value");
    SAFEARRAY* array = values.get()->parray;
    ASSERT_EQ(values.get()->vt, VT_ARRAY | VT_VARIANT);
    ASSERT_EQ(SafeArrayGetDim(array), 2u);
    LONG rows = 0, cols = 0;
    // An upper bound of 4 for 4 rows means both dimensions start at 1, so at(2, 1) is cell B3.
    SafeArrayGetUBound(array, 1, &rows);
    SafeArrayGetUBound(array, 2, &cols);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 4);
    auto at = [&](LONG row, LONG col) {
      LONG index[] = {row, col};
      Variant value;
      SafeArrayGetElement(array, index, value.get());
      return value;
    };
    EXPECT_EQ(at(1, 1).Text(), "类");
    EXPECT_EQ(at(1, 2).Text(), "方法 & 签名");
    EXPECT_EQ(at(2, 1).get()->vt, VT_R8);
    EXPECT_EQ(at(2, 1).get()->dblVal, 42.0);
    EXPECT_EQ(at(2, 2).get()->vt, VT_BOOL);
    EXPECT_EQ(at(2, 3).get()->vt, VT_EMPTY);  // the merged cell's second column
    EXPECT_EQ(at(2, 4).get()->vt, VT_ERROR);
    EXPECT_EQ(at(4, 2).Text(), "last");
    // Row 4 appears nowhere in the file, yet it still takes a row of empty values.
    EXPECT_EQ(at(3, 1).get()->vt, VT_EMPTY);

    // One cell gives its value, not an array.
    EXPECT_EQ(sheet.Get("Range", {Variant("$B$2")}).Object().Get("Value").Text(), "类");
    EXPECT_EQ(sheet.Get("Range", {Variant("$B$2")}).Object().Get("Address").Text(), "$B$2");
    workbook.Call("Close", {Variant::FromBool(false)});
    excel.Call("Quit");
    // The application and the workbook are still held in this block, so the DLL answers S_FALSE;
    // once the block closes, TearDown expects S_OK.
    EXPECT_EQ(canUnloadNow_(), S_FALSE);  // still held here
  }
}

// A worksheet whose Table has no cells still reports a used range of A1 rather than failing.
TEST_F(ExcelSim, AnEmptySheetUsesA1) {
  std::string path = Write("empty.xml", std::string(kHeader) +
                                            "<Worksheet ss:Name=\"a\"><Table/></Worksheet>"
                                            "</Workbook>");
  Dispatch excel = Application();
  Dispatch sheet = excel.Get("WorkBooks")
                       .Object()
                       .Call("Open", {Variant(path)})
                       .Object()
                       .Get("ActiveSheet")
                       .Object();
  EXPECT_EQ(sheet.Get("UsedRange").Object().Get("Address").Text(), "$A$1");
}

// Each message must name the cause, include the full path and carry the DISP_E_EXCEPTION code.
TEST_F(ExcelSim, FilesItCannotReadGiveItsOwnErrorText) {
  struct Case {
    const char* name;
    const char* body;  // null: no such file
    const char* says;
  };
  const Case cases[] = {
      {"missing.xml", nullptr, "电子表格模拟器无法读取"},
      {"plain.xml", "<html><body/></html>", "不是 XML 电子表格 2003 工作簿"},
      {"broken.xml", "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet>",
       "XML 格式错误"},
      {"nosheet.xml", "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>",
       "没有工作表"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case without a body only builds the path, so no file is written or recorded for cleanup.
    std::string path = c.body ? Write(c.name, c.body) : folder_ + c.name;
    std::string error = OpenError(path);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("0x80020009"), std::string::npos) << error;  // DISP_E_EXCEPTION
  }
}

// Names the simulator does not know throw, and so does Open called without its argument. The
// Dispatch holds one reference, so AddRef gives 2 and Release gives 1 again. The IUnknown from
// QueryInterface adds a reference that is released at once, leaving 1. The application object does
// not offer IClassFactory.
TEST_F(ExcelSim, AnswersOnlyItsOwnMembersAndCountsReferences) {
  Dispatch excel = Application();
  EXPECT_THROW(excel.Get("Visible"), korvane::Error);
  EXPECT_THROW(excel.Get("WorkBooks").Object().Call("Open"), korvane::Error);
  IDispatch* raw = excel.get();
  EXPECT_EQ(raw->AddRef(), 2u);
  EXPECT_EQ(raw->Release(), 1u);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(raw->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown->Release(), 1u);
  void* other = nullptr;
  EXPECT_EQ(raw->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
}

}  // namespace
