#include "RichEdit.h"

#include <commctrl.h>
#include <richedit.h>
#include <richole.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "Files.h"
#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "korvane/listing.h"
#include "korvane/pane_lines.h"
#include "kwin/barrier.h"
#include "kwin/gdi.h"
#include "kwin/handle.h"
#include "kwin/text.h"
#include "kwin/wait.h"

namespace korvane {

namespace {

// A line ending in CR (as a captured program prints it) is shown without it:
// inside the control a CR starts a new paragraph.
std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A mark takes one UTF-16 unit, as the control byte it stands for: marks
// are put in after the lines are cut.
std::wstring PaneText(std::string_view text) {
  return kwin::Widen(HasControlBytes(text) ? ShowControlBytes(text) : text);
}

bool IsRichText(const std::string& bytes) { return bytes.rfind("{\\rtf", 0) == 0; }

DWORD CALLBACK ReadFromString(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* got) {
  return kwin::CallbackBarrier(
      [&]() -> DWORD {
        auto* source = reinterpret_cast<std::string_view*>(cookie);
        size_t n = std::min(source->size(), static_cast<size_t>(wanted));
        std::copy_n(source->data(), n, buffer);
        source->remove_prefix(n);
        *got = static_cast<LONG>(n);
        return 0;
      },
      DWORD{ERROR_READ_FAULT});
}

// Nothing may be thrown through the control: a text that cannot grow ends
// the stream with an error the control reports.
DWORD CALLBACK WriteToString(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* written) {
  return kwin::CallbackBarrier(
      [&]() -> DWORD {
        try {
          reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(buffer),
                                                         static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
          *written = 0;
          return ERROR_NOT_ENOUGH_MEMORY;
        }
        *written = count;
        return 0;
      },
      DWORD{ERROR_NOT_ENOUGH_MEMORY});
}

// While it lives, the control records no undo steps. Text put in by the
// program is not the user's typing to take back, and recording it makes a
// large insertion many times slower. The default limit returns afterwards.
class UndoSuspended {
 public:
  explicit UndoSuspended(HWND control) : control_(control) {
    SendMessageW(control_, EM_SETUNDOLIMIT, 0, 0);
  }
  UndoSuspended(const UndoSuspended&) = delete;
  UndoSuspended& operator=(const UndoSuspended&) = delete;
  ~UndoSuspended() { SendMessageW(control_, EM_SETUNDOLIMIT, kDefaultUndoLimit, 0); }

