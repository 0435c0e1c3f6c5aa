#include <string>

#include "grid_uia.h"

namespace kwin::detail {

namespace {

SAFEARRAY* IntArray(std::initializer_list<int> values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
  if (!array) return nullptr;
  LONG index = 0;
  for (int value : values) {
    auto element = static_cast<LONG>(value);
    SafeArrayPutElement(array, &index, &element);
    ++index;
  }
  return array;
}

BSTR String(std::wstring_view text) {
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void Boolean(VARIANT* value, bool on) {
  value->vt = VT_BOOL;
  value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace

CellElement::CellElement(GridElement& root, GridCell cell)
    : root_(root), cell_(cell), generation_(root.Generation()) {
  root_.AddRef();
}

CellElement::~CellElement() { root_.Release(); }

GridSource* CellElement::Live() const {
  GridSource* source = root_.Source(generation_);
  if (!source || cell_.col >= source->ColCount() || cell_.row >= source->RowCount()) return nullptr;
  return source;
}

bool CellElement::IsBody(const GridSource& source) const {
  return cell_.col >= source.FixedColCount() && cell_.row >= source.FixedRowCount();
}

bool CellElement::HasBox(const GridSource& source) const {
  return IsBody(source) && source.CellBox(cell_) != kGridNoCheckBox;
}

bool CellElement::IsEditable(const GridSource& source) const {
  return IsBody(source) && source.CellsEditable() && !HasBox(source);
}

HRESULT CellElement::QueryInterface(REFIID iid, void** object) {
  *object = nullptr;
  const GridSource* source = Live();
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IRawElementProviderSimple))) {
    *object = static_cast<IRawElementProviderSimple*>(this);
  } else if (IsEqualIID(iid, __uuidof(IRawElementProviderFragment))) {
    *object = static_cast<IRawElementProviderFragment*>(this);
  } else if (source && IsBody(*source) && IsEqualIID(iid, uia::kIidGridItemProvider)) {
    *object = static_cast<uia::IGridItemProvider*>(this);
  } else if (source && IsBody(*source) && IsEqualIID(iid, uia::kIidTableItemProvider)) {
    *object = static_cast<uia::ITableItemProvider*>(this);
  } else if (source && HasBox(*source) && IsEqualIID(iid, uia::kIidToggleProvider)) {
    *object = static_cast<uia::IToggleProvider*>(this);
  } else if (source && IsEditable(*source) && IsEqualIID(iid, uia::kIidValueProvider)) {
    *object = static_cast<uia::IValueProvider*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CellElement::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG CellElement::Release() {
  LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT CellElement::get_ProviderOptions(ProviderOptions* options) {
  *options = ProviderOptions_ServerSideProvider;
  return S_OK;
}

HRESULT CellElement::GetPatternProvider(PATTERNID pattern, IUnknown** provider) {
  *provider = nullptr;
  if (!Live()) return uia::kElementNotAvailable;
  const IID* iid = pattern == UIA_GridItemPatternId    ? &uia::kIidGridItemProvider
                   : pattern == UIA_TableItemPatternId ? &uia::kIidTableItemProvider
                   : pattern == UIA_TogglePatternId    ? &uia::kIidToggleProvider
                   : pattern == UIA_ValuePatternId     ? &uia::kIidValueProvider
                                                       : nullptr;
  // A pattern the cell does not have is no error: the provider is null.
  if (iid) QueryInterface(*iid, reinterpret_cast<void**>(provider));
  return S_OK;
}

HRESULT CellElement::GetPropertyValue(PROPERTYID property, VARIANT* value) {
  value->vt = VT_EMPTY;
  GridSource* source = Live();
  if (!source) return uia::kElementNotAvailable;
  bool body = IsBody(*source);
  switch (property) {
    case UIA_ControlTypePropertyId:
      value->vt = VT_I4;
      value->lVal = body ? uia::kDataItemControl : uia::kHeaderItemControl;
      break;
    case UIA_NamePropertyId:
      value->vt = VT_BSTR;
      value->bstrVal = String(source->CellText(cell_));
      break;
    case UIA_IsKeyboardFocusablePropertyId:
      Boolean(value, body);
      break;
    case UIA_HasKeyboardFocusPropertyId: {
      std::optional<GridCell> current = source->CurrentCell();
      Boolean(value, current && current->col == cell_.col && current->row == cell_.row &&
                         ::GetFocus() == source->Window());
      break;
    }
    case UIA_IsEnabledPropertyId:
      Boolean(value, true);
      break;
    case UIA_IsOffscreenPropertyId: {
      RECT r;
      Boolean(value, !source->CellInView(cell_, &r));
      break;
    }
    default:
      break;
  }
  return S_OK;
}

HRESULT CellElement::get_HostRawElementProvider(IRawElementProviderSimple** host) {
  *host = nullptr;
  return S_OK;
}

HRESULT CellElement::Navigate(NavigateDirection direction, IRawElementProviderFragment** element) {
  *element = nullptr;
  const GridSource* source = Live();
  if (!source) return uia::kElementNotAvailable;
  // The grid's children are its cells, row by row.
  int cols = source->ColCount();
  long long index = static_cast<long long>(cell_.row) * cols + cell_.col;
  long long count = static_cast<long long>(source->RowCount()) * cols;
  long long to = direction == NavigateDirection_NextSibling       ? index + 1
                 : direction == NavigateDirection_PreviousSibling ? index - 1
                                                                  : -1;
  if (direction == NavigateDirection_Parent) {
    root_.AddRef();
    *element = static_cast<IRawElementProviderFragment*>(&root_);
  } else if (to >= 0 && to < count) {
    GridCell next{static_cast<int>(to % cols), static_cast<int>(to / cols)};
    *element = root_.NewCell(next);
  }
  return S_OK;
}

HRESULT CellElement::GetRuntimeId(SAFEARRAY** id) {
  *id = nullptr;
  if (!Live()) return uia::kElementNotAvailable;
  // Unique among the grid's elements, and never that of an element of the
  // grid's earlier content.
  *id = IntArray({uia::kAppendRuntimeId, static_cast<int>(generation_), cell_.col, cell_.row});
  return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CellElement::get_BoundingRectangle(UiaRect* rect) {
  *rect = {};
  GridSource* source = Live();
  if (!source) return uia::kElementNotAvailable;
  RECT r;
  if (!source->CellInView(cell_, &r)) return S_OK;
  RECT client;
  GetClientRect(source->Window(), &client);
  IntersectRect(&r, &r, &client);
  MapWindowPoints(source->Window(), nullptr, reinterpret_cast<POINT*>(&r), 2);
  *rect = {static_cast<double>(r.left), static_cast<double>(r.top),
           static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
  return S_OK;
}

HRESULT CellElement::GetEmbeddedFragmentRoots(SAFEARRAY** roots) {
  *roots = nullptr;
  return S_OK;
}

HRESULT CellElement::SetFocus() {
  GridSource* source = Live();
  if (!source) return uia::kElementNotAvailable;
  if (!IsBody(*source)) return uia::kElementNotEnabled;
  source->FocusCell(cell_);
  return S_OK;
}

HRESULT CellElement::get_FragmentRoot(IRawElementProviderFragmentRoot** root) {
  root_.AddRef();
  *root = &root_;
  return S_OK;
}

HRESULT CellElement::get_Row(int* row) {
  const GridSource* source = Live();
  *row = source ? cell_.row - source->FixedRowCount() : 0;
  return source ? S_OK : uia::kElementNotAvailable;
}

HRESULT CellElement::get_Column(int* column) {
  const GridSource* source = Live();
  *column = source ? cell_.col - source->FixedColCount() : 0;
  return source ? S_OK : uia::kElementNotAvailable;
}

HRESULT CellElement::get_RowSpan(int* span) {
  *span = 1;
  return S_OK;
}

HRESULT CellElement::get_ColumnSpan(int* span) {
  *span = 1;
  return S_OK;
}

HRESULT CellElement::get_ContainingGrid(IRawElementProviderSimple** grid) {
  root_.AddRef();
  *grid = &root_;
  return S_OK;
}

HRESULT CellElement::GetRowHeaderItems(SAFEARRAY** headers) {
  *headers = nullptr;
  const GridSource* source = Live();
  if (!source) return uia::kElementNotAvailable;
  std::vector<GridCell> cells;
  for (int col = 0; col < source->FixedColCount(); ++col) cells.push_back({col, cell_.row});
  *headers = root_.ElementArray(cells);
  return *headers ? S_OK : E_OUTOFMEMORY;
}

HRESULT CellElement::GetColumnHeaderItems(SAFEARRAY** headers) {
  *headers = nullptr;
  const GridSource* source = Live();
  if (!source) return uia::kElementNotAvailable;
  std::vector<GridCell> cells;
  for (int row = 0; row < source->FixedRowCount(); ++row) cells.push_back({cell_.col, row});
  *headers = root_.ElementArray(cells);
  return *headers ? S_OK : E_OUTOFMEMORY;
}

HRESULT CellElement::Toggle() {
  GridSource* source = Live();
  if (!source) return uia::kElementNotAvailable;
  if (!HasBox(*source)) return uia::kElementNotEnabled;
  // As a click does, so that the window's handlers hear of it; they may
  // even destroy the grid.
  AddRef();
  source->ClickCell(cell_);
  Release();
  return S_OK;
}

HRESULT CellElement::get_ToggleState(uia::ToggleState* state) {
  *state = uia::kToggleIndeterminate;
  const GridSource* source = Live();
  if (!source) return uia::kElementNotAvailable;
  LRESULT box = source->CellBox(cell_);
  *state = box == kGridNoCheckBox ? uia::kToggleIndeterminate
           : box                  ? uia::kToggleOn
                                  : uia::kToggleOff;
  return S_OK;
}

HRESULT CellElement::SetValue(LPCWSTR text) {
  GridSource* source = Live();
  if (!source) return uia::kElementNotAvailable;
  if (!IsEditable(*source)) return uia::kElementNotEnabled;
  source->SetCellText(cell_, text ? text : L"");
  return S_OK;
}

HRESULT CellElement::get_Value(BSTR* text) {
  *text = nullptr;
  const GridSource* source = Live();
  if (!source) return uia::kElementNotAvailable;
  *text = String(source->CellText(cell_));
  return S_OK;
}

HRESULT CellElement::get_IsReadOnly(BOOL* readOnly) {
  const GridSource* source = Live();
  *readOnly = !source || !IsEditable(*source);
  return source ? S_OK : uia::kElementNotAvailable;
}

}  // namespace kwin::detail
