// The tab "HX截图": the screenshot's command, folder, labels and picture,
// against the recording double and the simulated handheld.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "AppFixture.h"
#include "Files.h"
#include "korvane/command_line.h"
#include "korvane/text.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

// A 24-bit bitmap file whose pixels come from colour(x, y).
template <typename Colour>
void WriteBitmap(const std::string& path, int width, int height, Colour colour) {
  int stride = (width * 3 + 3) & ~3;
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(stride * height);
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  for (int y = height - 1; y >= 0; --y) {
    std::string row(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < width; ++x) {
      COLORREF c = colour(x, y);
      row[static_cast<size_t>(x) * 3] = static_cast<char>(GetBValue(c));
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(GetGValue(c));
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(GetRValue(c));
    }
    bytes += row;
  }
  WriteBytes(path, bytes);
}

// The stamp of the local time `later` seconds from now.
std::string StampIn(int later) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file;
  SystemTimeToFileTime(&now, &file);
  ULARGE_INTEGER ticks{{file.dwLowDateTime, file.dwHighDateTime}};
  ticks.QuadPart += static_cast<ULONGLONG>(later) * 10000000;
  file = {ticks.LowPart, ticks.HighPart};
  SYSTEMTIME then;
  FileTimeToSystemTime(&file, &then);
  return TimeStampText(then.wYear, then.wMonth, then.wDay, then.wHour, then.wMinute, then.wSecond);
}

class ScreenshotTab : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    root = app.substr(0, app.find_last_of('\\', app.size() - 2) + 1);
  }
  // The picture's name the labels give, checked for its form.
  std::string ShownName() const {
    std::string label = form->Label5.Text();
    std::string prefix = "文件名：";
    EXPECT_EQ(label.rfind(prefix, 0), 0u) << label;
    std::string name = label.substr(prefix.size());
    EXPECT_EQ(name.size(), 18u) << name;
    EXPECT_TRUE(name.ends_with(".bmp")) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789"), 14u) << name;
    return name;
  }
  // What Image1 shows now, as painted into a bitmap of its size.
  std::vector<COLORREF> Painted(const std::vector<POINT>& points) const {
    RECT client;
    GetClientRect(form->Image1.Handle, &client);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(dc, canvas);
    SendMessageW(form->Image1.Handle, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                 PRF_CLIENT | PRF_ERASEBKGND);
    std::vector<COLORREF> colours;
    for (POINT p : points) colours.push_back(GetPixel(dc, p.x, p.y));
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return colours;
  }
  std::string root;
};

INSTANTIATE_TEST_SUITE_P(AppFolders, ScreenshotTab,
                         ::testing::Values("korvane", "Program Files & Co"));