 private:
  static constexpr WPARAM kDefaultUndoLimit = 100;
  HWND control_;
};

// How often (ms) text put in in quick succession is drawn.
constexpr ULONGLONG kDrawInterval = 400;

// The pane window's and its control's own messages.
// To the pane window, posted: draw the control, once the window is idle.
constexpr UINT kDrawLater = WM_APP + 0x2A0;
// To the control, sent by the pane window: show the focus (wParam TRUE) or
// no longer (FALSE; lParam: the window that takes it), which the pane
// window keeps for it.
constexpr UINT kShowFocus = WM_APP + 0x2A1;

// The pane window's timer for its steps between messages.
constexpr UINT_PTR kStepTimer = 1;
// How long (ms) the steps may take at a time: the window answers between.
constexpr ULONGLONG kStepTime = 15;
// The characters a step reads of a copy.
constexpr LONG kStepCharacters = 32 * 1024;
// A copy as long as this (characters) goes on the clipboard as rich text
// too: the control writes rich text far slower than it reads plain text.
constexpr LONG kRichCopyMost = 64 * 1024;

// The control's own window style. The scroll bar stays, disabled while the
// text fits: in Wine's rich edit a scroll bar that appears while text goes
// in narrows the lines and makes a long insertion take time quadratic in
// its lines.
constexpr DWORD kControlStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | ES_MULTILINE |
                                ES_WANTRETURN | ES_AUTOVSCROLL | ES_NOHIDESEL | ES_DISABLENOSCROLL |
                                WS_VSCROLL;

// Emptying the control in place is the cheaper way for a few lines only
// (about 0.2 ms against 1 ms for a new control at 16 lines): Wine's rich
// edit takes time quadratic in the lines it holds to remove them from its
// start, and a new control is filled with the lines kept only.
constexpr LRESULT kFewLines = 16;

// A control that holds more lines than these has its text released on a
// thread of its own when it ends: Wine's rich edit frees a line's text in
// about 4 µs, in one call.
constexpr LRESULT kLinesEndedHere = 1000;
// How long (ms) the pane's end waits for the texts still being released.
constexpr DWORD kReleaseWait = 5000;

// What Wine's rich edit commits for a line of a captured output is about
// 5.5 KB; rounded up, so that the estimate errs on the side of memory left.
constexpr unsigned long long kBytesPerLine = 8 * 1024;

// The memory the control may take for new lines: half of what the process
// and the system can still commit, so that both go on afterwards.
unsigned long long RoomForLines() {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (!GlobalMemoryStatusEx(&memory)) return ~0ull;
  return std::min({memory.ullAvailPhys, memory.ullAvailPageFile, memory.ullAvailVirtual}) / 2;
}

// Lines wrap inside the width left beside the scroll bar. Wine's rich edit
// takes the formatting rectangle from the window's whole width when it is
// resized, so that the last characters of each wrapped line lie under the
// scroll bar; it is set from the client area, which the bar is not part
// of, keeping the control's own margins of a pixel.
void FitFormatToClient(HWND control) {
  RECT format{};
  GetClientRect(control, &format);
  InflateRect(&format, -1, 0);
  format.top += 1;
  if (format.right > format.left)
    SendMessageW(control, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
}

// While the pane has the focus its frame is drawn in the highlight colour:
// the caret alone, a pixel wide and often scrolled out of sight in a long
// output, does not show where the focus is.
void DrawFocusFrame(HWND pane) {
  kwin::WindowDc dc(pane, kwin::WindowDc::kWhole);
  if (!dc) return;
  RECT frame{};
  GetWindowRect(pane, &frame);
  OffsetRect(&frame, -frame.left, -frame.top);
  HBRUSH highlight = GetSysColorBrush(COLOR_HIGHLIGHT);
  int edge = GetSystemMetrics(SM_CXEDGE);
  for (int i = 0; i < edge; ++i) {
    FrameRect(dc.get(), &frame, highlight);
    InflateRect(&frame, -1, -1);
  }
}

// The characters (UTF-16 units) a control holds.
LONG LengthOf(HWND control) {
  GETTEXTLENGTHEX lengthOf{GTL_NUMCHARS | GTL_PRECISE, 1200};
  return static_cast<LONG>(
      SendMessageW(control, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthOf), 0));
}

// Whether the control shows its text's last character, whose length is
// `end`: its top inside the client area.
bool EndInView(HWND control, LONG end) {
  if (end == 0) return true;
  LONG at = end - 1;
  POINTL place{};
  SendMessageW(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&place), at);
  RECT client{};
  GetClientRect(control, &client);
  return place.y >= client.top && place.y < client.bottom;
}

// A copy of a control's selection, read a step at a time.
struct Copy {
  HWND source = nullptr;
  LONG at = 0;
  LONG end = 0;
  std::wstring text;  // read so far
  std::string rich;   // the selection as rich text, when it is short
};

// What the pane window holds: the control that shows the lines, the ones
// it dropped until they are ended, the threads that release the texts of
// ended ones, a copy going on, and whether the user scrolled the view since
// the end was last in it.
struct PaneWindow {
  HWND control = nullptr;
  bool scrolled = false;
  std::deque<HWND> dropped;
  std::vector<kwin::Handle> releasing;
  std::optional<Copy> copy;
};

PaneWindow* PaneOf(HWND pane) { return reinterpret_cast<PaneWindow*>(GetWindowLongPtrW(pane, 0)); }

// Puts the text, its paragraph marks made line breaks, and the rich text
// when there is any, on the clipboard; a beep when another program keeps it.
void PutOnClipboard(HWND pane, const std::wstring& text, const std::string& rich) {
  std::wstring lines;
  lines.reserve(text.size() + text.size() / 32 + 1);
  for (wchar_t c : text) {
    lines += c;
    if (c == L'\r') lines += L'\n';
  }
  auto global = [](const void* data, size_t bytes) {
    kwin::GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
    kwin::GlobalLocked locked(memory.get());
    if (!locked.get()) return kwin::GlobalMemory();
    std::memcpy(locked.get(), data, bytes);
    return memory;
  };
  kwin::GlobalMemory plain = global(lines.c_str(), (lines.size() + 1) * sizeof(wchar_t));
  kwin::GlobalMemory formatted =
      rich.empty() ? kwin::GlobalMemory() : global(rich.c_str(), rich.size() + 1);
  // Another program may hold the clipboard for a moment.
  bool opened = false;
  for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
    opened = OpenClipboard(pane) != FALSE;
    if (!opened) Sleep(10);
  }
  if (opened && plain && EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, plain.get())) {
    plain.release();  // the clipboard owns it now
    UINT richFormat = RegisterClipboardFormatW(CF_RTF);
    if (formatted && richFormat && SetClipboardData(richFormat, formatted.get()))
      formatted.release();
    CloseClipboard();
    return;
  }
  if (opened) CloseClipboard();
  MessageBeep(MB_ICONWARNING);
}

