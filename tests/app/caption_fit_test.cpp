// Every caption of both windows fits its control in both languages at 96,
// 120 and 144 pixels per inch: measured in the control's own font against
// the room its kind of control leaves for text.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "Unit2.h"
#include "korvane/catalogue.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

class CaptionFit : public AppFixture {};
INSTANTIATE_TEST_SUITE_P(AppFolder, CaptionFit, ::testing::Values("korvane"));

// Pixels at 96 per inch, scaled.
int Scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

// The room a control's kind leaves for its caption inside the control.
struct Room {
  int width, height;
  bool wraps;     // breaks the caption into lines at blanks
  bool prefixes;  // takes "&" as the mark of an access key
};

std::optional<Room> RoomOf(HWND control, UINT dpi) {
  wchar_t name[32] = {};
  GetClassNameW(control, name, 32);
  RECT client{};
  GetClientRect(control, &client);
  auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  if (lstrcmpiW(name, L"Button") == 0) {
    switch (style & BS_TYPEMASK) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        // The frame and the focus rectangle take a few pixels on each side.
        return Room{client.right - 2 * Scaled(4, dpi), client.bottom - 2 * Scaled(3, dpi),
                    (style & BS_MULTILINE) != 0, true};
      case BS_AUTOCHECKBOX:
      case BS_CHECKBOX:
        // The box and the gap before the text.
        return Room{client.right - Scaled(13 + 5, dpi), client.bottom, false, true};
      case BS_GROUPBOX:
        // The caption stands in the top frame line, inset at both ends.
        return Room{client.right - 2 * Scaled(9, dpi), client.bottom, false, true};
      default:
        return std::nullopt;
    }
  }
  if (lstrcmpiW(name, L"Static") == 0 && (style & SS_TYPEMASK) == SS_LEFT)
    return Room{client.right, client.bottom, (style & SS_PATHELLIPSIS) == 0,
                (style & SS_NOPREFIX) == 0};
  return std::nullopt;
}

// The caption's size drawn in the control's font within the room's width.
SIZE Drawn(HWND control, const std::wstring& caption, const Room& room) {
  HDC dc = GetDC(control);
  HGDIOBJ before =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT rect{0, 0, room.width, 0};
  UINT format =
      DT_CALCRECT | (room.wraps ? DT_WORDBREAK : DT_SINGLELINE) | (room.prefixes ? 0 : DT_NOPREFIX);
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &rect, format);
  SelectObject(dc, before);
  ReleaseDC(control, dc);
  return {rect.right, rect.bottom};
}

// The catalogue's identifier of a caption as the window shows it, in either
// language.
std::optional<TextId> CaptionId(const std::wstring& shown) {
  std::string caption = kwin::Narrow(shown);
  for (std::size_t i = 0; i < kTextIdCount; ++i)
    for (Language language : {Language::Chinese, Language::English})
      if (TextOf(static_cast<TextId>(i), language) == caption) return static_cast<TextId>(i);
  return std::nullopt;
}

struct Misfit {
  std::string text;
  SIZE needed;
  Room room;
};

std::vector<Misfit> Misfits(HWND root, UINT dpi, Language language, int* measured) {
  struct Walk {
    UINT dpi;
    Language language;
    int* measured;
    std::vector<Misfit> misfits;
  } walk{dpi, language, measured, {}};
  EnumChildWindows(
      root,
      [](HWND control, LPARAM context) -> BOOL {
        auto& walk = *reinterpret_cast<Walk*>(context);
        std::wstring shown(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
        shown.resize(static_cast<size_t>(
            GetWindowTextW(control, shown.data(), static_cast<int>(shown.size()))));
        std::optional<TextId> id = CaptionId(shown);
        std::optional<Room> room = RoomOf(control, walk.dpi);
        if (!id || !room) return TRUE;
        std::string text(TextOf(*id, walk.language));
        SIZE needed = Drawn(control, kwin::Widen(text), *room);
        ++*walk.measured;
        if (needed.cx > room->width || needed.cy > room->height)
          walk.misfits.push_back({text, needed, *room});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
  return walk.misfits;
}

// How far the strip's last tab reaches with these captions and no padding
// beside them, the least the main window gives them.
int TabsReach(HWND tabs, UINT dpi, const std::vector<std::wstring>& captions) {
  for (int i = 0; i < static_cast<int>(captions.size()); ++i) {
    std::wstring caption = captions[static_cast<size_t>(i)];
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    SendMessageW(tabs, TCM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  SendMessageW(tabs, TCM_SETPADDING, 0, MAKELPARAM(0, Scaled(3, dpi)));
  SendMessageW(tabs, WM_SETFONT, SendMessageW(tabs, WM_GETFONT, 0, 0), FALSE);
  RECT last{};
  SendMessageW(tabs, TCM_GETITEMRECT, captions.size() - 1, reinterpret_cast<LPARAM>(&last));
  return last.right;
}

// Each caption is measured in the language the window is made in.
TEST_P(CaptionFit, EveryCaptionFitsItsControlInBothLanguages) {
  struct ChineseAfter {
    ~ChineseAfter() { SetLanguage(Language::Chinese); }
  } chineseAfter;
  for (UINT dpi : {96u, 120u, 144u}) {
    for (Language language : {Language::Chinese, Language::English}) {
      SCOPED_TRACE(std::string(language == Language::Chinese ? "Chinese" : "English") + " at " +
                   std::to_string(dpi) + " dpi");
      SetLanguage(language);
      form = std::make_unique<TForm1>(app);
      form->ScreenDpi = [dpi](HWND) { return dpi; };
      form->Create();
      TForm2 viewer(form->ViewerOwner());
      int measured = 0;
      std::string misfits;
      for (HWND root : {form->Handle, viewer.Handle})
        for (const Misfit& m : Misfits(root, dpi, language, &measured))
          misfits += "\"" + m.text + "\" needs " + std::to_string(m.needed.cx) + " x " +
                     std::to_string(m.needed.cy) + ", has " + std::to_string(m.room.width) + " x " +
                     std::to_string(m.room.height) + "\n";
      EXPECT_EQ(misfits, "");
      EXPECT_GT(measured, 50);

      HWND strip = form->PageControl1.Handle;
      std::vector<std::wstring> tabs;
      for (int i = 0; i < 6; ++i) {
        std::optional<TextId> id = CaptionId(TabCaption(strip, i));
        ASSERT_TRUE(id);
        tabs.push_back(kwin::Widen(TextOf(*id, language)));
      }
      // Room is kept for the selected tab, which stands out on each side.
      EXPECT_LE(TabsReach(strip, dpi, tabs), Scaled(361 - 4, dpi));
    }
  }
}

}  // namespace
}  // namespace korvane::testing
