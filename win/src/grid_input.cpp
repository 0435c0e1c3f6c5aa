#include "grid_control.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane/tab_separated.h"
#include "kwin/barrier.h"
#include "kwin/handle.h"

namespace kwin::detail {

void Grid::OnMouseMove(LPARAM lParam) {
  if (!selecting_ || GetCapture() != window_) return;
  EnsureLayout();
  std::optional<GridCell> hit = CellAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  if (!hit || !IsBody(*hit)) return;
  if (hit->col == selectionEnd_.col && hit->row == selectionEnd_.row) return;
  selectionEnd_ = *hit;
  Invalidate();
}

void Grid::MoveCurrent(GridCell to) {
  if (cols_.Count() <= fixedCols_ || rows_.Count() <= fixedRows_) return;
  GridCell before = current_;
  GridCell selected = selectionEnd_;
  current_ = to;
  ClampCurrent();
  if (current_.col != before.col || current_.row != before.row || selected.col != current_.col ||
      selected.row != current_.row) {
    EndEdit(true, true);
    Invalidate();
    if (GetFocus() == window_) PostAutomationEvent(kFocusEvent);
  }
  ScrollIntoView(current_);
}

void Grid::ExtendSelection(GridCell to) {
  if (cols_.Count() <= fixedCols_ || rows_.Count() <= fixedRows_) return;
  to = ClampToBody(to);
  if (to.col != selectionEnd_.col || to.row != selectionEnd_.row) {
    EndEdit(true, true);
    selectionEnd_ = to;
    Invalidate();
  }
  ScrollIntoView(to);
}

void Grid::Toggle(GridCell c) {
  Cell* cell = Find(c);
  if (!cell || cell->box == kNoBox) return;
  cell->box = cell->box == kChecked ? kUnchecked : kChecked;
  Invalidate();
}

bool Grid::ToggleRowBox(GridCell c) {
  if (!IsBody(c)) return false;
  if (HasBox(c)) {
    Toggle(c);
    return true;
  }
  for (int col = fixedCols_; col < cols_.Count(); ++col) {
    if (HasBox({col, c.row})) {
      Toggle({col, c.row});
      return true;
    }
  }
  return false;
}

void Grid::ClickWithoutMouse(GridCell c, unsigned parts, UINT keys) {
  if (!IsBody(c)) return;
  MoveCurrent(c);
  if (parts & kToggle) Toggle(c);
  // The parent's handlers may do anything, even destroy the grid.
  HWND window = window_;
  if (parts & kClickEvent) {
    GridCellNotify click{{}, c};
    click.header.code = GRN_CLICKCELL;
    Notify(click.header);
    if (!IsWindow(window)) return;
  }
  if (parts & kReleaseEvent) {
    RECT r = CellRect(c);
    GridMouseNotify up{
        {}, GridButton::kLeft, keys, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}};
    up.header.code = GRN_MOUSEUP;
    Notify(up.header);
  }
}

void Grid::CopySelection() const {
  GridRange range = Selection();
  if (!IsBody(range.first) || !IsBody(range.last)) return;
  std::vector<std::vector<std::wstring>> rows;
  for (int row = range.first.row; row <= range.last.row; ++row) {
    std::vector<std::wstring>& line = rows.emplace_back();
    for (int col = range.first.col; col <= range.last.col; ++col) {
      const Cell* cell = Find({col, row});
      line.push_back(cell ? cell->text : std::wstring());
    }
  }
  std::wstring text = korvane::TabSeparated(rows);
  size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  {
    GlobalLocked data(memory.get());
    if (!data.get()) {
      MessageBeep(MB_ICONWARNING);
      return;
    }
    std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(data.get()));
  }
  // Another program may hold the clipboard for a moment.
  bool opened = false;
  for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
    opened = OpenClipboard(window_) != FALSE;
    if (!opened) Sleep(10);
  }
  if (opened && EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory.get())) {
    memory.release();  // the clipboard owns it now
    CloseClipboard();
    return;
  }
  if (opened) CloseClipboard();
  MessageBeep(MB_ICONWARNING);
}

void Grid::OnButtonDown(LPARAM lParam, bool doubleClick) {
  EndEdit(true, true);
  SetFocus(window_);
  EnsureLayout();
  std::optional<GridCell> hit = CellAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  // The mouse is taken before the parent hears of the click: its handler
  // may wait for a program while the button goes up, and that release must
  // find the capture to end it.
  SetCapture(window_);
  if (hit && IsBody(*hit)) {
    MoveCurrent(*hit);
    Toggle(*hit);
    selecting_ = rangeSelect_;
  }
  // The focus came to the grid, or moved, with this press: clients hear of
  // it now, once. Raised after the parent's handler, which may wait for a
  // program, the event would come a second time to a client that asked the
  // grid for its focus as the window took it.
  RaiseAutomationEvents();
  if (hit) {
    GridCellNotify note{{}, *hit};
    note.header.code = GRN_CLICKCELL;
    // The parent's handler may do anything, even destroy the grid.
    HWND window = window_;
    Notify(note.header);
    if (!IsWindow(window)) return;
    if (doubleClick && current_.col == hit->col && current_.row == hit->row) StartEdit(0);
  }
}

void Grid::OnButtonUp(GridButton button, WPARAM keys, LPARAM lParam) {
  if (button == GridButton::kLeft) {
    selecting_ = false;
    if (GetCapture() == window_) ReleaseCapture();
  }
  GridMouseNotify note{
      {}, button, static_cast<UINT>(keys), {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}};
  note.header.code = GRN_MOUSEUP;
  Notify(note.header);
}

