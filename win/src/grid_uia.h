#pragma once
// UI Automation for the grid control (kwin/grid.h): the grid is a table
// element whose children are its cells, row by row, the fixed ones as
// header items and the body ones as data items named by their text as it
// shows (a check box by whose it is and its state), with the Toggle pattern
// where they hold a check box and the Value pattern where they can be
// edited. Elements are made when a client asks for them and hold no copy
// of the grid's content. None outlives what it stands for:
// once the grid is destroyed, or its lines are set anew (a listing read
// again), the elements handed out before answer UIA_E_ELEMENTNOTAVAILABLE.
//
// UI Automation calls the elements on threads of its own, not the window's:
// every answer that reads or changes the grid is taken on the grid's window
// thread, through a message sent to the grid, so that it never meets a
// refill half-way. Nothing thrown leaves an element's method: it becomes the
// method's HRESULT.

#include <windows.h>

#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kwin/grid.h"
#include "kwin/uia.h"

namespace kwin::detail {

// What the elements read of the grid and ask of it; the grid implements it.
class GridSource {
 public:
  virtual HWND Window() const = 0;
  virtual int ColCount() const = 0;
  virtual int RowCount() const = 0;
  virtual int FixedColCount() const = 0;
  virtual int FixedRowCount() const = 0;
  virtual std::wstring_view CellText(GridCell c) const = 0;
  // kGridNoCheckBox, or the state of the cell's box.
  virtual LRESULT CellBox(GridCell c) const = 0;
  virtual bool CellsEditable() const = 0;
  // Whether the grid has the keyboard focus of its own thread.
  virtual bool HasFocus() const = 0;
  // Nothing while the grid has no body cell.
  virtual std::optional<GridCell> CurrentCell() const = 0;
  // The cell's place in the client area; false when no part of it shows.
  virtual bool CellInView(GridCell c, RECT* r) = 0;
  virtual std::optional<GridCell> CellAtPoint(POINT client) = 0;
  // What a left click on the body cell does: it becomes current, its box
  // toggles and the parent hears the click and the release.
  virtual void ClickCell(GridCell c) = 0;
  virtual void SetCellText(GridCell c, std::wstring text) = 0;
  // Makes the body cell current and gives the grid the keyboard focus.
  virtual void FocusCell(GridCell c) = 0;

 protected:
  ~GridSource() = default;
};

class CellElement;

// Sent to the grid with a Question* in lParam: the grid's window procedure
// hands it to Question::AnswerHere.
inline constexpr UINT kQuestionMessage = WM_USER + 0x101;

// A provider's answer, taken on the grid's window thread.
class Question {
 public:
  // Sends the question to the window's thread, or answers it at once on
  // that thread: its answer, or UIA_E_ELEMENTNOTAVAILABLE once the window
  // is gone.
  HRESULT Ask(HWND window);
  // On the window's thread: takes the answer, never throwing. TRUE.
  static LRESULT AnswerHere(LPARAM question);

 protected:
  ~Question() = default;
  virtual HRESULT Answer() = 0;

 private:
  HRESULT answer_ = uia::kElementNotAvailable;
};

template <typename Body>
class QuestionOf final : public Question {
 public:
  explicit QuestionOf(Body& body) : body_(body) {}