// A screenshot that failed, or gave no picture, leaves picture and labels as
// they were: the labels never name a file that does not exist. The pane
// shows what the tool printed, on standard output and standard error.
TEST_P(ScreenshotTab, FailedScreenshotShowsWhatTheToolPrintedAndKeepsPictureAndLabels) {
  std::string folder = root + "shots";  // missing; its parent exists
  form->Edit8.SetText(" " + folder + " ");
  std::string old = root + "old.bmp";
  WriteBitmap(old, 3, 2, [](int, int) { return RGB(1, 2, 3); });
  form->ShowScreenshot(old);
  auto shown = SendMessageW(form->Image1.Handle, STM_GETIMAGE, IMAGE_BITMAP, 0);
  form->Label5.SetText("文件名：old.bmp");
  form->Label6.SetText("尺寸：3*2");
  form->Label7.SetText("位置：" + old);
  struct Case {
    int exitCode;
    const char* lastLine;
  };
  const Case cases[] = {{1, "命令执行失败，退出代码 1"}, {0, "没有得到截图文件："}};
  SetOutput("no picture\r\n");
  // Why, on standard error: in the pane before the failure line, not in the
  // tool's output file.
  SetError("USB: no handheld\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitCode);
    DeleteFileQuietly(app + "zemblor.record");
    SetExitCode(c.exitCode);
    form->Dispatch(&TForm1::Button1Click);
    ASSERT_TRUE(asked.empty()) << asked[0].text;
    EXPECT_TRUE(Exists(folder));
    auto lines = form->RichEdit1.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "no picture");
    EXPECT_EQ(lines[1], "USB: no handheld");
    EXPECT_EQ(lines[2].rfind(c.lastLine, 0), 0u) << lines[2];
    EXPECT_EQ(ReadBytes(app + "bmp.txt"), "no picture\r\n");
    EXPECT_EQ(form->Label5.Text(), "文件名：old.bmp");
    EXPECT_EQ(form->Label6.Text(), "尺寸：3*2");
    EXPECT_EQ(form->Label7.Text(), "位置：" + old);
    EXPECT_EQ(SendMessageW(form->Image1.Handle, STM_GETIMAGE, IMAGE_BITMAP, 0), shown);
    auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    // The interpreter hands the tool its part of the line, up to the ">".
    std::string tool = QuoteArg(app + "zemblor.exe", Route::Direct);
    EXPECT_EQ(runs[0].commandLine.rfind(tool + " -u screenshot " + folder + "\\", 0), 0u)
        << runs[0].commandLine;
  }
}

class ScreenshotEdges : public ScreenshotTab {};
INSTANTIATE_TEST_SUITE_P(AppFolder, ScreenshotEdges, ::testing::Values("korvane"));

TEST_P(ScreenshotEdges, FoldersTheUserTypes) {
  form->Edit8.SetText(root + "0");
  form->Dispatch(&TForm1::Button1Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_TRUE(Exists(root + "0"));

  // A trailing backslash gives two in a row, passed on unchanged.
  form->Edit8.SetText(root + "0\\");
  form->Dispatch(&TForm1::Button1Click);
  std::string line = Runs().back().commandLine;
  size_t at = line.find(root + "0\\\\");
  ASSERT_NE(at, std::string::npos) << line;
  std::string name = line.substr(at + root.size() + 3, 18);
  EXPECT_EQ(name.find_first_not_of("0123456789"), 14u) << line;
  EXPECT_TRUE(name.ends_with(".bmp")) << line;

  // Hostile folders stay one argument.
  std::string hostile = root + "a&md M1 (x) 100%";
  form->Edit8.SetText(hostile);
  form->Dispatch(&TForm1::Button1Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  EXPECT_TRUE(Exists(hostile));
  EXPECT_FALSE(Exists(root + "M1"));
  EXPECT_NE(Runs().back().commandLine.find("\"" + hostile + "\\"), std::string::npos)
      << Runs().back().commandLine;

  // Missing parent: "Cannot create " + folder and the system's reason, the tool
  // not run.
  size_t runs = Runs().size();
  asked.clear();
  form->Label5.SetText("kept");
  form->Edit8.SetText(root + "no\\such");
  form->Dispatch(&TForm1::Button1Click);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Cannot create " + root + "no\\such. " +
                               kwin::SystemErrorText(ERROR_PATH_NOT_FOUND) + ".");
  EXPECT_EQ(form->Label5.Text(), "kept");
  EXPECT_EQ(Runs().size(), runs);
}

TEST_P(ScreenshotEdges, AFileThatIsNoBitmapEndsInTheErrorBoxWithLabelsKept) {
  std::string folder = root + "bad";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder).c_str(), nullptr));
  // The click falls into one of these seconds.
  for (int later = 0; later < 5; ++later)
    WriteBytes(folder + "\\" + StampIn(later) + ".bmp", "not a bitmap at all");
  form->Edit8.SetText(folder);
  form->Label6.SetText("尺寸：before");
  form->Dispatch(&TForm1::Button1Click);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text.rfind("无法载入图片“" + folder + "\\", 0), 0u) << asked[0].text;
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_EQ(form->Label6.Text(), "尺寸：before");
}

