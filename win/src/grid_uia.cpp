#include "grid_uia.h"

namespace kwin {

namespace uia {

const Api* LoadApi() {
  static const Api* api = []() -> const Api* {
    HMODULE library = LoadLibraryW(L"uiautomationcore.dll");
    if (!library) return nullptr;
    auto entry = [library](const char* name) {
      return reinterpret_cast<void*>(GetProcAddress(library, name));
    };
    static Api loaded{};
    loaded.ReturnRawElementProvider = reinterpret_cast<decltype(loaded.ReturnRawElementProvider)>(
        entry("UiaReturnRawElementProvider"));
    loaded.HostProviderFromHwnd =
        reinterpret_cast<decltype(loaded.HostProviderFromHwnd)>(entry("UiaHostProviderFromHwnd"));
    loaded.RaiseAutomationEvent =
        reinterpret_cast<decltype(loaded.RaiseAutomationEvent)>(entry("UiaRaiseAutomationEvent"));
    loaded.RaiseStructureChangedEvent =
        reinterpret_cast<decltype(loaded.RaiseStructureChangedEvent)>(
            entry("UiaRaiseStructureChangedEvent"));
    loaded.ClientsAreListening =
        reinterpret_cast<decltype(loaded.ClientsAreListening)>(entry("UiaClientsAreListening"));
    if (!loaded.ReturnRawElementProvider || !loaded.HostProviderFromHwnd ||
        !loaded.RaiseAutomationEvent || !loaded.RaiseStructureChangedEvent ||
        !loaded.ClientsAreListening)
      return nullptr;
    return &loaded;
  }();
  return api;
}

}  // namespace uia

namespace detail {

namespace {

template <typename Interface>
HRESULT Hand(Interface* element, Interface** out) {
  *out = element;
  return S_OK;
}

}  // namespace

void GridElement::Disconnect() {
  source_ = nullptr;
  ++generation_;
}

void GridElement::RaiseFocusChanged() {
  if (!source_ || !api_.ClientsAreListening()) return;
  std::optional<GridCell> current = source_->CurrentCell();
  if (!current) return;
  if (CellElement* cell = NewCell(*current)) {
    api_.RaiseAutomationEvent(cell, uia::kFocusChangedEvent);
    cell->Release();
  }
}

void GridElement::RaiseStructureChanged() {
  if (!source_ || !api_.ClientsAreListening()) return;
  api_.RaiseStructureChangedEvent(this, uia::kChildrenInvalidated, nullptr, 0);
}

CellElement* GridElement::NewCell(GridCell c) {
  if (!source_ || c.col < 0 || c.row < 0 || c.col >= source_->ColCount() ||
      c.row >= source_->RowCount())
    return nullptr;
  return new CellElement(*this, c);
}

SAFEARRAY* GridElement::ElementArray(const std::vector<GridCell>& cells) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(cells.size()));
  if (!array) return nullptr;
  LONG index = 0;
  for (GridCell c : cells) {
    CellElement* cell = NewCell(c);
    if (!cell) continue;
    // The array takes a reference of its own.
    SafeArrayPutElement(array, &index, static_cast<IRawElementProviderSimple*>(cell));
    cell->Release();
    ++index;
  }
  return array;
}

