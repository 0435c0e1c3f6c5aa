// Nothing korvane or brox throws may unwind into the system's code: every
// window procedure, hook and callback they hand to the system runs its body
// behind a barrier (win/kwin/barrier.h), which the scan of app/, core/, win/
// and launcher/ checks.
//
// - A function defined with a calling convention of the system (CALLBACK,
//   WINAPI, APIENTRY, __stdcall), the program entries aside, answers with
//   `return kwin::Barrier(message, ...)` as its first statement when it is a
//   window procedure (it returns LRESULT), else with `return
//   kwin::CallbackBarrier(...)`.
// - What is handed to a system function that takes a callback (kTakers), or
//   to a field that holds one (kFields), is no lambda, and no function of
//   its file that the first rule does not cover.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "source_tree.h"

namespace {

// Files on their way to barriers of their own, elsewhere; each leaves the
// list once it has them, which the scan then demands.
const std::vector<std::string> kPending = {};

const char* const kEntries[] = {"wWinMain", "WinMain", "wmain", "DllMain"};

const std::regex kDefinition(
    R"(\b(\w+)\s+(CALLBACK|WINAPI|APIENTRY|__stdcall)\s+((?:\w+::)*(\w+))\s*\()");
const std::regex kTakers(
    R"(\b(EnumWindows|EnumChildWindows|EnumThreadWindows|EnumDesktopWindows|EnumPropsExW|)"
    R"(EnumFontFamiliesExW|SetWindowSubclass|SetWindowsHookExW|SetWinEventHook|SetTimer|)"
    R"(CreateThread|_beginthreadex|CreateTimerQueueTimer|QueueUserWorkItem|)"
    R"(RegisterWaitForSingleObject|TrySubmitThreadpoolCallback|CreateThreadpoolWork|)"
    R"(CreateThreadpoolTimer|CreateThreadpoolWait|SetConsoleCtrlHandler|DialogBoxParamW|)"
    R"(CreateDialogParamW|std::thread|std::jthread)\b(\s+\w+)?\s*[({])");
const std::regex kFields(R"([.>](lpfnWndProc|lpfnHook|lpfn|pfnCallback)\s*=)");
const std::regex kAnswer(R"(^\s*return\s+(kwin::)?(Barrier|CallbackBarrier)\s*(<[^>]*>)?\s*\()");
const std::regex kName(R"(^&?\s*(?:\w+::)*(\w+)$)");

// Whether the code names one of the words at all: the scans' expressions
// are slow, and most files need none of them.
bool Mentions(std::string_view code, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(
      words, [&](std::string_view word) { return code.find(word) != std::string_view::npos; });
}

bool MentionsDefinition(std::string_view code) {
  return Mentions(code, {"CALLBACK", "WINAPI", "APIENTRY", "__stdcall"});
}

// The offset just past the bracket that closes the one at `open`.
std::size_t Closing(std::string_view code, std::size_t open) {
  int depth = 0;
  for (std::size_t at = open; at < code.size(); ++at) {
    char c = code[at];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if ((c == ')' || c == ']' || c == '}') && --depth == 0) return at + 1;
  }
  return code.size();
}

std::size_t SkipBlanks(std::string_view code, std::size_t at) {
  while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at]))) ++at;
  return at;
}

std::string Trimmed(std::string_view text) {
  std::size_t from = SkipBlanks(text, 0);
  std::size_t to = text.size();
  while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
  return std::string(text.substr(from, to - from));
}

// The offset of the body's "{" after a parameter list that ends at `at`,
// or npos for a declaration.
std::size_t BodyAfter(std::string_view code, std::size_t at) {
  for (;;) {
    at = SkipBlanks(code, at);
    bool qualifier = false;
    for (std::string_view word : {"const", "noexcept", "override", "final"}) {
      if (code.substr(at).starts_with(word)) {
        at += word.size();
        qualifier = true;
      }
    }
    if (!qualifier) break;
  }
  return at < code.size() && code[at] == '{' ? at : std::string_view::npos;
}

