// The captured run as the status pane shows it, the limits of command
// lines, a loader tool that is missing or cannot start on every route to it,
// and the activity each handler's run goes by.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "Files.h"
#include "FormAccess.h"
#include "korvane/catalogue.h"
#include "kwin/grid.h"
#include "kwin/handle.h"
#include "kwin/text.h"
#include "system_text.h"
#include "unstartable.h"

namespace korvane::testing {
namespace {

class Runner : public AppFixture {};
INSTANTIATE_TEST_SUITE_P(AppFolder, Runner, ::testing::Values("korvane"));

TEST_P(Runner, CapturedOutputIsSplitIntoPaneLines) {
  struct Case {
    const char* label;
    std::string output;
    std::vector<std::string> lines;
  };
  const std::string chunk(TForm1::StatusBufferSize, 'x');
  const Case cases[] = {
      {"CR LF ends", "a\r\nb\r\n", {"a", "b"}},
      {"LF only", "a\nb\n", {"a", "b"}},
      {"last line without LF", "a\r\nlast", {"a", "last"}},
      {"no LF at all", "alone", {"alone"}},
      {"nothing", "", {}},
      {"exactly one read", chunk, {chunk}},
      // In the console's code page, as the tool writes: 中 is D6 D0 in code
      // page 936, whose two bytes fall into two reads.
      {"character across reads",
       chunk.substr(1) + kwin::ToCodePage(systemtext::Local("中"), CP_OEMCP) + "\r\n",
       {chunk.substr(1) + systemtext::Local("中")}},
      {"empty lines kept", "\r\na\n\nb\r\n", {"", "a", "", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetOutput(c.output);
    // Collected first, then shown; and shown as it comes.
    form->Dispatch(&TForm1::Button12Click);
    EXPECT_EQ(form->RichEdit1.Lines(), c.lines);
    form->RichEdit1.Clear();
    form->ProgramRunner().RunCaptured(form->Zemblor(Route::Direct) + " -u deviceinfo");
    EXPECT_EQ(form->RichEdit1.Lines(), c.lines);
  }
}

// Whichever way a handler runs the loader, a tool that is missing or that
// the system cannot start is said so, in the same words on every route,
// before anything is written or started: a missing one named, one that is
// there with the system's reason, its path filled in where the reason names
// the program. Nothing else reaches the pane: above that line, it holds
// what it held for a missing tool (the script, on the script routes).
TEST_P(Runner, EveryRouteToALoaderThatCannotRunSaysWhyAndWritesNothing) {
  struct Route {
    const char* label;
    std::function<void()> click;
    std::vector<std::string> written;  // what the run would write in the folder
  };
  auto handler = [this](void (TForm1::*handler)()) {
    return [this, handler] { form->Dispatch(handler); };
  };
  const Route routes[] = {
      {"captured", handler(&TForm1::Button12Click), {}},
      {"captured, a module's details",
       [this] { form->Dispatch([&] { form->advstringgrid1ClickCell(1, 1); }); },
       {}},
      {"collected", handler(&TForm1::Button5Click), {"devicelog.new", "devicelog.txt"}},
      {"redirected", handler(&TForm1::Button7Click), {"dir.txt"}},
      {"redirected, screenshot", handler(&TForm1::Button1Click), {"bmp.txt"}},
      {"script", handler(&TForm1::Button10Click), {"tempb.bat", "tempb.rtf"}},
      {"script after a question", handler(&TForm1::Button9Click), {"temps.bat", "temps.rtf"}},
      {"script, wipe", handler(&TForm1::Button3Click), {"tempaw.bat", "tempaw.rtf"}},
      {"script, install", handler(&TForm1::Button11Click), {"tempa.bat", "tempa.rtf"}},
  };
  const std::string tool = app + "zemblor.exe";
  const std::string program = ReadBytes(tool);
  struct State {
    std::string label;
    std::function<kwin::Handle()> make;  // holds the tool, when it is held
    Language language = Language::Chinese;
  };
  auto missing = [&] {
    DeleteFileQuietly(tool);
    return kwin::Handle();
  };
  std::vector<State> states = {{"missing", missing},
                               {"missing, in English", missing, Language::English}};
  struct ChineseAfter {
    ~ChineseAfter() { SetLanguage(Language::Chinese); }
  } chineseAfter;
  for (const unstartable::Kind& kind : unstartable::kKinds)
    states.push_back({kind.label, [&, kind] { return unstartable::Make(kind, tool, program); }});
  form->Edit7.SetText(app + "cods");
  form->Edit8.SetText(app + "shots");
  TForm1Access::SetInstallFolder(*form, app);
  std::map<std::string, std::vector<std::string>> aboveForMissing;
  for (const State& state : states) {
    SCOPED_TRACE(state.label);
    kwin::Handle holder = state.make();
    SetLanguage(state.language);
    const std::string expected = Exists(tool)
                                     ? "命令无法启动：" + unstartable::StartFailureReason(tool)
                                     : MissingLoaderLine(state.language);
    for (const Route& route : routes) {
      SCOPED_TRACE(route.label);
      form->advstringgrid1.SetRowCount(2);
      form->advstringgrid1.SetCell(1, 1, "m1");
      form->advstringgrid1.AddCheckBox(0, 1, true);
      asked.clear();
      form->RichEdit1.Clear();
      route.click();
      for (const AskedBox& box : asked)
        EXPECT_NE(box.flags & MB_ICONMASK, MB_ICONERROR) << box.text;
      std::vector<std::string> lines = form->RichEdit1.Lines();
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), expected);
      lines.pop_back();
      if (!aboveForMissing.contains(route.label)) aboveForMissing[route.label] = lines;
      EXPECT_EQ(lines, aboveForMissing[route.label]);
      for (const std::string& file : route.written) EXPECT_FALSE(Exists(app + file)) << file;
      EXPECT_TRUE(Runs().empty());
    }
  }
}

TEST_P(Runner, LongCommandLinesRunUpToThePlatformLimit) {
  std::string name(2000, 'm');
  form->ProgramRunner().RunCaptured(form->Zemblor(Route::Direct) + " -u info -d " + name + ".cod");
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].commandLine, form->Zemblor(Route::Direct) + " -u info -d " + name + ".cod");

