/*
 * Calls COM automation objects by late binding and turns their values and failures into korvane's
 * terms. ComApartment joins the thread to a single-threaded apartment, which must live while
 * objects are created and called. Variant owns one VARIANT and reads it as UTF-8 text or as an
 * object; Dispatch owns one IDispatch reference, creates objects by ProgID, calls or reads members
 * by name and walks collections. ForEachValue walks a two-dimensional array of values. Every
 * failure throws korvane::Error with the HRESULT and, where there is one, the system's or the
 * object's own reason.
 */
#include "kwin/dispatch.h"

#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "korvane/run_report.h"
#include "kwin/handle.h"
#include "kwin/text.h"

namespace kwin {

namespace {

using korvane::Say;
using korvane::TextId;

// what (HRESULT 0x80041010): the system's text, when it has one.
std::string ComErrorText(std::string_view what, HRESULT result, std::string reason = {}) {
  // The code is written as ten characters, e.g. E_FAIL as "0x80004005"; 16 bytes hold them and the
  // terminating zero.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  if (reason.empty()) {
    reason = SystemErrorText(static_cast<unsigned long>(result));
    // The system's stock text for a code it does not know counts as no reason, so the shorter
    // message is used.
    if (reason == korvane::UnknownSystemErrorText(static_cast<unsigned long>(result)))
      reason.clear();
  }
  if (reason.empty()) return korvane::Say(korvane::TextId::ErrorAutomation, what, code);
  return korvane::Say(korvane::TextId::ErrorAutomationBecause, what, code, reason);
}

// An array's data, locked while this lives.
class ArrayData {
 public:
  // A failed lock throws from the constructor, so the destructor, which unlocks, runs only for an
  // array that was locked.
  explicit ArrayData(SAFEARRAY* array) : array_(array) {
    HRESULT result = SafeArrayAccessData(array_, &data_);
    if (FAILED(result))
      throw korvane::Error(ComErrorText(Say(TextId::AutomationArrayValues), result));
  }
  ~ArrayData() { SafeArrayUnaccessData(array_); }
  ArrayData(const ArrayData&) = delete;
  ArrayData& operator=(const ArrayData&) = delete;

  // Valid only while this object lives and keeps the array locked.
  const VARIANT* Values() const { return static_cast<const VARIANT*>(data_); }

 private:
  SAFEARRAY* array_;
  void* data_ = nullptr;
};

[[noreturn]] void Fail(std::string_view what, HRESULT result, std::string reason = {}) {
  throw korvane::Error(ComErrorText(what, result, std::move(reason)));
}

// A null BSTR gives empty text.
std::string TextOf(const Bstr& text) {
  return text ? korvane::TrimSystemReason(Narrow(text.get())) : std::string();
}

// Deleter for a std::unique_ptr that holds a COM reference.
struct Releaser {
  void operator()(IUnknown* object) const { object->Release(); }
};

}  // namespace

ComApartment::ComApartment() {
  // S_FALSE (already joined) also succeeds and is balanced by the CoUninitialize of the
  // destructor; a thread in another apartment kind fails here.
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(result)) throw korvane::Error(ComErrorText(Say(TextId::AutomationInitialise), result));
}

ComApartment::~ComApartment() { CoUninitialize(); }

Variant::Variant() { VariantInit(&v_); }

Variant::Variant(std::string_view utf8) {
  VariantInit(&v_);
  std::wstring wide = Widen(utf8);
  v_.vt = VT_BSTR;
  v_.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!v_.bstrVal) throw std::bad_alloc();
}

Variant Variant::FromBool(bool value) {
  Variant result;
  result.v_.vt = VT_BOOL;
  result.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return result;
}

Variant::Variant(const Variant& other) {
  VariantInit(&v_);
  // MinGW declares the source of VariantCopy and VariantChangeType non-const.
  HRESULT result = VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
  if (FAILED(result)) Fail(Say(TextId::AutomationCopyValue), result);
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // Copying first leaves *this as it was if the copy throws.
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

// The other is left VT_EMPTY, so its destructor frees nothing that moved.
Variant::Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    VariantClear(&v_);
    v_ = other.v_;
    VariantInit(&other.v_);
  }
  return *this;
}

Variant::~Variant() { VariantClear(&v_); }

std::string Variant::Text() const {
  // A null BSTR counts as empty text.
  if (v_.vt == VT_BSTR) return v_.bstrVal ? Narrow(v_.bstrVal) : std::string();
  Variant text;
  // Any other type is converted, e.g. VT_I4 42 to "42"; the recursive call then takes the VT_BSTR
  // branch.
  HRESULT result = VariantChangeType(&text.v_, const_cast<VARIANT*>(&v_), 0, VT_BSTR);
  if (FAILED(result)) Fail(Say(TextId::AutomationValueAsText, v_.vt), result);
  return text.Text();
}

Dispatch Variant::Object() const {
  // The variant keeps its own reference; the one QueryInterface adds belongs to the Dispatch
  // returned.
  IUnknown* unknown = v_.vt == VT_DISPATCH  ? v_.pdispVal
                      : v_.vt == VT_UNKNOWN ? v_.punkVal
                                            : nullptr;
  if (!unknown) throw korvane::Error(Say(TextId::AutomationNotObject, v_.vt));
  IDispatch* object = nullptr;
  HRESULT result = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
  if (FAILED(result)) Fail(Say(TextId::AutomationNotDispatch), result);
  return Dispatch(object);
}

Dispatch::Dispatch(Dispatch&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}

Dispatch& Dispatch::operator=(Dispatch&& other) noexcept {
  if (this != &other) {
    if (p_) p_->Release();
    p_ = std::exchange(other.p_, nullptr);
  }
  return *this;
}