// The arguments of a call whose list opens at `open`, split at its commas.
std::vector<std::string> Arguments(std::string_view code, std::size_t open) {
  std::vector<std::string> arguments;
  std::size_t end = Closing(code, open) - 1;
  int depth = 0;
  std::size_t start = open + 1;
  for (std::size_t at = start; at < end; ++at) {
    char c = code[at];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (c == ',' && depth == 0) {
      arguments.emplace_back(code.substr(start, at - start));
      start = at + 1;
    }
  }
  arguments.emplace_back(code.substr(start, end - start));
  for (std::string& argument : arguments) argument = Trimmed(argument);
  return arguments;
}

// The functions the code defines, by their names.
std::set<std::string> Functions(std::string_view code) {
  static const std::regex function(R"(\b(\w+)\s*\()");
  static const std::set<std::string> notFunctions = {
      "if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "requires"};
  std::set<std::string> functions;
  std::string text(code);
  for (std::sregex_iterator it(text.begin(), text.end(), function), end; it != end; ++it) {
    std::size_t open = static_cast<std::size_t>(it->position() + it->length()) - 1;
    if (notFunctions.contains((*it)[1].str())) continue;
    if (BodyAfter(code, Closing(code, open)) != std::string_view::npos)
      functions.insert((*it)[1].str());
  }
  return functions;
}

// The callbacks the code defines behind their barrier, by their names.
void CollectGuarded(std::string_view code, std::set<std::string>& guarded) {
  if (!MentionsDefinition(code)) return;
  std::string text(code);
  for (std::sregex_iterator it(text.begin(), text.end(), kDefinition), end; it != end; ++it) {
    std::size_t parameters = static_cast<std::size_t>(it->position() + it->length()) - 1;
    std::size_t body = BodyAfter(code, Closing(code, parameters));
    if (body == std::string_view::npos) continue;
    std::string first(code.substr(body + 1));
    std::smatch answer;
    if (!std::regex_search(first, answer, kAnswer, std::regex_constants::match_continuous))
      continue;
    // A window procedure's barrier is told the message first.
    std::size_t open = static_cast<std::size_t>(answer.length()) - 1;
    if ((*it)[1] != "LRESULT" || (answer[2] == "Barrier" && Arguments(first, open).size() == 3))
      guarded.insert((*it)[4].str());
  }
}

// "line: what is wrong" for each callback of the code without a barrier,
// given the callbacks of all sources that have theirs. A function the code
// hands over is looked for in the code itself.
std::vector<std::string> Unguarded(std::string_view code, const std::set<std::string>& guarded) {
  std::optional<std::set<std::string>> functions;  // looked for once needed
  std::vector<std::string> found;
  std::string text(code);
  auto at = [&](std::ptrdiff_t offset) {
    return std::to_string(source_tree::LineAt(code, static_cast<std::size_t>(offset))) + ": ";
  };
  std::sregex_iterator end;
  std::sregex_iterator definitions =
      MentionsDefinition(code) ? std::sregex_iterator(text.begin(), text.end(), kDefinition) : end;
  for (auto it = definitions; it != end; ++it) {
    std::string name = (*it)[4].str();
    std::size_t open = static_cast<std::size_t>(it->position() + it->length()) - 1;
    if (std::ranges::find(kEntries, name) != std::end(kEntries) ||
        BodyAfter(code, Closing(code, open)) == std::string_view::npos)
      continue;
    if (!guarded.contains(name))
      found.push_back(at(it->position()) + name + " answers without its barrier");
  }
  auto check = [&](std::ptrdiff_t offset, const std::string& taker, const std::string& handed) {
    std::smatch name;
    if (handed.starts_with("["))
      found.push_back(at(offset) + "a lambda handed to " + taker);
    else if (std::regex_match(handed, name, kName) && !guarded.contains(name[1]) &&
             (functions ? *functions : functions.emplace(Functions(code))).contains(name[1]))
      found.push_back(at(offset) + name[1].str() + " handed to " + taker + " without a barrier");
  };
  std::sregex_iterator takers =
      Mentions(code, {"Enum", "SetWindow", "SetWinEventHook", "SetTimer", "Thread", "thread",
                      "Timer", "WorkItem", "RegisterWait", "SetConsoleCtrlHandler", "DialogParam"})
          ? std::sregex_iterator(text.begin(), text.end(), kTakers)
          : end;
  for (auto it = takers; it != end; ++it) {
    std::size_t open = static_cast<std::size_t>(it->position() + it->length()) - 1;
    for (const std::string& argument : Arguments(code, open))
      check(it->position(), (*it)[1].str(), argument);
  }
  std::sregex_iterator fields = Mentions(code, {"lpfn", "pfnCallback"})
                                    ? std::sregex_iterator(text.begin(), text.end(), kFields)
                                    : end;
  for (auto it = fields; it != end; ++it) {
    std::size_t from = static_cast<std::size_t>(it->position() + it->length());
    std::size_t to = from;
    while (to < code.size() && code[to] != ';')
      to = code[to] == '[' || code[to] == '(' || code[to] == '{' ? Closing(code, to) : to + 1;
    check(it->position(), (*it)[1].str(), Trimmed(code.substr(from, to - from)));
  }
  return found;
}

TEST(SourceBarriers, EveryCallbackHandedToTheSystemRunsBehindABarrier) {
  std::vector<std::string> files = source_tree::SourceFiles();
  ASSERT_GT(files.size(), 50u);
  std::map<std::string, std::string> codes;
  std::set<std::string> guarded;
  for (const std::string& file : files) {
    codes[file] = source_tree::CodeOnly(source_tree::Read(file));
    CollectGuarded(codes[file], guarded);
  }
  source_tree::Scan scan = source_tree::ScanFiles(
      files, kPending, [&](const std::string& file) { return Unguarded(codes[file], guarded); });
  EXPECT_EQ(scan.found, "") << "put these behind kwin::Barrier or kwin::CallbackBarrier";
  EXPECT_EQ(scan.stale, "") << "these files have their barriers now: take them off kPending";
}

TEST(SourceBarriers, TheRuleTellsGuardedCallbacksFromUnguardedOnes) {
  struct Case {
    const char* source;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM p, LPARAM l) {\n"
       "  return kwin::Barrier(m, [&] { return Body(w, m, p, l); }, [&] { return 0; });\n}\n"
       "void Make() { info.lpfnWndProc = Proc; }",
       {}},
      {"BOOL CALLBACK Find(HWND w, LPARAM c) {\n  Look(w);\n  return TRUE;\n}\n"
       "void F() { EnumWindows(Find, 0); }",
       {"1: Find answers without its barrier", "5: Find handed to EnumWindows without a barrier"}},
      {"LRESULT CALLBACK Sub(HWND w, UINT m, WPARAM p, LPARAM l, UINT_PTR, DWORD_PTR) {\n"
       "  return CallbackBarrier([&] { return Body(); }, LRESULT{0});\n}",
       {"1: Sub answers without its barrier"}},
      {"LRESULT CALLBACK Pane(HWND w, UINT m, WPARAM p, LPARAM l) {\n"
       "  return kwin::Barrier([&] { return Body(); }, [&] { return Default(); });\n}",
       {"1: Pane answers without its barrier"}},
      {"DWORD WINAPI Entry(void* p) noexcept { return kwin::CallbackBarrier([&] { return Run(p); "
       "}, "
       "DWORD{1}); }\nvoid Start() { CreateThread(nullptr, 0, Entry, this, 0, nullptr); }",
       {}},
      {"void Run(void*) {}\nvoid Start() { CreateThread(nullptr, 0, &Run, this, 0, nullptr); }",
       {"2: Run handed to CreateThread without a barrier"}},
      {"void F() {\n  EnumChildWindows(w, [](HWND c, LPARAM l) { return TRUE; }, 0);\n"
       "  std::thread worker([] { Work(); });\n  page.lpfnWndProc = [](HWND, UINT, WPARAM, LPARAM) "
       "{ return 0; };\n}",
       {"2: a lambda handed to EnumChildWindows", "3: a lambda handed to std::thread",
        "4: a lambda handed to lpfnWndProc"}},
      {"LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);\nusing Fn = UINT(WINAPI*)(HWND);\n"
       "int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return Loop(); }\n"
       "void F() { SetTimer(window, kTimer, 1000, nullptr); }",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string code = source_tree::CodeOnly(c.source);
    std::set<std::string> guarded;
    CollectGuarded(code, guarded);
    EXPECT_EQ(Unguarded(code, guarded), c.found);
  }
}

}  // namespace