HRESULT GridElement::QueryInterface(REFIID iid, void** object) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IRawElementProviderSimple))) {
    *object = static_cast<IRawElementProviderSimple*>(this);
  } else if (IsEqualIID(iid, __uuidof(IRawElementProviderFragment))) {
    *object = static_cast<IRawElementProviderFragment*>(this);
  } else if (IsEqualIID(iid, __uuidof(IRawElementProviderFragmentRoot))) {
    *object = static_cast<IRawElementProviderFragmentRoot*>(this);
  } else if (IsEqualIID(iid, uia::kIidGridProvider)) {
    *object = static_cast<uia::IGridProvider*>(this);
  } else if (IsEqualIID(iid, uia::kIidTableProvider)) {
    *object = static_cast<uia::ITableProvider*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG GridElement::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG GridElement::Release() {
  LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT GridElement::get_ProviderOptions(ProviderOptions* options) {
  *options = ProviderOptions_ServerSideProvider;
  return S_OK;
}

HRESULT GridElement::GetPatternProvider(PATTERNID pattern, IUnknown** provider) {
  *provider = nullptr;
  if (!source_) return uia::kElementNotAvailable;
  if (pattern == UIA_GridPatternId) {
    *provider = static_cast<uia::IGridProvider*>(this);
  } else if (pattern == UIA_TablePatternId) {
    *provider = static_cast<uia::ITableProvider*>(this);
  } else {
    return S_OK;
  }
  (*provider)->AddRef();
  return S_OK;
}

HRESULT GridElement::GetPropertyValue(PROPERTYID property, VARIANT* value) {
  // The window gives the rest: name, place, focus, process.
  value->vt = VT_EMPTY;
  if (!source_) return uia::kElementNotAvailable;
  if (property == UIA_ControlTypePropertyId) {
    value->vt = VT_I4;
    value->lVal = uia::kDataGridControl;
  } else if (property == UIA_IsKeyboardFocusablePropertyId) {
    value->vt = VT_BOOL;
    value->boolVal = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT GridElement::get_HostRawElementProvider(IRawElementProviderSimple** host) {
  *host = nullptr;
  if (!source_) return uia::kElementNotAvailable;
  return api_.HostProviderFromHwnd(source_->Window(), host);
}

HRESULT GridElement::Navigate(NavigateDirection direction, IRawElementProviderFragment** element) {
  *element = nullptr;
  if (!source_) return uia::kElementNotAvailable;
  GridCell last{source_->ColCount() - 1, source_->RowCount() - 1};
  CellElement* cell = nullptr;
  if (direction == NavigateDirection_FirstChild) {
    cell = NewCell({0, 0});
  } else if (direction == NavigateDirection_LastChild) {
    cell = NewCell(last);
  }
  // The parent and the siblings are the window's.
  return Hand<IRawElementProviderFragment>(cell, element);
}

HRESULT GridElement::GetRuntimeId(SAFEARRAY** id) {
  *id = nullptr;  // the window's
  return source_ ? S_OK : uia::kElementNotAvailable;
}

HRESULT GridElement::get_BoundingRectangle(UiaRect* rect) {
  *rect = {};  // the window's
  return source_ ? S_OK : uia::kElementNotAvailable;
}

HRESULT GridElement::GetEmbeddedFragmentRoots(SAFEARRAY** roots) {
  *roots = nullptr;
  return S_OK;
}

HRESULT GridElement::SetFocus() {
  if (!source_) return uia::kElementNotAvailable;
  ::SetFocus(source_->Window());
  return S_OK;
}

HRESULT GridElement::get_FragmentRoot(IRawElementProviderFragmentRoot** root) {
  AddRef();
  return Hand<IRawElementProviderFragmentRoot>(this, root);
}

HRESULT GridElement::ElementProviderFromPoint(double x, double y,
                                              IRawElementProviderFragment** element) {
  *element = nullptr;
  if (!source_) return uia::kElementNotAvailable;
  POINT point{static_cast<LONG>(x), static_cast<LONG>(y)};
  ScreenToClient(source_->Window(), &point);
  std::optional<GridCell> hit = source_->CellAtPoint(point);
  if (CellElement* cell = hit ? NewCell(*hit) : nullptr)
    return Hand<IRawElementProviderFragment>(cell, element);
  AddRef();
  return Hand<IRawElementProviderFragment>(this, element);
}

HRESULT GridElement::GetFocus(IRawElementProviderFragment** element) {
  // Asked while the window has the focus: the current cell has it then.
  *element = nullptr;
  if (!source_) return uia::kElementNotAvailable;
  std::optional<GridCell> current = source_->CurrentCell();
  return Hand<IRawElementProviderFragment>(current ? NewCell(*current) : nullptr, element);
}

HRESULT GridElement::GetItem(int row, int column, IRawElementProviderSimple** item) {
  *item = nullptr;
  if (!source_) return uia::kElementNotAvailable;
  int fixedRows = source_->FixedRowCount();
  int fixedCols = source_->FixedColCount();
  if (row < 0 || column < 0 || row >= source_->RowCount() - fixedRows ||
      column >= source_->ColCount() - fixedCols)
    return E_INVALIDARG;
  return Hand<IRawElementProviderSimple>(NewCell({column + fixedCols, row + fixedRows}), item);
}

HRESULT GridElement::get_RowCount(int* count) {
  *count = 0;
  if (!source_) return uia::kElementNotAvailable;
  *count = source_->RowCount() - source_->FixedRowCount();
  return S_OK;
}

HRESULT GridElement::get_ColumnCount(int* count) {
  *count = 0;
  if (!source_) return uia::kElementNotAvailable;
  *count = source_->ColCount() - source_->FixedColCount();
  return S_OK;
}

HRESULT GridElement::GetRowHeaders(SAFEARRAY** headers) {
  *headers = nullptr;
  if (!source_) return uia::kElementNotAvailable;
  std::vector<GridCell> cells;
  for (int row = source_->FixedRowCount(); row < source_->RowCount(); ++row)
    for (int col = 0; col < source_->FixedColCount(); ++col) cells.push_back({col, row});
  *headers = ElementArray(cells);
  return *headers ? S_OK : E_OUTOFMEMORY;
}

HRESULT GridElement::GetColumnHeaders(SAFEARRAY** headers) {
  *headers = nullptr;
  if (!source_) return uia::kElementNotAvailable;
  std::vector<GridCell> cells;
  for (int row = 0; row < source_->FixedRowCount(); ++row)
    for (int col = source_->FixedColCount(); col < source_->ColCount(); ++col)
      cells.push_back({col, row});
  *headers = ElementArray(cells);
  return *headers ? S_OK : E_OUTOFMEMORY;
}

HRESULT GridElement::get_RowOrColumnMajor(uia::RowOrColumnMajor* major) {
  *major = uia::kRowMajor;
  return S_OK;
}

}  // namespace detail
}  // namespace kwin
