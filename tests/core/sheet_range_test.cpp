/*
 * Checks three helpers. ParseSheetRange turns an A1-style address into corner columns and rows, or
 * refuses it. CallTableFile derives the .xml path beside a cod file. WrittenByRun decides from two
 * optional FileStamps, taken before and after a run, whether the run wrote the file.
 */
#include "korvane/sheet_range.h"

#include <gtest/gtest.h>

#include "korvane/cod_inspection.h"

namespace korvane {
namespace {

TEST(ParseSheetRange, ReadsCornersOfTheUsedRange) {
  struct Case {
    const char* address;
    SheetRange range;
  };
  // Corners read as {firstCol, firstRow, lastCol, lastRow}, matching the checks below. Column
  // letters count in base 26 from A = 1, so AA = 26 + 1 = 27, AZ = 52 and BA = 53. Dollar signs
  // and case are ignored, and a single cell gives the same corner twice. Reversed corners come
  // back ordered: $F$20:$A$1 gives 1,1,6,20. XFD = 16384 and row 1048576 are the largest accepted.
  const Case cases[] = {
      {"$A$1:$F$20", {1, 1, 6, 20}},
      {"$B$3:$AA$12", {2, 3, 27, 12}},
      {"$C$4", {3, 4, 3, 4}},
      {"A1:C10", {1, 1, 3, 10}},
      {"$AZ$7:$BA$7", {52, 7, 53, 7}},
      {"$F$20:$A$1", {1, 1, 6, 20}},
      {"$XFD$1048576", {16384, 1048576, 16384, 1048576}},
      {"b2:c3", {2, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    std::optional<SheetRange> range = ParseSheetRange(c.address);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->firstCol, c.range.firstCol);
    EXPECT_EQ(range->firstRow, c.range.firstRow);
    EXPECT_EQ(range->lastCol, c.range.lastCol);
    EXPECT_EQ(range->lastRow, c.range.lastRow);
  }
  // Cols and Rows count both ends: F - A + 1 = 6 columns.
  EXPECT_EQ(ParseSheetRange("$A$1:$F$20")->Cols(), 6);
  EXPECT_EQ(ParseSheetRange("$A$1:$F$20")->Rows(), 20);
}

TEST(ParseSheetRange, RefusesWhatIsNoAddress) {
  // These are refused: row 0, a missing row or column, a trailing colon, three corners, a trailing
  // blank, a doubled dollar, a column past XFD, a row past 1048576 (including one far past int
  // range), a sheet prefix and a minus sign.
  for (const char* address :
       {"", ":", "$A$0", "A", "1", "$A$1:", "A1:B", "A1B2", "$A$1:$F$20:$G$2", "A1 ", "$$A1",
        "XFE1", "A1048577", "A99999999999", "Sheet1!A1", "A-1"}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(ParseSheetRange(address));
  }
}

TEST(CallTableFile, LiesBesideTheCodFileWithItsBaseName) {
  struct Case {
    const char* cod;
    const char* table;
  };
  // Only the part after the last dot is replaced, so app.1.cod gives app.1.xml, and a name with no
  // dot gets .xml appended. Folders, a drive-relative "C:" and a bare name are kept as they are.
  const Case cases[] = {
      {R"(c:\x\app.1.cod)", R"(c:\x\app.1.xml)"},
      {R"(c:\x\app)", R"(c:\x\app.xml)"},
      {R"(D:\my dev\游戏.cod)", R"(D:\my dev\游戏.xml)"},
      {R"(C:game.cod)", R"(C:game.xml)"},
      {"game.cod", "game.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cod);
    EXPECT_EQ(CallTableFile(c.cod), c.table);
  }
}

TEST(CallTableFile, CountsAsTheRunsOnlyWhenTheRunWroteIt) {
  const FileStamp planted{7, 42, 1000, 5000};
  FileStamp rewritten = planted;
  rewritten.lastWrite = 5001;
  FileStamp longer = planted;
  longer.size = 1001;
  FileStamp replaced = planted;  // another file under the name, same size and time
  replaced.index = 43;
  FileStamp otherVolume = planted;
  otherVolume.volume = 8;
  struct Case {
    const char* what;
    std::optional<FileStamp> before, after;
    bool written;
  };
  // The file counts as written only if it exists after the run: either it was absent before, or
  // any one of the stamp's four values changed. A file removed by the run, or one never there,
  // counts as not written.
  const Case cases[] = {
      {"never there", std::nullopt, std::nullopt, false},
      {"made by the run", std::nullopt, planted, true},
      {"left as it lay", planted, planted, false},
      {"removed by the run", planted, std::nullopt, false},
      {"rewritten in place", planted, rewritten, true},
      {"grown", planted, longer, true},
      {"replaced", planted, replaced, true},
      {"on another volume", planted, otherVolume, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WrittenByRun(c.before, c.after), c.written);
  }
}

}  // namespace
}  // namespace korvane