// Reads the next piece of the copy; puts it on the clipboard once whole.
void CopyStep(HWND pane, PaneWindow& window) {
  Copy& copy = *window.copy;
  LONG to = std::min(copy.end, copy.at + kStepCharacters);
  size_t had = copy.text.size();
  copy.text.resize(had + static_cast<size_t>(to - copy.at) + 1);
  TEXTRANGEW range{{copy.at, to}, copy.text.data() + had};
  auto got = IsWindow(copy.source)
                 ? SendMessageW(copy.source, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range))
                 : 0;
  copy.text.resize(had + static_cast<size_t>(got));
  copy.at = to;
  if (copy.at < copy.end && got > 0) return;
  Copy done = std::move(copy);
  window.copy.reset();
  PutOnClipboard(pane, done.text, done.rich);
}

DWORD WINAPI ReleaseText(void* text) {
  return kwin::CallbackBarrier(
      [&] {
        static_cast<IUnknown*>(text)->Release();
        return DWORD{0};
      },
      DWORD{1});
}

// Ends a control. Wine's rich edit frees its text at the end in time that
// grows with its lines (half a second for 100,000), in one call, and
// removing lines first takes longer still, for each line removed. A long
// text is therefore held past the window's end, which then takes no time,
// and let go by a thread of its own: its last reference frees it there.
void End(PaneWindow& window, HWND control) {
  IRichEditOle* text = nullptr;
  if (SendMessageW(control, EM_GETLINECOUNT, 0, 0) > kLinesEndedHere)
    SendMessageW(control, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&text));
  DestroyWindow(control);
  if (!text) return;
  std::erase_if(window.releasing, [](const kwin::Handle& thread) {
    return WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
  });
  kwin::Handle thread(CreateThread(nullptr, 0, ReleaseText, text, 0, nullptr));
  if (!thread) {
    text->Release();
    return;
  }
  window.releasing.push_back(std::move(thread));
}

// Ends the first dropped control that no copy reads.
void DropStep(PaneWindow& window) {
  auto read = window.copy ? window.copy->source : nullptr;
  auto control = std::find_if(window.dropped.begin(), window.dropped.end(),
                              [read](HWND dropped) { return dropped != read; });
  if (control == window.dropped.end()) return;
  HWND ended = *control;
  window.dropped.erase(control);
  End(window, ended);
}

// Whether a step is left: a copy, or a dropped control that no copy reads.
bool StepsLeft(const PaneWindow& window) {
  return window.copy || std::ranges::any_of(window.dropped, [&](HWND dropped) {
           return !window.copy || dropped != window.copy->source;
         });
}

