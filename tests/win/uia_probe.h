#pragma once
// Reading a grid's UI Automation elements in-process, through their own
// interfaces, as UI Automation's core would on a client's behalf.

#include <windows.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "kwin/grid.h"
#include "kwin/uia.h"

namespace kwin::testing {

using Microsoft::WRL::ComPtr;

// The grid's element, as a client's WM_GETOBJECT reaches it.
inline ComPtr<IRawElementProviderSimple> GridElementOf(HWND grid) {
  ComPtr<IRawElementProviderSimple> element;
  SendMessageW(grid, GRM_GETAUTOMATION, 0, reinterpret_cast<LPARAM>(element.GetAddressOf()));
  return element;
}

template <typename Interface>
ComPtr<Interface> As(IUnknown* element, const IID& iid) {
  ComPtr<Interface> result;
  if (element) element->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf()));
  return result;
}

template <typename Interface>
ComPtr<Interface> Pattern(IRawElementProviderSimple* element, PATTERNID pattern) {
  ComPtr<IUnknown> provider;
  if (element) element->GetPatternProvider(pattern, provider.GetAddressOf());
  ComPtr<Interface> result;
  if (provider) result.Attach(static_cast<Interface*>(provider.Detach()));
  return result;
}

// The property as a number (VT_I4 or VT_BOOL), or -1 when the element
// leaves it to the window or fails.
inline long Number(IRawElementProviderSimple* element, PROPERTYID property) {
  VARIANT value;
  VariantInit(&value);
  if (FAILED(element->GetPropertyValue(property, &value))) return -1;
  long result = value.vt == VT_I4 ? value.lVal : value.vt == VT_BOOL ? value.boolVal != 0 : -1;
  VariantClear(&value);
  return result;
}

inline std::wstring Name(IUnknown* element) {
  auto simple = As<IRawElementProviderSimple>(element, __uuidof(IRawElementProviderSimple));
  VARIANT value;
  VariantInit(&value);
  std::wstring name = L"(no name)";
  if (simple && SUCCEEDED(simple->GetPropertyValue(UIA_NamePropertyId, &value)) &&
      value.vt == VT_BSTR)
    name.assign(value.bstrVal, SysStringLen(value.bstrVal));
  VariantClear(&value);
  return name;
}

inline ComPtr<IRawElementProviderFragment> Go(IUnknown* element, NavigateDirection direction) {
  ComPtr<IRawElementProviderFragment> to;
  auto fragment = As<IRawElementProviderFragment>(element, __uuidof(IRawElementProviderFragment));
  if (fragment) fragment->Navigate(direction, to.GetAddressOf());
  return to;
}

// The names of the elements of an array of UI Automation's, in order.
inline std::vector<std::wstring> Names(SAFEARRAY* array) {
  std::vector<std::wstring> names;
  if (!array) return names;
  LONG first = 0, last = -1;
  SafeArrayGetLBound(array, 1, &first);
  SafeArrayGetUBound(array, 1, &last);
  for (LONG i = first; i <= last; ++i) {
    IUnknown* element = nullptr;
    SafeArrayGetElement(array, &i, &element);
    names.push_back(Name(element));
    if (element) element->Release();
  }
  SafeArrayDestroy(array);
  return names;
}

}  // namespace kwin::testing