// The label of a path longer than itself shows the path's end, the file
// name, with the middle given way to an ellipsis; the control's text and the
// pane hold the whole path.
TEST_P(ScreenshotEdges, ALongPlaceShowsItsFileNameAndIsWholeInThePane) {
  std::string folder = root + "一个很长很长的截图文件夹 with a rather long name";
  ASSERT_TRUE(CreateDirectoryW(kwin::Widen(folder).c_str(), nullptr));
  // The click falls into one of these seconds.
  for (int later = 0; later < 5; ++later)
    WriteBitmap(folder + "\\" + StampIn(later) + ".bmp", 4, 3, [](int, int) { return 0; });
  form->Edit8.SetText(folder);
  form->Dispatch(&TForm1::Button1Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  std::string name = ShownName();
  std::string picture = folder + "\\" + name;
  EXPECT_EQ(form->Label7.Text(), "位置：" + picture);
  std::vector<std::string> pane = form->RichEdit1.Lines();
  ASSERT_FALSE(pane.empty());
  EXPECT_EQ(pane.back(), "截图位置：" + picture);

  HWND label = form->Label7.Handle;
  RECT r;
  GetClientRect(label, &r);
  HDC screen = GetDC(nullptr);
  auto paint = [&](const std::function<void(HDC)>& draw) {
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ old = SelectObject(dc, canvas);
    draw(dc);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x) pixels.push_back(GetPixel(dc, x, y));
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    return pixels;
  };
  std::wstring text = kwin::Widen(form->Label7.Text());
  const UINT format = DT_LEFT | DT_EXPANDTABS | DT_NOPREFIX | DT_SINGLELINE | DT_PATH_ELLIPSIS;
  // The label as it draws itself, and the path drawn with its middle left
  // out in the label's font, colours and place.
  std::vector<COLORREF> drawn = paint([&](HDC dc) {
    SendMessageW(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  });
  std::wstring shown = text;
  std::vector<COLORREF> expected = paint([&](HDC dc) {
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(label), WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(label)));
    FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    RECT place = r;
    shown.resize(shown.size() + 4);
    DrawTextW(dc, shown.data(), -1, &place, format | DT_MODIFYSTRING);
    shown.resize(wcslen(shown.c_str()));
  });
  ReleaseDC(nullptr, screen);
  // The path is too long for the label, and what shows of it ends with the
  // file name.
  EXPECT_NE(shown, text);
  EXPECT_TRUE(shown.ends_with(kwin::Widen(name))) << kwin::Narrow(shown);
  EXPECT_TRUE(drawn == expected);
}

// A 32-bit bitmap whose every pixel is half transparent.
void WriteAlphaBitmap(const std::string& path) {
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + 4 * 4 * 4;
  info.biSize = sizeof info;
  info.biWidth = 4;
  info.biHeight = 4;
  info.biPlanes = 1;
  info.biBitCount = 32;
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  for (int i = 0; i < 16; ++i) bytes += std::string("\x33\x22\x11\x80", 4);
  WriteBytes(path, bytes);
}

// What the picture control hands back for each picture set, as the window
// gets it.
LRESULT CALLBACK RecordHanded(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR handed) {
  LRESULT result = DefSubclassProc(control, message, wParam, lParam);
  if (message == STM_SETIMAGE)
    reinterpret_cast<std::vector<HGDIOBJ>*>(handed)->push_back(reinterpret_cast<HGDIOBJ>(result));
  return result;
}