Dispatch::~Dispatch() {
  if (p_) p_->Release();
}

Dispatch Dispatch::Create(std::string_view progId) {
  std::string what = Say(TextId::AutomationCreate, progId);
  CLSID id;
  HRESULT result = CLSIDFromProgID(Widen(progId).c_str(), &id);
  if (FAILED(result)) Fail(what, result);
  IDispatch* object = nullptr;
  // Either an in-process or an out-of-process server is accepted.
  result = CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(&object));
  if (FAILED(result)) Fail(what, result);
  return Dispatch(object);
}

Variant Dispatch::Call(std::string_view name, const std::vector<Variant>& arguments) const {
  return Invoke(name, DISPID_UNKNOWN, DISPATCH_METHOD, arguments);
}

Variant Dispatch::Get(std::string_view name, const std::vector<Variant>& arguments) const {
  // Asked as a script asks for obj.Name; some objects (Wine's WMI ones)
  // answer nothing else.
  return Invoke(name, DISPID_UNKNOWN, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments);
}

void Dispatch::ForEach(const std::function<void(const Variant& item)>& visit) const {
  // A script's For Each asks for the member with the reserved id of _NewEnum.
  Variant collection =
      Invoke("_NewEnum", DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
  // The enumerator may arrive as VT_UNKNOWN or VT_DISPATCH.
  IUnknown* unknown = collection.get()->vt == VT_UNKNOWN    ? collection.get()->punkVal
                      : collection.get()->vt == VT_DISPATCH ? collection.get()->pdispVal
                                                            : nullptr;
  if (!unknown) throw korvane::Error(Say(TextId::AutomationNoEnumerator));
  IEnumVARIANT* raw = nullptr;
  HRESULT result = unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&raw));
  if (FAILED(result)) Fail(Say(TextId::AutomationNoVariantEnumerator), result);
  std::unique_ptr<IEnumVARIANT, Releaser> enumerator(raw);
  for (;;) {
    // A new Variant each round, so the previous item is cleared before Next fills the next one.
    Variant item;
    ULONG fetched = 0;
    // Next answers S_FALSE at the end; a failure also ends the walk without an error.
    if (enumerator->Next(1, item.get(), &fetched) != S_OK) return;
    visit(item);
  }
}

Variant Dispatch::Invoke(std::string_view name, DISPID id, WORD flags,
                         const std::vector<Variant>& arguments) const {
  if (!p_) throw korvane::Error(Say(TextId::AutomationNoObject, name));
  std::wstring wide = Widen(name);
  HRESULT result = S_OK;
  // The name is looked up only when no id is given, as for _NewEnum.
  if (id == DISPID_UNKNOWN) {
    LPOLESTR names[] = {wide.data()};
    result = p_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(result)) Fail(Say(TextId::AutomationUnknownMember, name), result);
  }
  // Automation takes the arguments last to first.
  std::vector<VARIANT> reversed;
  // Shallow copies: `arguments` still owns their contents, so `reversed` is never cleared.
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(*it->get());
  // No named arguments are passed.
  DISPPARAMS parameters{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  Variant value;
  EXCEPINFO exception{};
  UINT badArgument = 0;
  result = p_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, value.get(),
                      &exception, &badArgument);
  if (SUCCEEDED(result)) return value;
  // The object describes its own failure, in texts that are ours to free.
  if (result == DISP_E_EXCEPTION && exception.pfnDeferredFillIn)
    exception.pfnDeferredFillIn(&exception);
  // These owners free the three texts on every path, the throws below included.
  Bstr description(exception.bstrDescription), source(exception.bstrSource),
      helpFile(exception.bstrHelpFile);
  // Only Call passes DISPATCH_METHOD alone, so it reports a failed call; Get and ForEach report a
  // failed read.
  std::string what = Say(
      flags == DISPATCH_METHOD ? TextId::AutomationCallFailed : TextId::AutomationReadFailed, name);
  if (result != DISP_E_EXCEPTION) Fail(what, result);
  std::string reason = TextOf(description);
  // The object's scode is used when it names a failure; an scode of 0 leaves DISP_E_EXCEPTION.
  HRESULT code = FAILED(exception.scode) ? exception.scode : result;
  if (reason.empty()) Fail(what, code);
  // ObjectError keeps the object's own reason apart from the full message.
  throw ObjectError(ComErrorText(what, code, reason), reason);
}

ArraySize ForEachValue(const VARIANT& values,
                       const std::function<void(int row, int col, const VARIANT& value)>& visit) {
  // Anything that is not a two-dimensional array of VARIANTs, a single value included, is visited
  // as the one cell (0, 0).
  if (values.vt != (VT_ARRAY | VT_VARIANT) || SafeArrayGetDim(values.parray) != 2) {
    visit(0, 0, values);
    return {1, 1};
  }
  SAFEARRAY* array = values.parray;
  auto extent = [array](UINT dimension) {
    LONG low = 0, high = -1;
    SafeArrayGetLBound(array, dimension, &low);
    SafeArrayGetUBound(array, dimension, &high);
    // When a bound cannot be read, low 0 and high -1 stay and give an extent of 0; max also keeps
    // an inverted range at 0.
    return static_cast<int>(std::max(0L, high - low + 1));
  };
  ArraySize size{extent(1), extent(2)};
  // The lock is taken only after the extents are read and is released when `data` goes, after the
  // walk.
  ArrayData data(array);
  // The first dimension, the rows, runs fastest.
  for (int row = 0; row < size.rows; ++row)
    for (int col = 0; col < size.cols; ++col)
      visit(row, col, data.Values()[static_cast<size_t>(col) * size.rows + row]);
  return size;
}

}  // namespace kwin