  std::string tooLong(40000, 'm');
  try {
    form->ProgramRunner().RunCaptured(form->Zemblor(Route::Direct) + " -u info -d " + tooLong +
                                      ".cod");
    FAIL() << "a command line beyond the limit ran";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("32766"), std::string::npos) << error.what();
  }
  EXPECT_EQ(Runs().size(), 1u);
}

// The titles the main window was given, as the window sees them come.
LRESULT CALLBACK RecordTitles(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR titles) {
  if (message == WM_SETTEXT && lParam)
    reinterpret_cast<std::vector<std::string>*>(titles)->push_back(
        kwin::Narrow(reinterpret_cast<const wchar_t*>(lParam)));
  return DefSubclassProc(window, message, wParam, lParam);
}

// Every handler the layout table names is run, from its control, where it
// starts a run if it ever does. A handler that starts a run must name it in
// the table, as what the window's title shows, and one that names a run must
// start one: else a close during the run would go by another's activity. A
// handler the table gives a command of the loader gives the tool that
// command's words.
TEST_P(Runner, EveryHandlerThatStartsARunNamesItInTheLayoutTable) {
  // Every file dialog and folder browser chooses, every question is
  // answered OK, every field holds what a run needs.
  WriteBytes(app + "module.cod", "COD");
  WriteBytes(app + "game.jar", "JAR");
  for (TOpenDialog* dialog : {&form->OpenDialog1, &form->OpenDialog3})
    dialog->Show = [this](HWND, const std::string&) { return app + "module.cod"; };
  form->OpenDialog2.Show = [this](HWND, const std::string&) { return app + "game.jar"; };
  form->FolderBrowser = [this](const std::string&, const std::string&) { return app; };
  form->Edit7.SetText(app + "cods");
  form->Edit8.SetText(app + "shots");
  form->Edit6.SetText("game");
  auto arrange = [&] {
    TForm1Access::SetInstallFolder(*form, app);
    TForm1Access::SetJarFileName(*form, app + "game.jar");
    TForm1Access::SetCodFileName(*form, app + "module.cod");
    form->advstringgrid1.ClearAll();
    form->advstringgrid1.SetRowCount(2);
    form->advstringgrid1.SetCell(1, 1, "module");
    form->advstringgrid1.AddCheckBox(0, 1, true);
    form->advstringgrid1.SetFixedCols(0);
  };
  std::vector<std::string> titles;
  ASSERT_TRUE(
      SetWindowSubclass(form->Handle, RecordTitles, 1, reinterpret_cast<DWORD_PTR>(&titles)));
  const std::string running = "正在运行：";
  for (const TForm1::ControlEntry& entry : form->ControlMap()) {
    if (entry.handler.empty()) continue;
    SCOPED_TRACE(entry.handler);
    arrange();
    titles.clear();
    DeleteFileQuietly(app + "zemblor.record");
    HWND window = entry.window;
    if (window == form->advstringgrid1.Handle) {
      kwin::GridCell cell{1, 1};
      RECT r{};
      ASSERT_TRUE(SendMessageW(window, kwin::GRM_GETCELLRECT, reinterpret_cast<WPARAM>(&cell),
                               reinterpret_cast<LPARAM>(&r)));
      LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
      SendMessageW(window, WM_LBUTTONUP, 0, at);
    } else {
      SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), BN_CLICKED),
                   reinterpret_cast<LPARAM>(window));
    }
    std::vector<std::string> named;
    for (const std::string& title : titles) {
      size_t at = title.find(running);
      if (at == std::string::npos) continue;
      at += running.size();
      named.push_back(title.substr(at, title.find("，已 ", at) - at));
    }
    if (entry.run.None()) {
      EXPECT_TRUE(named.empty()) << "runs " << named[0] << " and names no run in the table";
    } else {
      ASSERT_FALSE(named.empty()) << "names a run in the table and starts none";
      for (const std::string& what : named) EXPECT_EQ(what, Say(*entry.run.what));
    }
    if (entry.command) {
      // The command's words, and those of a variant of it (a wipe of the
      // applications only), follow the tool.
      std::vector<std::string> words =
          Args("tool " + std::string(CommandRow(*entry.command).words));
      words.erase(words.begin());
      auto gives = [&](const Run& run) {
        std::vector<std::string> args = Args(run.commandLine);
        return args.size() > words.size() &&
               std::equal(words.begin(), words.end(), args.begin() + 1);
      };
      std::vector<Run> runs = Runs();
      EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), gives))
          << "gives the tool no " << CommandRow(*entry.command).words;
    }
  }
  RemoveWindowSubclass(form->Handle, RecordTitles, 1);
}

}  // namespace
}  // namespace korvane::testing