// The control shows a picture with alpha through a copy of its own, which
// it hands back when the next picture comes and leaves to its caller: each
// copy goes then, and the last one with the window.
TEST_P(ScreenshotEdges, TheCopiesThePictureControlMakesGoWithTheirPictures) {
  std::vector<HGDIOBJ> handed;
  ASSERT_TRUE(SetWindowSubclass(form->Image1.Handle, RecordHanded, 1,
                                reinterpret_cast<DWORD_PTR>(&handed)));
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
    WriteAlphaBitmap(root + name);
    form->ShowScreenshot(root + name);
  }
  auto shown =
      reinterpret_cast<HGDIOBJ>(SendMessageW(form->Image1.Handle, STM_GETIMAGE, IMAGE_BITMAP, 0));
  RemoveWindowSubclass(form->Image1.Handle, RecordHanded, 1);
  ASSERT_EQ(handed.size(), 3u);
  for (size_t i = 1; i < handed.size(); ++i) EXPECT_EQ(GetObjectType(handed[i]), 0u) << i;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(GetObjectType(shown), static_cast<DWORD>(OBJ_BITMAP));
  form.reset();
  EXPECT_EQ(GetObjectType(shown), 0u);
}

TEST_P(ScreenshotEdges, PicturesAreShownCentredAndUnscaled) {
  RECT client;
  GetClientRect(form->Image1.Handle, &client);
  const int w = client.right, h = client.bottom;
  ASSERT_GT(w, 0);
  const COLORREF green = RGB(0, 200, 0), red = RGB(200, 0, 0), blue = RGB(0, 0, 200);

  // Larger than the image: its middle part fills the image, cut at the edges.
  std::string big = root + "big.bmp";
  WriteBitmap(big, w + 200, h + 120, [&](int x, int y) {
    return x >= 100 && x < 100 + w && y >= 60 && y < 60 + h ? green : red;
  });
  form->ShowScreenshot(big);
  RECT after;
  GetClientRect(form->Image1.Handle, &after);
  EXPECT_EQ(after.right, w);
  EXPECT_EQ(after.bottom, h);
  for (COLORREF c : Painted({{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}}))
    EXPECT_EQ(c, green);

  // Smaller: in the middle, the image's background around it.
  std::string small = root + "small.bmp";
  WriteBitmap(small, 40, 20, [&](int, int) { return blue; });
  form->ShowScreenshot(small);
  std::vector<COLORREF> painted = Painted({{w / 2, h / 2}, {w / 2 - 19, h / 2 - 9}, {2, 2}});
  EXPECT_EQ(painted[0], blue);
  EXPECT_EQ(painted[1], blue);
  EXPECT_NE(painted[2], blue);
}

class SimulatedScreenshot : public ScreenshotTab {
 protected:
  void SetUp() override {
    ScreenshotTab::SetUp();
    ASSERT_TRUE(CopyFileW(kwin::Widen(TestProgramFolder() + "zemblor.exe").c_str(),
                          kwin::Widen(app + "zemblor.exe").c_str(), FALSE));
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", kwin::Widen(root + "handheld").c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"ZEMBLOR_SIM_STATE", nullptr);
    ScreenshotTab::TearDown();
  }
};

INSTANTIATE_TEST_SUITE_P(AppFolders, SimulatedScreenshot,
                         ::testing::Values("korvane", "Program Files & Co"));

TEST_P(SimulatedScreenshot, TheHandheldsPictureIsShownWithItsSize) {
  std::string folder = root + "my shots";
  form->Edit8.SetText(folder);
  form->Dispatch(&TForm1::Button1Click);
  ASSERT_TRUE(asked.empty()) << asked[0].text;
  std::string name = ShownName();
  std::string picture = folder + "\\" + name;
  ASSERT_TRUE(FileExists(picture));
  EXPECT_EQ(form->Label7.Text(), "位置：" + picture);
  std::string bytes = ReadBytes(picture);
  ASSERT_GE(bytes.size(), sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER info;
  memcpy(&info, bytes.data() + sizeof(BITMAPFILEHEADER), sizeof info);
  EXPECT_EQ(form->Label6.Text(), "尺寸：" + std::to_string(info.biWidth) + "*" +
                                     std::to_string(std::abs(info.biHeight)));
  EXPECT_NE(SendMessageW(form->Image1.Handle, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  EXPECT_FALSE(form->RichEdit1.Lines().empty());
}

}  // namespace
}  // namespace korvane::testing
