#pragma once
// The call viewer: the call table that the API inspector wrote beside the
// chosen COD file, loaded into a grid when "查看" is pressed, and the full
// text of the cell clicked last. It is created on demand by the main window,
// frees itself when closed and then empties Form2.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "Controls.h"
#include "Form.h"
#include "StringGrid.h"
#include "korvane/cod_inspection.h"

namespace korvane {

class TForm2 : public TForm {
 public:
  // What the viewer needs of the window that creates it, given by that
  // window: its handle, which owns the viewer; the way the viewer's
  // handlers run, with their error boxes owned by the viewer; the screen as
  // the program finds it (pixels per inch of a window, or of the system for
  // none, and a place moved inside the work area).
  struct Owner {
    HWND window = nullptr;
    std::function<void(const std::function<void()>& handler, HWND boxOwner)> dispatch;
    std::function<UINT(HWND window)> screenDpi;
    std::function<RECT(const RECT& place)> onScreen;
  };

  // Creates the window, hidden, owned by the owner's window, whose error
  // box shows the viewer's errors. Closed, the window frees the object; an
  // object freed otherwise destroys its window.
  explicit TForm2(Owner owner);
  ~TForm2() override;

  // Shows the window in front of the others, active, without waiting for
  // it to close.
  void Show() const;
  RECT OnScreen(const RECT& place) const override;

  // The call table the last API run wrote, as it wrote it: which file, its
  // stamp and the SHA-256 digest of its bytes. "查看" loads it only while
  // the file is still that version, and loads those very bytes. Nothing
  // when that run wrote none.
  struct CallTable {
    std::string path;
    FileStamp stamp;
    std::string digest;
  };
  std::optional<CallTable> Table;
  TAdvStringGrid AdvStringGrid1;
  TButton Button1;
  TLabel Label1;

  void Button1Click();
  void AdvStringGrid1ClickCell(int ARow, int ACol);
  // Closing the window frees it.
  void FormClose();
  void FormDestroy();

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  HWND FirstFocus() const override { return AdvStringGrid1.Handle; }
  void ScaleControls() override;
  void OnFinalMessage() override;

  Owner owner_;
  bool freedWithWindow_ = true;  // false once the object is being freed otherwise
};

// The one viewer window, or null while there is none.
extern TForm2* Form2;

}  // namespace korvane