void Grid::OnKeyDown(WPARAM key, LPARAM flags) {
  EnsureLayout();
  bool control = GetKeyState(VK_CONTROL) < 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool repeat = (flags & (1 << 30)) != 0;
  // With range selection, Shift moves the selection's far corner and the
  // current cell stays.
  bool extend = shift && rangeSelect_;
  spaceTaken_ = false;
  GridCell from = extend ? selectionEnd_ : current_;
  GridCell to = from;
  switch (key) {
    case VK_UP:
      --to.row;
      break;
    case VK_DOWN:
      ++to.row;
      break;
    case VK_LEFT:
      --to.col;
      break;
    case VK_RIGHT:
      ++to.col;
      break;
    case VK_PRIOR:
      to.row =
          std::min(from.row - 1,
                   rows_.IndexAt(std::max<std::int64_t>(0, rows_.Offset(from.row) - BodyHeight())));
      break;
    case VK_NEXT:
      to.row = std::max(from.row + 1, rows_.IndexAt(rows_.Offset(from.row) + BodyHeight()));
      break;
    case VK_HOME:
      (control ? to.row : to.col) = 0;
      break;
    case VK_END:
      (control ? to.row : to.col) = kGridMaxLines;
      break;
    case VK_F2:
      StartEdit(0);
      return;
    case VK_SPACE:
      // Held down, the key repeats: the box changes once per press. With
      // Shift it marks an end of a range as a Shift-click on the current
      // cell does (its toggle and its release with Shift), without the
      // click's event, which is Enter's. The character the key makes next
      // is no typing once the key did something.
      if (shift) {
        spaceTaken_ = true;
        if (!repeat) ClickWithoutMouse(current_, kToggle | kReleaseEvent, MK_SHIFT);
      } else {
        spaceTaken_ = repeat || ToggleRowBox(current_);
      }
      return;
    case VK_RETURN:
      // The cell-click event of the current cell, without the click's
      // toggle: Space is for the box.
      if (!repeat) ClickWithoutMouse(current_, kClickEvent, 0);
      return;
    case 'C':
      if (control) CopySelection();
      return;
    default:
      return;
  }
  if (extend) {
    ExtendSelection(to);
  } else {
    MoveCurrent(to);
  }
}

void Grid::OnChar(WPARAM character) {
  if (character == L' ' && std::exchange(spaceTaken_, false)) return;
  if (editing_) {
    // Typed before the editor took the focus, such as the second half of a
    // surrogate pair.
    SendMessageW(editor_, WM_CHAR, character, 0);
  } else if (character >= L' ' && character != 0x7F) {
    StartEdit(static_cast<wchar_t>(character));
  }
}

void Grid::StartEdit(wchar_t typed) {
  if (!editable_ || editing_ || !IsBody(current_) || HasBox(current_)) return;
  if (!editor_) {
    editor_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_LEFT | ES_AUTOHSCROLL, 0, 0, 0, 0,
                              window_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!editor_) return;
    SetWindowSubclass(editor_, EditorProc, 0, reinterpret_cast<DWORD_PTR>(this));
  }
  ScrollIntoView(current_);
  std::wstring text;
  if (typed) {
    text.assign(1, typed);
  } else if (const Cell* cell = Find(current_)) {
    text = cell->text;
  }
  RECT r = CellRect(current_);
  SendMessageW(editor_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  SendMessageW(editor_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
               MAKELPARAM(Scale(kTextMargin) - 1, 0));
  MoveWindow(editor_, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
  SetWindowTextW(editor_, text.c_str());
  SendMessageW(editor_, EM_SETSEL, text.size(), text.size());
  edited_ = current_;
  editing_ = true;
  ShowWindow(editor_, SW_SHOW);
  SetFocus(editor_);
  Invalidate();
}

void Grid::EndEdit(bool keep, bool refocus) {
  if (!editing_) return;
  editing_ = false;
  if (keep) {
    int length = GetWindowTextLengthW(editor_);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(editor_, text.data(), length + 1)));
    if (Cell* cell = Make(edited_)) cell->text = std::move(text);
  }
  if (refocus && GetFocus() == editor_) SetFocus(window_);
  ShowWindow(editor_, SW_HIDE);
  Invalidate();
}

namespace {

LRESULT EditorMessage(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR data) {
  auto* grid = reinterpret_cast<Grid*>(data);
  switch (message) {
    case WM_GETDLGCODE: {
      // Enter and Escape belong to the edit, not to the dialog around it.
      LRESULT code = DefSubclassProc(edit, message, wParam, lParam);
      const auto* msg = reinterpret_cast<const MSG*>(lParam);
      if (msg && msg->message == WM_KEYDOWN &&
          (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_RETURN:
          grid->EndEdit(true, true);
          return 0;
        case VK_ESCAPE:
          grid->EndEdit(false, true);
          return 0;
        case VK_UP:
        case VK_DOWN:
          grid->EndEdit(true, true);
          SendMessageW(grid->Window(), WM_KEYDOWN, wParam, lParam);
          return 0;
        default:
          break;
      }
      break;
    case WM_CHAR:
      if (wParam == L'\r' || wParam == L'\x1b') return 0;  // no beep
      break;
    case WM_KILLFOCUS: {
      LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
      grid->EndEdit(true, false);
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(edit, EditorProc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK EditorProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR data) {
  return Barrier(
      message, [&] { return EditorMessage(edit, message, wParam, lParam, data); },
      [&] { return DefSubclassProc(edit, message, wParam, lParam); });
}

}  // namespace kwin::detail