// The steps for a while, the copy first; the timer goes on while steps are
// left.
void TakeSteps(HWND pane, PaneWindow& window) {
  ULONGLONG end = GetTickCount64() + kStepTime;
  while (StepsLeft(window) && GetTickCount64() < end) {
    if (window.copy) {
      CopyStep(pane, window);
    } else {
      DropStep(window);
    }
  }
  if (StepsLeft(window)) {
    SetTimer(pane, kStepTimer, USER_TIMER_MINIMUM, nullptr);
  } else {
    KillTimer(pane, kStepTimer);
  }
}

// Starts a copy of the control's selection, in place of one going on.
void StartCopy(HWND pane, HWND control) {
  PaneWindow& window = *PaneOf(pane);
  CHARRANGE selection{};
  SendMessageW(control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  if (selection.cpMax < 0) selection.cpMax = LengthOf(control);
  if (selection.cpMin >= selection.cpMax) return;
  Copy copy{control, selection.cpMin, selection.cpMax, {}, {}};
  if (selection.cpMax - selection.cpMin <= kRichCopyMost) {
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&copy.rich), 0, WriteToString};
    SendMessageW(control, EM_STREAMOUT, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
    if (stream.dwError != 0 || !IsRichText(copy.rich)) copy.rich.clear();
  }
  window.copy = std::move(copy);
  TakeSteps(pane, window);
}

// The keys that copy: Ctrl+C and Ctrl+Insert, without Shift and Alt.
bool IsCopyKey(WPARAM key) {
  return (key == 'C' || key == VK_INSERT) && GetKeyState(VK_CONTROL) < 0 &&
         GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0;
}

bool IsSelectAllKey(WPARAM key) {
  return key == 'A' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) >= 0 &&
         GetKeyState(VK_MENU) >= 0;
}

// The pane's input that starts nothing, taken also while the window's
// thread waits for a run: the wheel, a press on a scroll bar, and the keys
// that copy and select all.
bool PassesWhileWaiting(const MSG& input) {
  switch (input.message) {
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      return true;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      return input.wParam == HTVSCROLL || input.wParam == HTHSCROLL;
    case WM_KEYDOWN:
      return IsCopyKey(input.wParam) || IsSelectAllKey(input.wParam);
    default:
      return false;
  }
}

LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR pane);

