#pragma once
// The parts of UI Automation's provider interface that MinGW's headers leave
// out (the pattern interfaces, control type and event numbers), for the
// grid's elements and for whoever reads them in-process, and the entry
// points of uiautomationcore.dll, which MinGW has no import library for and
// which is loaded on the first request of a client.

#include <windows.h>
#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace kwin::uia {

// MinGW's uiautomationcoreapi.h does not compile as C++ (a parameter is
// named "new"): its numbers are here.
inline constexpr LONG kRootObjectId = -25;
inline constexpr int kAppendRuntimeId = 3;
inline constexpr HRESULT kElementNotEnabled = static_cast<HRESULT>(0x80040200);
inline constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);

inline constexpr CONTROLTYPEID kDataGridControl = 50028;
inline constexpr CONTROLTYPEID kDataItemControl = 50029;
inline constexpr CONTROLTYPEID kHeaderItemControl = 50035;

inline constexpr EVENTID kStructureChangedEvent = 20002;
inline constexpr EVENTID kFocusChangedEvent = 20005;

enum ToggleState { kToggleOff = 0, kToggleOn = 1, kToggleIndeterminate = 2 };
enum RowOrColumnMajor { kRowMajor = 0, kColumnMajor = 1, kMajorIndeterminate = 2 };
enum StructureChangeType {
  kChildAdded = 0,
  kChildRemoved = 1,
  kChildrenInvalidated = 2,
  kChildrenBulkAdded = 3,
  kChildrenBulkRemoved = 4,
  kChildrenReordered = 5,
};

inline constexpr IID kIidValueProvider = {
    0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};
inline constexpr IID kIidGridProvider = {
    0xb17d6187, 0x0907, 0x464b, {0xa1, 0x68, 0x0e, 0xf1, 0x7a, 0x15, 0x72, 0xb1}};
inline constexpr IID kIidGridItemProvider = {
    0xd02541f1, 0xfb81, 0x4d64, {0xae, 0x32, 0xf5, 0x20, 0xf8, 0xa6, 0xdb, 0xd1}};
inline constexpr IID kIidTableProvider = {
    0x9c860395, 0x97b3, 0x490a, {0xb5, 0x2a, 0x85, 0x8c, 0xc2, 0x2a, 0xf1, 0x66}};
inline constexpr IID kIidTableItemProvider = {
    0xb9734fa6, 0x771f, 0x4d78, {0x9c, 0x90, 0x25, 0x17, 0x99, 0x93, 0x49, 0xcd}};
inline constexpr IID kIidToggleProvider = {
    0x56d00bd0, 0xc4f4, 0x433c, {0xa8, 0x36, 0x1a, 0x52, 0xa5, 0x7e, 0x08, 0x92}};

struct IValueProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) = 0;
};

struct IGridProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetItem(int row, int column,
                                            IRawElementProviderSimple** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RowCount(int* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ColumnCount(int* count) = 0;
};

struct IGridItemProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Row(int* row) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Column(int* column) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RowSpan(int* span) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ColumnSpan(int* span) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContainingGrid(IRawElementProviderSimple** grid) = 0;
};

struct ITableProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetRowHeaders(SAFEARRAY** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColumnHeaders(SAFEARRAY** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RowOrColumnMajor(RowOrColumnMajor* major) = 0;
};

struct ITableItemProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetRowHeaderItems(SAFEARRAY** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColumnHeaderItems(SAFEARRAY** headers) = 0;
};

struct IToggleProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ToggleState(ToggleState* state) = 0;
};

struct Api {
  LRESULT(WINAPI* ReturnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
  HRESULT(WINAPI* HostProviderFromHwnd)(HWND, IRawElementProviderSimple**);
  HRESULT(WINAPI* RaiseAutomationEvent)(IRawElementProviderSimple*, EVENTID);
  HRESULT(WINAPI* RaiseStructureChangedEvent)
  (IRawElementProviderSimple*, StructureChangeType, int* runtimeId, int length);
  BOOL(WINAPI* ClientsAreListening)();
};

// The library's entry points, loaded once and kept; null when the library
// or one of them is missing.
const Api* LoadApi();

}  // namespace kwin::uia
