#pragma once
// The call viewer: the call table that the API inspector wrote beside the
// chosen COD file, loaded into a grid when "查看" is pressed, and the full
// text of the cell clicked last. It is created on demand by the main window,
// frees itself when closed and then empties Form2.

#include <windows.h>

#include <string>

#include "Controls.h"
#include "StringGrid.h"

namespace korvane {

class TForm1;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm2 {
 public:
  // Creates the window, hidden, owned by the main window, whose error box
  // shows the viewer's errors.
  explicit TForm2(TForm1& main);
  ~TForm2();
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  // Shows the window in front of the others, active, without waiting for
  // it to close.
  void Show() const;

  HWND Handle = nullptr;
  // The call table the last API run wrote, which "查看" loads; empty when
  // that run wrote none.
  std::string TableFile;
  TAdvStringGrid AdvStringGrid1;
  TButton Button1;
  TLabel Label1;

  void Button1Click();
  void AdvStringGrid1ClickCell(int ARow, int ACol);
  void FormClose(TCloseAction& Action);
  void FormDestroy();

 private:
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  int Scale(int pixels) const;
  // Places the controls at the window's pixels per inch.
  void LayoutControls() const;

  TForm1& main_;
  UINT dpi_ = 96;
  HWND lastFocus_ = nullptr;  // the control focused when the window was last deactivated
  HFONT font_ = nullptr;
  HFONT gridFont_ = nullptr;
};

// The one viewer window, or null while there is none.
extern TForm2* Form2;

}  // namespace korvane
