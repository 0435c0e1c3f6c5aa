/*
 * Provides the UI Automation side of the grid. It loads the automation core's entry points once,
 * maps control patterns to interface IDs and answers QueryInterface from tables. It also
 * implements the grid's root element. Every GridElement method that reads or changes the grid runs
 * its body through Answer. Answer wraps the body in a Question and runs it on the window's thread,
 * either sending it there or answering in place when already on it. Cell elements come only from
 * NewCell, bounds-checked against the grid's lines. Disconnect and each refill raise the
 * generation, which leaves earlier cell elements without their grid.
 */
#include "grid_uia.h"

#include <utility>

namespace kwin {

namespace uia {

const Api* LoadApi() {
  // The initialiser runs once for the process; a null result stays null, so every caller must
  // check it.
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
    // All five entries or none: a table missing any of them is never handed out.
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

HRESULT Question::Ask(HWND window) {
  DWORD owner = GetWindowThreadProcessId(window, nullptr);
  // A window that no longer exists has no owning thread, and the answer is "not available".
  if (!owner) return uia::kElementNotAvailable;
  // On the window's own thread the body runs in place, with no message.
  if (owner == GetCurrentThreadId()) return Answer();
  // The window's thread answers between its messages; a window gone before
  // it answered leaves the answer unset, "not available".
  SendMessageW(window, kQuestionMessage, 0, reinterpret_cast<LPARAM>(this));
  // Still kElementNotAvailable when the message reached no window procedure that answered it.
  return answer_;
}

LRESULT Question::AnswerHere(LPARAM question) {
  auto* asked = reinterpret_cast<Question*>(question);
  asked->answer_ = asked->Answer();
  return TRUE;
}

HRESULT QueryTable(std::initializer_list<Interface> table, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (const Interface& entry : table) {
    if (IsEqualIID(iid, entry.iid)) {
      entry.pointer->AddRef();
      *object = entry.pointer;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

const IID* PatternInterface(PATTERNID pattern) {
  switch (pattern) {
    case UIA_GridPatternId:
      return &uia::kIidGridProvider;
    case UIA_TablePatternId:
      return &uia::kIidTableProvider;
    case UIA_GridItemPatternId:
      return &uia::kIidGridItemProvider;
    case UIA_TableItemPatternId:
      return &uia::kIidTableItemProvider;
    case UIA_TogglePatternId:
      return &uia::kIidToggleProvider;
    case UIA_ValuePatternId:
      return &uia::kIidValueProvider;
    default:
      return nullptr;
  }
}

void GridElement::Disconnect() {
  source_ = nullptr;
  // The generation moves too, so each cell element's Source() also returns null from now on.
  ++generation_;
}

void GridElement::RaiseFocusChanged() {
  // Nothing is built while no client listens.
  if (!source_ || !api_.ClientsAreListening()) return;
  std::optional<GridCell> current = source_->CurrentCell();
  if (!current) return;
  if (CellElement* cell = NewCell(*current)) {
    // NewCell handed over one reference; it is dropped once the event is raised.
    api_.RaiseAutomationEvent(cell, uia::kFocusChangedEvent);
    cell->Release();
  }
}

void GridElement::RaiseStructureChanged() {
  if (!source_ || !api_.ClientsAreListening()) return;
  api_.RaiseStructureChangedEvent(this, uia::kChildrenInvalidated, nullptr, 0);
}

CellElement* GridElement::NewCell(GridCell c) {
  // Fixed cells count too: any column from 0 to ColCount() - 1 and any row from 0 to RowCount() -
  // 1.
  if (!source_ || c.col < 0 || c.row < 0 || c.col >= source_->ColCount() ||
      c.row >= source_->RowCount())
    return nullptr;
  return new CellElement(*this, c);
}

HRESULT GridElement::ElementArray(const std::vector<GridCell>& cells, SAFEARRAY** array) {
  *array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(cells.size()));
  if (!*array) return E_OUTOFMEMORY;
  HRESULT result = S_OK;
  LONG index = 0;
  // The index moves on only for cells that were put into the array.
  for (GridCell c : cells) {
    CellElement* cell = NewCell(c);
    if (!cell) continue;
    // The array takes a reference of its own.
    result = SafeArrayPutElement(*array, &index, static_cast<IRawElementProviderSimple*>(cell));
    cell->Release();
    if (FAILED(result)) break;
    ++index;
  }
  // On failure the half-filled array is destroyed and *array is left null.
  if (FAILED(result)) SafeArrayDestroy(std::exchange(*array, nullptr));
  return result;
}

HRESULT GridElement::QueryInterface(REFIID iid, void** object) {
  return QueryTable(
      {{IID_IUnknown, static_cast<IRawElementProviderSimple*>(this)},
       {__uuidof(IRawElementProviderSimple), static_cast<IRawElementProviderSimple*>(this)},
       {__uuidof(IRawElementProviderFragment), static_cast<IRawElementProviderFragment*>(this)},
       {__uuidof(IRawElementProviderFragmentRoot),
        static_cast<IRawElementProviderFragmentRoot*>(this)},
       {uia::kIidGridProvider, static_cast<uia::IGridProvider*>(this)},
       {uia::kIidTableProvider, static_cast<uia::ITableProvider*>(this)}},
      iid, object);
}

ULONG GridElement::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG GridElement::Release() {
  LONG left = InterlockedDecrement(&references_);
  // The count starts at 1 for the creator; the last Release deletes the element.
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT GridElement::get_ProviderOptions(ProviderOptions* options) {
  if (!options) return E_POINTER;
  // Server side; the answers move to the window's thread by themselves.
  *options = ProviderOptions_ServerSideProvider;
  return S_OK;
}

HRESULT GridElement::GetPatternProvider(PATTERNID pattern, IUnknown** provider) {
  if (!provider) return E_POINTER;
  *provider = nullptr;
  return Answer([&](GridSource&) {
    // A pattern the grid does not have is no error: the provider stays null.
    if (const IID* iid = PatternInterface(pattern))
      QueryInterface(*iid, reinterpret_cast<void**>(provider));
    return S_OK;
  });
}

HRESULT GridElement::GetPropertyValue(PROPERTYID property, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  // The window gives the rest: name, place, focus, process.
  return Answer([&](GridSource&) {
    // Any other property stays VT_EMPTY from VariantInit.
    if (property == UIA_ControlTypePropertyId) {
      value->vt = VT_I4;
      value->lVal = uia::kDataGridControl;
    } else if (property == UIA_IsKeyboardFocusablePropertyId) {
      value->vt = VT_BOOL;
      value->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  });
}

HRESULT GridElement::get_HostRawElementProvider(IRawElementProviderSimple** host) {
  if (!host) return E_POINTER;
  *host = nullptr;
  return Answer(
      [&](GridSource& source) { return api_.HostProviderFromHwnd(source.Window(), host); });
}

HRESULT GridElement::Navigate(NavigateDirection direction, IRawElementProviderFragment** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  return Answer([&](GridSource& source) {
    // The parent and the siblings are the window's.
    if (direction == NavigateDirection_FirstChild) {
      *element = NewCell({0, 0});
    } else if (direction == NavigateDirection_LastChild) {
      *element = NewCell({source.ColCount() - 1, source.RowCount() - 1});
    }
    return S_OK;
  });
}

HRESULT GridElement::GetRuntimeId(SAFEARRAY** id) {
  if (!id) return E_POINTER;
  *id = nullptr;  // the window's
  // Runs nothing, yet reports "not available" once the grid has gone.
  return Answer([](GridSource&) { return S_OK; });
}

HRESULT GridElement::get_BoundingRectangle(UiaRect* rect) {
  if (!rect) return E_POINTER;
  *rect = {};  // the window's
  return Answer([](GridSource&) { return S_OK; });
}

HRESULT GridElement::GetEmbeddedFragmentRoots(SAFEARRAY** roots) {
  if (!roots) return E_POINTER;
  *roots = nullptr;
  // Answered without the window's thread: there are no embedded roots.
  return S_OK;
}

HRESULT GridElement::SetFocus() {
  return Answer([](GridSource& source) {
    ::SetFocus(source.Window());
    return S_OK;
  });
}

HRESULT GridElement::get_FragmentRoot(IRawElementProviderFragmentRoot** root) {
  return QueryInterface(__uuidof(IRawElementProviderFragmentRoot), reinterpret_cast<void**>(root));
}

HRESULT GridElement::ElementProviderFromPoint(double x, double y,
                                              IRawElementProviderFragment** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  return Answer([&](GridSource& source) {
    // Screen coordinates, cut down to whole pixels before the conversion to the client area.
    POINT point{static_cast<LONG>(x), static_cast<LONG>(y)};
    ScreenToClient(source.Window(), &point);
    std::optional<GridCell> hit = source.CellAtPoint(point);
    if (CellElement* cell = hit ? NewCell(*hit) : nullptr) {
      *element = cell;
      return S_OK;
    }
    // A point over no cell gives the grid's own element.
    return QueryInterface(__uuidof(IRawElementProviderFragment), reinterpret_cast<void**>(element));
  });
}

HRESULT GridElement::GetFocus(IRawElementProviderFragment** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  // Asked while the window has the focus: the current cell has it then.
  return Answer([&](GridSource& source) {
    std::optional<GridCell> current = source.CurrentCell();
    if (current) *element = NewCell(*current);
    return S_OK;
  });
}

HRESULT GridElement::GetItem(int row, int column, IRawElementProviderSimple** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  return Answer([&](GridSource& source) {
    int fixedRows = source.FixedRowCount();
    int fixedCols = source.FixedColCount();
    // Counted in body lines: with 1 fixed row and 1 fixed column, GetItem(0, 0) gives cell {1, 1},
    // and a row of RowCount() - 1 or more is rejected.
    if (row < 0 || column < 0 || row >= source.RowCount() - fixedRows ||
        column >= source.ColCount() - fixedCols)
      return E_INVALIDARG;
    *item = NewCell({column + fixedCols, row + fixedRows});
    return S_OK;
  });
}

HRESULT GridElement::get_RowCount(int* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return Answer([&](GridSource& source) {
    *count = source.RowCount() - source.FixedRowCount();
    return S_OK;
  });
}

HRESULT GridElement::get_ColumnCount(int* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return Answer([&](GridSource& source) {
    *count = source.ColCount() - source.FixedColCount();
    return S_OK;
  });
}

HRESULT GridElement::GetRowHeaders(SAFEARRAY** headers) {
  if (!headers) return E_POINTER;
  *headers = nullptr;
  return Answer([&](GridSource& source) {
    std::vector<GridCell> cells;
    // Row by row, each fixed column's cell in a body row: 2 fixed columns and 3 body rows give 6
    // elements.
    for (int row = source.FixedRowCount(); row < source.RowCount(); ++row)
      for (int col = 0; col < source.FixedColCount(); ++col) cells.push_back({col, row});
    return ElementArray(cells, headers);
  });
}

HRESULT GridElement::GetColumnHeaders(SAFEARRAY** headers) {
  if (!headers) return E_POINTER;
  *headers = nullptr;
  return Answer([&](GridSource& source) {
    std::vector<GridCell> cells;
    // Each fixed row's cells of the body columns, the first fixed row first.
    for (int row = 0; row < source.FixedRowCount(); ++row)
      for (int col = source.FixedColCount(); col < source.ColCount(); ++col)
        cells.push_back({col, row});
    return ElementArray(cells, headers);
  });
}

HRESULT GridElement::get_RowOrColumnMajor(uia::RowOrColumnMajor* major) {
  if (!major) return E_POINTER;
  *major = uia::kRowMajor;
  return S_OK;
}

}  // namespace detail
}  // namespace kwin