LRESULT ControlMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam, HWND pane) {
  // A key that was on its way to a control the pane has since dropped goes
  // to the one it shows now, in its turn.
  const PaneWindow* window = PaneOf(pane);
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST && window && window->control &&
      window->control != control)
    return SendMessageW(window->control, message, wParam, lParam);
  switch (message) {
    case WM_SETFOCUS:
      // A click gives the control the focus; the pane window keeps it, and
      // the control shows it.
      SetFocus(pane);
      return DefSubclassProc(control, WM_SETFOCUS, reinterpret_cast<WPARAM>(pane), 0);
    case WM_KILLFOCUS:
      return 0;
    case kShowFocus:
      return DefSubclassProc(control, wParam ? WM_SETFOCUS : WM_KILLFOCUS,
                             wParam ? reinterpret_cast<WPARAM>(pane) : static_cast<WPARAM>(lParam),
                             0);
    case WM_KEYDOWN:
      if (IsCopyKey(wParam)) {
        StartCopy(pane, control);
        return 0;
      }
      if (IsSelectAllKey(wParam)) {
        SendMessageW(control, EM_SETSEL, 0, -1);
        return 0;
      }
      break;
    case WM_COPY:
      StartCopy(pane, control);
      return 0;
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
      if (PaneWindow* shown = PaneOf(pane)) shown->scrolled = true;
      break;
    case WM_SIZE: {
      LRESULT result = DefSubclassProc(control, message, wParam, lParam);
      FitFormatToClient(control);
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(control, ControlProc, 0);
      break;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                             DWORD_PTR pane) {
  return kwin::Barrier(
      message,
      [&] {
        return ControlMessage(control, message, wParam, lParam, reinterpret_cast<HWND>(pane));
      },
      [&] { return DefSubclassProc(control, message, wParam, lParam); });
}

// Makes a control for the pane, filling it; null, with the system's reason
// as the last error, when none can be made.
HWND MakeControl(HWND pane) {
  RECT client{};
  GetClientRect(pane, &client);
  HWND control =
      CreateWindowExW(WS_EX_NOPARENTNOTIFY, MSFTEDIT_CLASS, L"", kControlStyle, 0, 0, client.right,
                      client.bottom, pane, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!control) return nullptr;
  SetWindowSubclass(control, ControlProc, 0, reinterpret_cast<DWORD_PTR>(pane));
  FitFormatToClient(control);
  return control;
}

// Takes a control out of the pane at once: out of sight and out of the
// window; ended between messages after.
void Drop(HWND pane, PaneWindow& window, HWND control) {
  ShowWindow(control, SW_HIDE);
  SetParent(control, HWND_MESSAGE);
  window.dropped.push_back(control);
  SetTimer(pane, kStepTimer, USER_TIMER_MINIMUM, nullptr);
}

// Whether a message sent to the pane window is meant for its control: the
// edit control's messages (EM_GETSEL to EM_GETIMESTATUS and beyond, up to
// the scroll bar's) and the rich edit's own among them.
bool ForControl(UINT message) {
  if ((message >= EM_GETSEL && message < SBM_SETPOS) || (message >= WM_USER && message < WM_APP))
    return true;
  switch (message) {
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_SETFONT:
    case WM_GETFONT:
    case WM_SETREDRAW:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_DEADCHAR:
    case WM_UNICHAR:
    case WM_IME_CHAR:
    case WM_COPY:
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case WM_GETOBJECT:
      return true;
    default:
      return false;
  }
}

LRESULT PaneMessage(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
  PaneWindow* window = PaneOf(pane);
  HWND control = window ? window->control : nullptr;
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(pane, 0, reinterpret_cast<LONG_PTR>(new PaneWindow));
      break;
    case WM_CREATE:
      window->control = MakeControl(pane);
      if (!window->control) return -1;
      kwin::PassWhileWaiting(pane, PassesWhileWaiting);
      return 0;
    case WM_SIZE:
      if (control) MoveWindow(control, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_GETDLGCODE: {
      // Not the tab key, nor all keys, and no selecting of the whole text
      // when the dialog manager brings the focus.
      LRESULT code = (control ? SendMessageW(control, message, wParam, lParam) : 0) &
                     ~(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_HASSETSEL | DLGC_WANTMESSAGE);
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      if (key && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) code |= DLGC_WANTMESSAGE;
      return code | DLGC_WANTCHARS | DLGC_WANTARROWS;
    }
    case WM_KEYDOWN:
      // A tab that reaches the pane all the same moves the focus on.
      if (wParam == VK_TAB) {
        if (GetKeyState(VK_CONTROL) >= 0) {
          HWND next =
              GetNextDlgTabItem(GetAncestor(pane, GA_ROOT), pane, GetKeyState(VK_SHIFT) < 0);
          if (next) SetFocus(next);
        }
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == L'\t') return 0;
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Unless it only passes through the control on its way back.
      if (control && reinterpret_cast<HWND>(wParam) != control)
        SendMessageW(control, kShowFocus, message == WM_SETFOCUS, static_cast<LPARAM>(wParam));
      RedrawWindow(pane, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
      return 0;
    case WM_NCPAINT: {
      LRESULT result = DefWindowProcW(pane, message, wParam, lParam);
      if (GetFocus() == pane) DrawFocusFrame(pane);
      return result;
    }
    case kDrawLater:
      if (control) InvalidateRect(control, nullptr, TRUE);
      return 0;
    case WM_TIMER:
      if (wParam == kStepTimer && window) {
        TakeSteps(pane, *window);
        return 0;
      }
      break;
    case WM_DESTROY:
      // The controls it dropped end now, the one it shows with it; the
      // texts still being released are waited for, a while at most.
      kwin::EndPassWhileWaiting(pane);
      KillTimer(pane, kStepTimer);
      if (window) {
        window->copy.reset();
        for (HWND dropped : window->dropped) End(*window, dropped);
        window->dropped.clear();
        ULONGLONG until = GetTickCount64() + kReleaseWait;
        for (const kwin::Handle& thread : window->releasing) {
          ULONGLONG now = GetTickCount64();
          WaitForSingleObject(thread.get(), now < until ? static_cast<DWORD>(until - now) : 0);
        }
        window->releasing.clear();
      }
      return 0;
    case WM_NCDESTROY:
      delete window;
      SetWindowLongPtrW(pane, 0, 0);
      break;
  }
  if (control && ForControl(message)) return SendMessageW(control, message, wParam, lParam);
  return DefWindowProcW(pane, message, wParam, lParam);
}

LRESULT CALLBACK PaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
  return kwin::Barrier(
      message, [&] { return PaneMessage(pane, message, wParam, lParam); },
      [&] { return DefWindowProcW(pane, message, wParam, lParam); });
}

}  // namespace

