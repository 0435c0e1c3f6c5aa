/*
 * Exposes one grid cell to UI Automation as a fragment element. Each element holds a reference on
 * its grid root and the root's generation at the time it was made. Every query goes through Answer
 * with the grid's source, so answers follow the cell's content at the time of the call. Which
 * patterns a cell offers depends on its place and content: cells past the fixed rows and columns
 * are grid and table items, those with a box can be toggled, and editable ones without a box take
 * a value. The root makes new sibling elements (NewCell) and header arrays (ElementArray).
 */
#include <string>
#include <string_view>
#include <utility>

#include "grid_uia.h"
#include "korvane/catalogue.h"
#include "kwin/text.h"

namespace kwin::detail {

namespace {

// Builds a zero-based VT_I4 vector holding the values in order. If a put fails, the partly filled
// array is destroyed and *array is left null, so the caller never gets half an array.
HRESULT IntArray(std::initializer_list<int> values, SAFEARRAY** array) {
  *array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
  if (!*array) return E_OUTOFMEMORY;
  LONG index = 0;
  for (int value : values) {
    auto element = static_cast<LONG>(value);
    HRESULT result = SafeArrayPutElement(*array, &index, &element);
    if (FAILED(result)) {
      SafeArrayDestroy(std::exchange(*array, nullptr));
      return result;
    }
    ++index;
  }
  return S_OK;
}

// The length is passed explicitly, so the view needs no terminating zero and a failed allocation
// is the only error.
HRESULT String(std::wstring_view text, BSTR* string) {
  *string = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *string ? S_OK : E_OUTOFMEMORY;
}

void Boolean(VARIANT* value, bool on) {
  value->vt = VT_BOOL;
  value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
}

// The text as the grid shows it: blanks and control characters at either
// end show as nothing.
std::wstring_view Shown(std::wstring_view text) {
  // Anything at or below the space character counts, so tabs, line breaks and other control
  // characters are trimmed too; for example a text of tab, space, "ab", space, CR, LF shows as
  // "ab".
  auto blank = [](wchar_t c) { return c <= L' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A box alone says nothing of what it is for: its name is its own text, or
// else the first text of its row (the module it stands beside), and its
// state.
std::wstring BoxName(const GridSource& source, GridCell c, bool checked) {
  std::wstring_view text = Shown(source.CellText(c));
  // The search skips the fixed columns and the box's own column, and stops at the first cell whose
  // shown text is not empty; for example, a box in column 1 whose row reads "net" in column 2 is
  // named after "net".
  for (int col = source.FixedColCount(); text.empty() && col < source.ColCount(); ++col)
    if (col != c.col) text = Shown(source.CellText({col, c.row}));
  std::string state =
      korvane::Say(checked ? korvane::TextId::GridBoxChecked : korvane::TextId::GridBoxUnchecked);
  // With no text anywhere in the row, the name is the state alone.
  if (text.empty()) return kwin::Widen(state);
  return kwin::Widen(korvane::Say(korvane::TextId::GridBoxName, kwin::Narrow(text), state));
}

}  // namespace

// The reference on the root keeps it alive for as long as any cell element lives. The generation
// taken here ties this element to the grid's content of this moment.
CellElement::CellElement(GridElement& root, GridCell cell)
    : root_(root), cell_(cell), generation_(root.Generation()) {
  root_.AddRef();
}

CellElement::~CellElement() { root_.Release(); }

// A cell is live only while the root still gives this same source for the element's generation and
// the cell lies within the current column and row counts.
bool CellElement::Live(const GridSource& source) const {
  return root_.Source(generation_) == &source && cell_.col < source.ColCount() &&
         cell_.row < source.RowCount();
}

// Body cells lie past both the fixed columns and the fixed rows; every other cell counts as a
// header.
bool CellElement::IsBody(const GridSource& source) const {
  return cell_.col >= source.FixedColCount() && cell_.row >= source.FixedRowCount();
}

bool CellElement::HasBox(const GridSource& source) const {
  return IsBody(source) && source.CellBox(cell_) != kGridNoCheckBox;
}

// A cell with a box is never editable, even when the grid's cells are, so a cell never offers both
// the Toggle and the Value pattern.
bool CellElement::IsEditable(const GridSource& source) const {
  return IsBody(source) && source.CellsEditable() && !HasBox(source);
}

HRESULT CellElement::QueryInterface(REFIID iid, void** object) {
  // Every cell has every interface; which patterns it offers depends on
  // the cell's content of the moment (GetPatternProvider).
  return QueryTable(
      {{IID_IUnknown, static_cast<IRawElementProviderSimple*>(this)},
       {__uuidof(IRawElementProviderSimple), static_cast<IRawElementProviderSimple*>(this)},
       {__uuidof(IRawElementProviderFragment), static_cast<IRawElementProviderFragment*>(this)},
       {uia::kIidGridItemProvider, static_cast<uia::IGridItemProvider*>(this)},
       {uia::kIidTableItemProvider, static_cast<uia::ITableItemProvider*>(this)},
       {uia::kIidToggleProvider, static_cast<uia::IToggleProvider*>(this)},
       {uia::kIidValueProvider, static_cast<uia::IValueProvider*>(this)}},
      iid, object);
}

ULONG CellElement::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

// The object deletes itself when the count reaches zero; the value returned is the count after the
// decrement.
ULONG CellElement::Release() {
  LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT CellElement::get_ProviderOptions(ProviderOptions* options) {
  if (!options) return E_POINTER;
  *options = ProviderOptions_ServerSideProvider;
  return S_OK;
}

HRESULT CellElement::GetPatternProvider(PATTERNID pattern, IUnknown** provider) {
  if (!provider) return E_POINTER;
  *provider = nullptr;
  return Answer([&](GridSource& source) {
    // Grid and table item patterns go only to body cells, toggle only to cells with a box, and
    // value only to editable cells; no other pattern is offered.
    bool offered = pattern == UIA_GridItemPatternId || pattern == UIA_TableItemPatternId
                       ? IsBody(source)
                   : pattern == UIA_TogglePatternId ? HasBox(source)
                   : pattern == UIA_ValuePatternId  ? IsEditable(source)
                                                    : false;
    // A pattern the cell does not have is no error: the provider is null.
    if (!offered) return S_OK;
    // The pattern's interface comes from QueryInterface on this same object, which adds the
    // reference that the caller releases.
    return QueryInterface(*PatternInterface(pattern), reinterpret_cast<void**>(provider));
  });
}

HRESULT CellElement::GetPropertyValue(PROPERTYID property, VARIANT* value) {
  if (!value) return E_POINTER;
  // The variant starts as VT_EMPTY, and stays so for unhandled properties and for a string that
  // could not be made.
  VariantInit(value);
  return Answer([&](GridSource& source) {
    bool body = IsBody(source);
    switch (property) {
      case UIA_ControlTypePropertyId:
        value->vt = VT_I4;
        value->lVal = body ? uia::kDataItemControl : uia::kHeaderItemControl;
        return S_OK;
      case UIA_NamePropertyId: {
        // CellBox is read only for body cells, so a header is always named by its own shown text;
        // for a box, any nonzero value means checked.
        LRESULT box = body ? source.CellBox(cell_) : kGridNoCheckBox;
        HRESULT result = box == kGridNoCheckBox
                             ? String(Shown(source.CellText(cell_)), &value->bstrVal)
                             : String(BoxName(source, cell_, box != 0), &value->bstrVal);
        if (SUCCEEDED(result)) value->vt = VT_BSTR;
        return result;
      }
      case UIA_IsKeyboardFocusablePropertyId:
        Boolean(value, body);
        return S_OK;
      case UIA_HasKeyboardFocusPropertyId: {
        std::optional<GridCell> current = source.CurrentCell();
        // Focus needs both: this cell is the current cell and the grid window has focus. A grid
        // without a current cell gives false.
        Boolean(value, current && current->col == cell_.col && current->row == cell_.row &&
                           source.HasFocus());
        return S_OK;
      }
      case UIA_IsEnabledPropertyId:
        Boolean(value, true);
        return S_OK;
      case UIA_IsOffscreenPropertyId: {
        RECT r;
        // Offscreen is the negation of CellInView; the rectangle it fills is not used here.
        Boolean(value, !source.CellInView(cell_, &r));
        return S_OK;
      }
      // Properties not handled here stay VT_EMPTY, and the call still succeeds.
      default:
        return S_OK;
    }
  });
}

// A null host with success: the cell is a fragment inside the grid, not a window of its own.
HRESULT CellElement::get_HostRawElementProvider(IRawElementProviderSimple** host) {
  if (!host) return E_POINTER;
  *host = nullptr;
  return S_OK;
}

HRESULT CellElement::Navigate(NavigateDirection direction, IRawElementProviderFragment** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  return Answer([&](GridSource& source) {
    if (direction == NavigateDirection_Parent)
      return root_.QueryInterface(__uuidof(IRawElementProviderFragment),
                                  reinterpret_cast<void**>(element));
    // The grid's children are its cells, row by row.
    int cols = source.ColCount();
    // Cells are numbered row by row. With 4 columns, the cell at column 3, row 1 has index 7; its
    // next sibling, index 8, maps back to column 0, row 2. The 64-bit values keep rows times
    // columns from overflowing an int.
    long long index = static_cast<long long>(cell_.row) * cols + cell_.col;
    long long count = static_cast<long long>(source.RowCount()) * cols;
    // The child directions give -1, so a cell never has children.
    long long to = direction == NavigateDirection_NextSibling       ? index + 1
                   : direction == NavigateDirection_PreviousSibling ? index - 1
                                                                    : -1;
    // An index below zero or past the last cell means there is no sibling: the element stays null
    // and the call still succeeds.
    if (to >= 0 && to < count)
      *element = root_.NewCell({static_cast<int>(to % cols), static_cast<int>(to / cols)});
    return S_OK;
  });
}

HRESULT CellElement::GetRuntimeId(SAFEARRAY** id) {
  if (!id) return E_POINTER;
  *id = nullptr;
  // Unique among the grid's elements, and never that of an element of the
  // grid's earlier content.
  return Answer([&](GridSource&) {
    // For example, the cell at column 2, row 5 in generation 3 gets {kAppendRuntimeId, 3, 2, 5}.
    return IntArray({uia::kAppendRuntimeId, static_cast<int>(generation_), cell_.col, cell_.row},
                    id);
  });
}

HRESULT CellElement::get_BoundingRectangle(UiaRect* rect) {
  if (!rect) return E_POINTER;
  *rect = {};
  return Answer([&](GridSource& source) {
    RECT r;
    // A cell out of view keeps the empty rectangle.
    if (!source.CellInView(cell_, &r)) return S_OK;
    RECT client;
    GetClientRect(source.Window(), &client);
    // The rectangle is clipped to the client area, so a cell that is partly scrolled away reports
    // only its visible part. Its two corners are then mapped, as two points, to screen
    // coordinates.
    IntersectRect(&r, &r, &client);
    MapWindowPoints(source.Window(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    *rect = {static_cast<double>(r.left), static_cast<double>(r.top),
             static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
    return S_OK;
  });
}

HRESULT CellElement::GetEmbeddedFragmentRoots(SAFEARRAY** roots) {
  if (!roots) return E_POINTER;
  *roots = nullptr;
  return S_OK;
}

HRESULT CellElement::SetFocus() {
  return Answer([&](GridSource& source) {
    // Header cells refuse focus, as IsKeyboardFocusable reports false for them.
    if (!IsBody(source)) return uia::kElementNotEnabled;
    source.FocusCell(cell_);
    return S_OK;
  });
}

HRESULT CellElement::get_FragmentRoot(IRawElementProviderFragmentRoot** root) {
  return root_.QueryInterface(__uuidof(IRawElementProviderFragmentRoot),
                              reinterpret_cast<void**>(root));
}

HRESULT CellElement::get_Row(int* row) {
  if (!row) return E_POINTER;
  *row = 0;
  return Answer([&](GridSource& source) {
    *row = cell_.row - source.FixedRowCount();
    return S_OK;
  });
}

HRESULT CellElement::get_Column(int* column) {
  if (!column) return E_POINTER;
  *column = 0;
  return Answer([&](GridSource& source) {
    *column = cell_.col - source.FixedColCount();
    return S_OK;
  });
}

HRESULT CellElement::get_RowSpan(int* span) {
  // Cells never merge: each spans exactly one row and one column.
  if (!span) return E_POINTER;
  *span = 1;
  return S_OK;
}

HRESULT CellElement::get_ColumnSpan(int* span) {
  if (!span) return E_POINTER;
  *span = 1;
  return S_OK;
}

HRESULT CellElement::get_ContainingGrid(IRawElementProviderSimple** grid) {
  return root_.QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(grid));
}

HRESULT CellElement::GetRowHeaderItems(SAFEARRAY** headers) {
  if (!headers) return E_POINTER;
  *headers = nullptr;
  return Answer([&](GridSource& source) {
    std::vector<GridCell> cells;
    // Row headers are the fixed cells of this cell's own row, left to right; with no fixed
    // columns, the list is empty.
    for (int col = 0; col < source.FixedColCount(); ++col) cells.push_back({col, cell_.row});
    return root_.ElementArray(cells, headers);
  });
}

HRESULT CellElement::GetColumnHeaderItems(SAFEARRAY** headers) {
  if (!headers) return E_POINTER;
  *headers = nullptr;
  return Answer([&](GridSource& source) {
    std::vector<GridCell> cells;
    // Column headers are the fixed cells of this cell's own column, top to bottom; with no fixed
    // rows, the list is empty.
    for (int row = 0; row < source.FixedRowCount(); ++row) cells.push_back({cell_.col, row});
    return root_.ElementArray(cells, headers);
  });
}

HRESULT CellElement::Toggle() {
  return Answer([&](GridSource& source) {
    if (!HasBox(source)) return uia::kElementNotEnabled;
    // As a click does, so that the window's handlers hear of it; they may
    // even destroy the grid.
    AddRef();
    source.ClickCell(cell_);
    Release();
    return S_OK;
  });
}

HRESULT CellElement::get_ToggleState(uia::ToggleState* state) {
  if (!state) return E_POINTER;
  *state = uia::kToggleIndeterminate;
  return Answer([&](GridSource& source) {
    // CellBox is read here even for header cells. No box reads as indeterminate, and any nonzero
    // value reads as on.
    LRESULT box = source.CellBox(cell_);
    *state = box == kGridNoCheckBox ? uia::kToggleIndeterminate
             : box                  ? uia::kToggleOn
                                    : uia::kToggleOff;
    return S_OK;
  });
}

HRESULT CellElement::SetValue(LPCWSTR text) {
  return Answer([&](GridSource& source) {
    if (!IsEditable(source)) return uia::kElementNotEnabled;
    // A null text clears the cell rather than failing.
    source.SetCellText(cell_, text ? text : L"");
    return S_OK;
  });
}

HRESULT CellElement::get_Value(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // The value is the cell's full text, untrimmed, unlike the name, which goes through Shown.
  return Answer([&](GridSource& source) { return String(source.CellText(cell_), text); });
}

HRESULT CellElement::get_IsReadOnly(BOOL* readOnly) {
  if (!readOnly) return E_POINTER;
  *readOnly = TRUE;
  return Answer([&](GridSource& source) {
    *readOnly = !IsEditable(source);
    return S_OK;
  });
}

}  // namespace kwin::detail
