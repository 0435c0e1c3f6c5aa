// Every handle of korvane and brox has an owner that gives it back on every
// path: no source file of app/, core/, win/ or launcher/ names one of the
// system's release functions, except the owners' own files. A handle given
// back by hand leaks as soon as anything between its making and its release
// throws or returns early.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "source_tree.h"

namespace {

const char* const kOwners[] = {"win/kwin/handle.h", "win/kwin/gdi.h"};

// Files on their way to owners of their own, elsewhere; each leaves the
// list once it has them, which the scan then demands.
const std::vector<std::string> kPending = {};

const char* const kReleases[] = {"CloseHandle",   "FindClose",    "ReleaseDC", "DeleteObject",
                                 "DeleteDC",      "RegCloseKey",  "LocalFree", "GlobalFree",
                                 "SysFreeString", "CoTaskMemFree"};

bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "line: name" for each release function the code names, in order.
std::vector<std::string> Releases(const std::string& source) {
  std::string code = source_tree::CodeOnly(source);
  std::vector<std::pair<std::size_t, std::string>> found;
  for (std::string_view name : kReleases) {
    for (std::size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
      std::size_t end = at + name.size();
      if ((at > 0 && IsNamePart(code[at - 1])) || (end < code.size() && IsNamePart(code[end])))
        continue;
      found.emplace_back(at,
                         std::to_string(source_tree::LineAt(code, at)) + ": " + std::string(name));
    }
  }
  std::ranges::sort(found);
  std::vector<std::string> lines;
  for (auto& [at, line] : found) lines.push_back(std::move(line));
  return lines;
}

template <std::size_t N>
bool Listed(const char* const (&list)[N], const std::string& file) {
  return std::ranges::find(list, file) != std::end(list);
}

TEST(SourceOwners, NoHandleIsGivenBackOutsideItsOwner) {
  std::vector<std::string> files = source_tree::SourceFiles();
  ASSERT_GT(files.size(), 50u);
  source_tree::Scan scan = source_tree::ScanFiles(files, kPending, [](const std::string& file) {
    return Listed(kOwners, file) ? std::vector<std::string>{} : Releases(source_tree::Read(file));
  });
  EXPECT_EQ(scan.found, "") << "give these handles an owner (win/kwin/handle.h, win/kwin/gdi.h)";
  EXPECT_EQ(scan.stale, "") << "these files have owners now: take them off kPending";
}

TEST(SourceOwners, TheScanFindsCallsAndAddressesButNotWords) {
  struct Case {
    const char* source;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"HANDLE h = Open();\nUse(h);\nCloseHandle(h);", {"3: CloseHandle"}},
      {"if (dc) ReleaseDC(window, dc); DeleteObject(font);", {"1: ReleaseDC", "1: DeleteObject"}},
      {"std::unique_ptr<void, Freed<LocalFree>> text;", {"1: LocalFree"}},
      {"// CloseHandle(h) in a comment\n/* FindClose */ Say(\"SysFreeString\");", {}},
      {"MyCloseHandle(h); handle.CloseHandles(); GlobalFreeList();", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Releases(c.source), c.found);
  }
}

}  // namespace