bool RegisterPaneClass() {
  WNDCLASSEXW pane{};
  pane.cbSize = sizeof pane;
  pane.lpfnWndProc = PaneProc;
  pane.cbWndExtra = sizeof(PaneWindow*);
  pane.hInstance = GetModuleHandleW(nullptr);
  pane.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  pane.lpszClassName = kPaneClass;
  return RegisterClassExW(&pane) != 0;
}

size_t LinesLeftOut(size_t count, unsigned long long room) {
  unsigned long long fit = room / kBytesPerLine;
  if (count <= fit) return 0;
  // The note that says so takes one of the lines that fit.
  return fit == 0 ? count : count - static_cast<size_t>(fit) + 1;
}

HWND TRichEdit::Control() const {
  PaneWindow* window = PaneOf(Handle);
  return window ? window->control : nullptr;
}

void TRichEdit::Clear() {
  held_ = 0;
  dropped_ = 0;
  if (SendMessageW(Handle, EM_GETLINECOUNT, 0, 0) <= kFewLines) {
    SetWindowTextW(Handle, L"");
    return;
  }
  Renew();
}

void TRichEdit::Renew() {
  kwin::ReportsAfter afterwards;
  PaneWindow& window = *PaneOf(Handle);
  HWND old = window.control;
  HWND fresh = MakeControl(Handle);
  if (!fresh) {
    // Short of window resources the pane is still emptied, only slowly.
    SetWindowTextW(old, L"");
    return;
  }
  auto mode = SendMessageW(old, EM_GETTEXTMODE, 0, 0);
  if (SendMessageW(fresh, EM_GETTEXTMODE, 0, 0) != mode)
    SendMessageW(fresh, EM_SETTEXTMODE, static_cast<WPARAM>(mode), 0);
  SendMessageW(fresh, EM_EXLIMITTEXT, 0, SendMessageW(old, EM_GETLIMITTEXT, 0, 0));
  SendMessageW(fresh, EM_SETEVENTMASK, 0, SendMessageW(old, EM_GETEVENTMASK, 0, 0));
  SendMessageW(fresh, EM_SETOPTIONS, ECOOP_SET, SendMessageW(old, EM_GETOPTIONS, 0, 0));
  // The colour can only be read as what setting another one returns.
  auto background = static_cast<COLORREF>(SendMessageW(old, EM_SETBKGNDCOLOR, 0, 0));
  SendMessageW(fresh, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(background));
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  SendMessageW(old, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  SendMessageW(fresh, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
  SendMessageW(fresh, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  WPARAM zoomNumerator = 0;
  LPARAM zoomDenominator = 0;
  SendMessageW(old, EM_GETZOOM, reinterpret_cast<WPARAM>(&zoomNumerator),
               reinterpret_cast<LPARAM>(&zoomDenominator));
  if (zoomNumerator != 0 && zoomDenominator != 0)
    SendMessageW(fresh, EM_SETZOOM, zoomNumerator, zoomDenominator);
  SetWindowPos(fresh, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  window.control = fresh;
  window.scrolled = false;
  // One caret for the thread: the old control's goes before the new one's.
  if (GetFocus() == Handle) {
    SendMessageW(old, kShowFocus, FALSE, reinterpret_cast<LPARAM>(Handle));
    SendMessageW(fresh, kShowFocus, TRUE, 0);
  }
  Drop(Handle, window, old);
}

LONG TRichEdit::TextLength() const { return LengthOf(Handle); }

void TRichEdit::AppendText(const std::wstring& text) const {
  PaneWindow& window = *PaneOf(Handle);
  HWND control = window.control;
  LONG end = LengthOf(control);
  std::wstring insert = end > 0 ? L"\r" + text : text;
  UndoSuspended noUndo(control);
  // The text goes in at the end. A selection the user made elsewhere stays,
  // and so does a view the user scrolled away from the end: the wheel and
  // the scroll bar read back while lines come in. Setting the selection
  // walks the control's lines from the first: it is left where the last
  // text put it, at the end, unless it was moved.
  CHARRANGE selection{};
  SendMessageW(control, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  bool selected = selection.cpMin != end || selection.cpMax != end;
  window.scrolled = window.scrolled && !EndInView(control, end);
  LONG first = selected || window.scrolled
                   ? static_cast<LONG>(SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0))
                   : 0;
  if (selected) SendMessageW(control, EM_SETSEL, end, end);
  SendMessageW(control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(insert.c_str()));
  if (selected) SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  if (selected || window.scrolled) {
    auto now = static_cast<LONG>(SendMessageW(control, EM_GETFIRSTVISIBLELINE, 0, 0));
    if (now != first) SendMessageW(control, EM_LINESCROLL, 0, first - now);
  }
}

void TRichEdit::AppendLine(const std::string& line) { AppendLines({line}); }

void TRichEdit::AppendLines(const std::vector<std::string>& lines) {
  std::vector<std::string_view> pieces;
  pieces.reserve(lines.size());
  for (const std::string& line : lines) AddShown(line, pieces);
  AppendPieces(pieces);
}

void TRichEdit::AppendOutput(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    AddShown(text.substr(0, lf), pieces);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  }
  AppendPieces(pieces);
}

void TRichEdit::AddShown(std::string_view line, std::vector<std::string_view>& pieces) {
  std::string_view shown = WithoutCr(line);
  if (shown.size() <= kPaneLineLimit) {
    pieces.push_back(shown);
  } else {
    for (std::string_view piece : LinePieces(shown, kPaneLineLimit, kPanePieceLength))
      pieces.push_back(piece);
  }
}

std::wstring TRichEdit::LastLines(std::size_t count) const {
  if (count == 0) return {};
  LONG length = TextLength();
  // Read from the end, twice as far each time, until the text read holds
  // the lines or is the whole text.
  LONG average = length / static_cast<LONG>(std::max<std::size_t>(held_, 1)) + 1;
  LONG wanted = static_cast<LONG>(std::min<std::size_t>(count, length)) * average * 2;
  for (;;) {
    wanted = std::min(wanted, length);
    std::wstring text(static_cast<size_t>(wanted) + 1, L'\0');
    TEXTRANGEW range{{length - wanted, length}, text.data()};
    auto got = SendMessageW(Handle, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    text.resize(static_cast<size_t>(got));
    size_t at = text.size();
    for (size_t found = 0; found < count && at != std::wstring::npos;) {
      at = at == 0 ? std::wstring::npos : text.rfind(L'\r', at - 1);
      if (at != std::wstring::npos) ++found;
    }
    if (at != std::wstring::npos) return text.substr(at + 1);
    if (wanted == length) return text;
    wanted *= 2;
  }
}

void TRichEdit::AppendPieces(std::span<const std::string_view> pieces, const std::string& whole) {
  if (pieces.empty()) return;
  kwin::ReportsAfter afterwards;
  std::wstring text;
  size_t kept = PaneLinesKept(held_, pieces.size(), std::max<std::size_t>(MaxLines, 2));
  if (kept < held_ + pieces.size()) {
    // The pane starts again: the note, the newest lines it held, the added.
    size_t added = std::min(kept, pieces.size());
    size_t earlier = kept - added;
    std::wstring last = LastLines(earlier);
    // A note of an earlier drop is among the lines held, not of the output.
    dropped_ += held_ - (dropped_ > 0 ? 1 : 0) - earlier + (pieces.size() - added);
    pieces = pieces.last(added);
    Renew();
    std::string note = whole.empty() ? Say(TextId::LinePaneDropped, dropped_)
                                     : Say(TextId::LinePaneDroppedSaved, dropped_, whole);
    text = kwin::Widen(note);
    if (!last.empty()) text += L'\r' + last;
    held_ = 1 + earlier;
  }
  // Joined first, then converted once for the whole output.
  std::string joined;
  size_t leftOut = LinesLeftOut(pieces.size(), RoomForLines());
  if (leftOut > 0) joined = Say(TextId::LinePaneOutOfMemory, leftOut);
  size_t size = joined.size();
  for (size_t i = leftOut; i < pieces.size(); ++i) size += pieces[i].size() + 1;
  joined.reserve(size);
  for (size_t i = leftOut; i < pieces.size(); ++i) {
    if (leftOut > 0 || i > 0) joined += '\r';
    joined += pieces[i];
  }
  if (!text.empty()) text += L'\r';
  text += PaneText(joined);
  held_ += pieces.size() - leftOut + (leftOut > 0 ? 1 : 0);
  InsertDrawnOnce(text);
}

void TRichEdit::InsertDrawnOnce(const std::wstring& text) const {
  SendMessageW(Handle, WM_SETREDRAW, FALSE, 0);
  AppendText(text);
  SendMessageW(Handle, WM_SETREDRAW, TRUE, 0);
  // Drawing the pane takes time that grows with its lines (Wine's rich edit
  // walks them from the first), as much as inserting a few thousand: text
  // that comes in quick succession, as a captured run hands it over, is
  // drawn a few times a second, and once more when the window is idle.
  ULONGLONG now = GetTickCount64();
  if (now - drawnAt_ >= kDrawInterval || !PostMessageW(Handle, kDrawLater, 0, 0)) {
    InvalidateRect(Control(), nullptr, TRUE);
    drawnAt_ = now;
  }
}

std::vector<std::string> TRichEdit::Lines() const {
  LONG length = TextLength();
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GETTEXTEX get{};
  get.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  get.flags = GT_DEFAULT;
  get.codepage = 1200;
  auto copied = SendMessageW(Handle, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                             reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied));
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    size_t cr = text.find(L'\r', start);
    lines.push_back(kwin::Narrow(std::wstring_view(text).substr(start, cr - start)));
    if (cr == std::wstring::npos) break;
    start = cr + 1;
  }
  // The control keeps a final paragraph mark of its own after the last line.
  if (lines.size() > 1 && lines.back().empty() && text.back() == L'\r') lines.pop_back();
  return lines;
}

void TRichEdit::LoadFromFile(const std::string& path) {
  std::string bytes = ReadFileOrThrow(path);
  Clear();
  if (IsRichText(bytes)) {
    UndoSuspended noUndo(Handle);
    std::string_view source(bytes);
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, ReadFromString};
    SendMessageW(Handle, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    if (stream.dwError != 0)
      throw Error(Say(TextId::ErrorPaneRtfNotLoaded, path, kwin::SystemErrorText(stream.dwError)));
    return;
  }
  // Each line break ends a line; the file's last one ends its last line,
  // and starts none after it.
  std::string text =
      BreakLongLines(kwin::FromCodePage(bytes, CP_ACP), kPaneLineLimit, kPanePieceLength);
  AppendPieces(TextLines(text), path);
}

void TRichEdit::SaveToFile(const std::string& path, unsigned codePage) const {
  std::string bytes;
  if (PlainText) {
    for (const std::string& line : Lines()) bytes += kwin::ToCodePage(line, codePage) + "\r\n";
  } else {
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&bytes), 0, WriteToString};
    SendMessageW(Handle, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    // A document cut short, or none at all, is not written: the file keeps
    // what it held.
    if (stream.dwError != 0 || !IsRichText(bytes))
      throw Error(stream.dwError != 0 ? Say(TextId::ErrorPaneNotRtfBecause, path,
                                            kwin::SystemErrorText(stream.dwError))
                                      : Say(TextId::ErrorPaneNotRtf, path));
  }
  WriteFileOrThrow(path, bytes);
}

}  // namespace korvane
