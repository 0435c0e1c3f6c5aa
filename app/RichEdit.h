#pragma once
// The status pane: a rich-text edit control seen as a list of lines. A line
// longer than kPaneLineLimit (korvane/pane_lines.h) is shown, and read back,
// in pieces of kPanePieceLength; a file loaded keeps it whole. At most
// MaxLines lines are kept.
//
// The pane is a window of its own (kPaneClass), whose handle stays for the
// main window's life, holding the control that shows the lines: a child on
// the window's thread, as every control is. The pane window keeps the
// keyboard focus for its control and hands keys on to it as they come.
// Messages sent to the pane window that are meant for the control (EM_*,
// the text, the font, scrolling, the clipboard) go on to it.
//
// Work that grows with the lines is done between messages, in steps where
// it can be: a control full of lines that the pane drops leaves the window
// at once and is ended after, its text freed on a thread of its own (half a
// second for 100,000 under Wine, in one call: removing its lines takes far
// longer), and a copy (Ctrl+C, Ctrl+Insert, WM_COPY; the control's own
// takes minutes for a long text under Wine) reads the selection a piece at
// a time and puts it on the clipboard itself, as rich text too when it is
// short. While a run waits, the steps go on between pieces of its output,
// and the wheel, the scroll bar, Ctrl+A and the copy keys work in the pane.
//
// A failure that a message of an append or of a renewal meets is reported
// after it.

#include <richedit.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Controls.h"
#include "korvane/pane_lines.h"

namespace korvane {

inline constexpr wchar_t kPaneClass[] = L"KorvaneStatusPane";
// Registers the pane's window class; msftedit.dll must be loaded. False,
// with the system's reason as the last error, when it cannot.
bool RegisterPaneClass();

// How many of `count` lines, the first ones, the pane leaves out when the
// control has `room` bytes of memory left for them; all of them when not
// even the note saying so fits.
size_t LinesLeftOut(size_t count, unsigned long long room);

class TRichEdit : public TControl {
 public:
  // The pane window's own style: a stop of its window's keyboard order, as
  // a read-mostly text box is. Tab and Shift+Tab move the focus on instead
  // of typing a tab, and a focus that comes in by the keyboard leaves the
  // text and its selection as they were. Enter still breaks a line.
  static constexpr DWORD kStyle = WS_TABSTOP | WS_CLIPCHILDREN;

  // Plain-text mode only matters when the content is saved.
  bool PlainText = false;
  // The most lines the pane keeps. Past them it starts again with a line
  // that says how many earlier ones it dropped (and, for a file loaded,
  // where the whole output is) and the newest lines (PaneLinesKept).
  std::size_t MaxLines = kPaneMaxLines;

  // The rich-edit control that shows the lines now. The pane puts a new
  // one in its place, set up like it, when it drops its lines (Clear, and
  // past MaxLines), unless it holds only a few; the old one is ended
  // between messages.
  HWND Control() const;

  // Takes time that does not grow with the lines the pane held.
  void Clear();
  void AppendLine(const std::string& line);
  // Many lines at once: for long outputs. Text appended in quick
  // succession is drawn a few times a second, and once more when the
  // control is next idle. When the control cannot hold them all in the
  // memory left, the last ones that fit are kept after a line that says
  // how many earlier ones were left out.
  void AppendLines(const std::vector<std::string>& lines);
  // The lines of a program's output, each ended by a line feed (the last
  // one also without), as AppendLines shows them: without copying each line.
  void AppendOutput(std::string_view text);
  std::vector<std::string> Lines() const;

  // Replaces the content with a file: rich text read as such, any other file
  // as plain text in the ANSI code page. The pane is emptied as Clear does.
  // Rich text the control cannot take fails with the control's reason.
  void LoadFromFile(const std::string& path);
  // Saves in the current mode, replacing the file: a rich-text document, or
  // the lines each ended by CR LF in the given code page.
  void SaveToFile(const std::string& path, unsigned codePage = CP_ACP) const;

 private:
  // The characters (UTF-16 units) the control holds.
  LONG TextLength() const;
  void AppendText(const std::wstring& text) const;
  // The line as the pane shows it, in pieces when it is long, added to
  // `pieces`.
  static void AddShown(std::string_view line, std::vector<std::string_view>& pieces);
  // Appends text, drawn after it is all in: for long texts.
  void InsertDrawnOnce(const std::wstring& text) const;
  // Appends lines without line breaks, cut to the pane's length already,
  // within MaxLines; `whole` names the file that holds the whole output.
  void AppendPieces(std::span<const std::string_view> pieces, const std::string& whole = {});
  // The last lines the control holds, separated by CR.
  std::wstring LastLines(std::size_t count) const;
  // Puts a new, empty control in the old one's place and drops the old one,
  // or empties the old one when no new one can be made.
  void Renew();

  std::size_t held_ = 0;           // the lines appended since the pane was emptied
  std::size_t dropped_ = 0;        // of them, the ones dropped again
  mutable ULONGLONG drawnAt_ = 0;  // when text put in was last drawn (ms)
};

}  // namespace korvane