 private:
  HRESULT Answer() override { return body_(); }
  Body& body_;
};

// The entries of a QueryInterface table: an interface and this object's
// pointer of it.
struct Interface {
  const IID& iid;
  IUnknown* pointer;
};
// Hands out the table's pointer for iid, referenced; E_NOINTERFACE when the
// table has none.
HRESULT QueryTable(std::initializer_list<Interface> table, REFIID iid, void** object);

// The interface of a control pattern, or null for one the grid knows not.
const IID* PatternInterface(PATTERNID pattern);

// The grid's element, the root of its cells' elements. The grid holds one
// reference from the first request of a client until it is destroyed.
class GridElement final : public IRawElementProviderSimple,
                          public IRawElementProviderFragment,
                          public IRawElementProviderFragmentRoot,
                          public uia::IGridProvider,
                          public uia::ITableProvider {
 public:
  GridElement(GridSource& source, const uia::Api& api)
      : source_(&source), window_(source.Window()), api_(api) {}
  GridElement(const GridElement&) = delete;
  GridElement& operator=(const GridElement&) = delete;

  // What the grid tells its element.
  // The grid goes: every element is left without it.
  void Disconnect();
  // The lines were set anew: the cells' elements handed out so far go.
  void ContentReplaced() { ++generation_; }
  // The current cell moved, or the grid took the focus.
  void RaiseFocusChanged();
  // Raised once after the lines were set anew, not at every line.
  void RaiseStructureChanged();

  // What the cells' elements ask of it, on the window's thread: the grid,
  // or null once the grid or the content of the given generation has gone.
  GridSource* Source(unsigned generation) const {
    return generation == generation_ ? source_ : nullptr;
  }
  unsigned Generation() const { return generation_; }
  // Runs body(grid) on the grid's window thread, whatever thread asks, and
  // returns its HRESULT: UIA_E_ELEMENTNOTAVAILABLE without running it once
  // the grid has gone, E_OUTOFMEMORY or E_FAIL for what it throws.
  template <typename Body>
  HRESULT Answer(Body&& body) {
    auto run = [this, &body]() -> HRESULT {
      try {
        return source_ ? body(*source_) : uia::kElementNotAvailable;
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      } catch (...) {
        return E_FAIL;
      }
    };
    return QuestionOf<decltype(run)>(run).Ask(window_);
  }
  const uia::Api& Api() const { return api_; }
  // A new element for the cell, referenced once for the caller; null when
  // the cell lies outside the grid's lines.
  CellElement* NewCell(GridCell c);
  // The elements of the cells, as UI Automation's arrays hold them: into
  // *array, which stays null when making it fails.
  HRESULT ElementArray(const std::vector<GridCell>& cells, SAFEARRAY** array);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override;
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** provider) override;
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override;
  // IRawElementProviderFragment
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                     IRawElementProviderFragment** element) override;
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) override;
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rect) override;
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) override;
  HRESULT STDMETHODCALLTYPE SetFocus() override;
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) override;
  // IRawElementProviderFragmentRoot
  HRESULT STDMETHODCALLTYPE
  ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** element) override;
  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** element) override;
  // IGridProvider: the body's rows and columns, from 0.
  HRESULT STDMETHODCALLTYPE GetItem(int row, int column, IRawElementProviderSimple** item) override;
  HRESULT STDMETHODCALLTYPE get_RowCount(int* count) override;
  HRESULT STDMETHODCALLTYPE get_ColumnCount(int* count) override;
  // ITableProvider: the fixed columns' cells head the rows, the fixed
  // rows' cells the columns.
  HRESULT STDMETHODCALLTYPE GetRowHeaders(SAFEARRAY** headers) override;
  HRESULT STDMETHODCALLTYPE GetColumnHeaders(SAFEARRAY** headers) override;
  HRESULT STDMETHODCALLTYPE get_RowOrColumnMajor(uia::RowOrColumnMajor* major) override;

 private:
  ~GridElement() = default;

  LONG references_ = 1;
  GridSource* source_;  // on the window's thread only
  const HWND window_;
  const uia::Api& api_;
  unsigned generation_ = 0;
};

// A cell's element. It keeps its grid's element alive, not the grid.
class CellElement final : public IRawElementProviderSimple,
                          public IRawElementProviderFragment,
                          public uia::IGridItemProvider,
                          public uia::ITableItemProvider,
                          public uia::IToggleProvider,
                          public uia::IValueProvider {
 public:
  CellElement(GridElement& root, GridCell cell);
  CellElement(const CellElement&) = delete;
  CellElement& operator=(const CellElement&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override;
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** provider) override;
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** host) override;
  // IRawElementProviderFragment
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                     IRawElementProviderFragment** element) override;
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) override;
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rect) override;
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) override;
  HRESULT STDMETHODCALLTYPE SetFocus() override;
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) override;
  // IGridItemProvider
  HRESULT STDMETHODCALLTYPE get_Row(int* row) override;
  HRESULT STDMETHODCALLTYPE get_Column(int* column) override;
  HRESULT STDMETHODCALLTYPE get_RowSpan(int* span) override;
  HRESULT STDMETHODCALLTYPE get_ColumnSpan(int* span) override;
  HRESULT STDMETHODCALLTYPE get_ContainingGrid(IRawElementProviderSimple** grid) override;
  // ITableItemProvider
  HRESULT STDMETHODCALLTYPE GetRowHeaderItems(SAFEARRAY** headers) override;
  HRESULT STDMETHODCALLTYPE GetColumnHeaderItems(SAFEARRAY** headers) override;
  // IToggleProvider
  HRESULT STDMETHODCALLTYPE Toggle() override;
  HRESULT STDMETHODCALLTYPE get_ToggleState(uia::ToggleState* state) override;
  // IValueProvider
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* text) override;
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) override;

 private:
  ~CellElement();

  // Runs body(grid) on the grid's window thread while this element's cell
  // is still there (see GridElement::Answer).
  template <typename Body>
  HRESULT Answer(Body&& body) {
    return root_.Answer([this, &body](GridSource& source) -> HRESULT {
      return Live(source) ? body(source) : uia::kElementNotAvailable;
    });
  }
  bool Live(const GridSource& source) const;
  bool IsBody(const GridSource& source) const;
  bool HasBox(const GridSource& source) const;
  bool IsEditable(const GridSource& source) const;

  LONG references_ = 1;
  GridElement& root_;
  GridCell cell_;
  unsigned generation_;
};

}  // namespace kwin::detail
