// The two column procedures: results on disk and the step-by-step error reports.
#include "spreadsheet/excel1.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/error_report.h"
#include "core/scripted_dialogs.h"
#include "xlsx_probe.h"

namespace spreadsheet {
namespace {

using testing::CopyFile;
using testing::Fixture;
using testing::Probe;
using testing::ReadFile;
using testing::RowValues;
using testing::TempDir;
using testing::WriteFile;
using Row = std::vector<std::string>;

constexpr const char* kNth = "Excel1.DeleteNthColumnExcel";
constexpr const char* kXY = "Excel1.DeleteStartXYExcel";
constexpr const char* kNoObject = "Object variable or With block variable not set";

// Step numbers of the reports shown, in order.
std::vector<int> Steps(const core::ScriptedDialogs& dialogs) {
  std::vector<int> steps;
  for (const auto& report : dialogs.Reports()) {
    auto at = report.find(" at line ");
    steps.push_back(std::stoi(report.substr(at + 9)));
  }
  return steps;
}

struct Workspace {
  TempDir dir;
  std::string in = dir.File("in/book.xlsx");
  std::string out_folder = dir.File("out");
  core::ScriptedDialogs dialogs;
  core::FixedOutputChoice output{true, false, dir.File("out")};
  core::EngineContext ctx{output, dialogs};

  explicit Workspace(const std::string& fixture) {
    ::mkdir(dir.File("in").c_str(), 0755);
    ::mkdir(out_folder.c_str(), 0755);
    if (!fixture.empty()) CopyFile(Fixture(fixture), in);
  }
  std::string Out() const { return out_folder + "/book.xlsx"; }
};

TEST(Excel1, NthColumnSavedIntoTheFolderLeavesTheInputAlone) {
  Workspace s("basic.xlsx");
  std::string before = ReadFile(s.in);
  DeleteNthColumnExcel(s.in, 2, s.ctx);
  EXPECT_TRUE(s.dialogs.events().empty());
  EXPECT_EQ(RowValues(Probe(s.Out()).sheets[0], 1), (Row{"A1", "C1", "D1", "E1", "F1"}));
  EXPECT_EQ(ReadFile(s.in), before);
}

TEST(Excel1, InPlaceChangesTheInputAndAnExistingTargetIsReplaced) {
  Workspace s("basic.xlsx");
  s.output.Set(false, true, "");
  DeleteNthColumnExcel(s.in, 1, s.ctx);
  EXPECT_EQ(RowValues(Probe(s.in).sheets[0], 1), (Row{"B1", "C1", "D1", "E1", "F1"}));

  WriteFile(s.Out(), "an older result");
  s.output.Set(true, false, s.out_folder + "/");
  DeleteNthColumnExcel(s.in, 1, s.ctx);
  EXPECT_TRUE(s.dialogs.events().empty());
  EXPECT_EQ(RowValues(Probe(s.Out()).sheets[0], 1), (Row{"C1", "D1", "E1", "F1"}));
}

TEST(Excel1, NeitherOptionWritesNothing) {
  Workspace s("basic.xlsx");
  s.output.Set(false, false, "");
  std::string before = ReadFile(s.in);
  DeleteNthColumnExcel(s.in, 1, s.ctx);
  EXPECT_TRUE(s.dialogs.events().empty());
  EXPECT_EQ(ReadFile(s.in), before);
  struct stat st {};
  EXPECT_NE(::stat(s.Out().c_str(), &st), 0);
}

struct XYCase {
  int x, y;
  Row row1;
};
void PrintTo(const XYCase& c, std::ostream* os) { *os << c.x << ".." << c.y; }

class Excel1Range : public ::testing::TestWithParam<XYCase> {};

TEST_P(Excel1Range, DeletesColumnsXThroughY) {
  Workspace s("basic.xlsx");
  DeleteStartXYExcel(s.in, static_cast<std::int16_t>(GetParam().x), static_cast<std::int16_t>(GetParam().y), s.ctx);
  EXPECT_TRUE(s.dialogs.events().empty());
  EXPECT_EQ(RowValues(Probe(s.Out()).sheets[0], 1), GetParam().row1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Excel1Range,
                         ::testing::Values(XYCase{2, 4, {"A1", "E1", "F1"}},
                                           XYCase{3, 3, {"A1", "B1", "D1", "E1", "F1"}},
                                           // x > y deletes nothing and still saves
                                           XYCase{4, 2, {"A1", "B1", "C1", "D1", "E1", "F1"}},
                                           // past the last column the repeated deletion removes nothing more
                                           XYCase{5, 32767, {"A1", "B1", "C1", "D1"}}));

TEST(Excel1, SecondSheetActiveOnlyItChanges) {
  Workspace s("second_active.xlsx");
  DeleteNthColumnExcel(s.in, 2, s.ctx);
  auto book = Probe(s.Out());
  EXPECT_EQ(RowValues(book.Sheet("First"), 1), (Row{"A1", "B1", "C1", "D1", "E1"}));
  EXPECT_EQ(RowValues(book.Sheet("Second"), 1), (Row{"A1", "C1", "D1", "E1"}));
}

TEST(Excel1, MissingFileReportsEveryStepThatNeedsTheWorkbook) {
  Workspace s("");
  DeleteNthColumnExcel(s.in, 2, s.ctx);
  EXPECT_EQ(Steps(s.dialogs), (std::vector<int>{100, 102, 104, 106, 108, 112, 118, 120}));
  auto reports = s.dialogs.Reports();
  EXPECT_EQ(reports[0], core::ComposeErrorReport("Cannot find '" + s.in + "': the file does not exist", kNth, 100));
  EXPECT_EQ(reports[1], core::ComposeErrorReport(kNoObject, kNth, 102));

  s.dialogs.Clear();
  s.output.Set(false, true, "");
  DeleteStartXYExcel(s.in, 2, 3, s.ctx);
  EXPECT_EQ(Steps(s.dialogs), (std::vector<int>{100, 102, 104, 108, 112, 120, 122, 124}));
  EXPECT_EQ(s.dialogs.Reports().back(), core::ComposeErrorReport(kNoObject, kXY, 124));
}

TEST(Excel1, TextFileNamedXlsxIsReportedAsText) {
  Workspace s("");
  WriteFile(s.in, "name,count\nalpha,1\n");
  DeleteNthColumnExcel(s.in, 2, s.ctx);
  EXPECT_EQ(Steps(s.dialogs), (std::vector<int>{100, 102, 104, 106, 108, 112, 118, 120}));
  EXPECT_EQ(s.dialogs.Reports()[0], core::ComposeErrorReport("'book.xlsx' is a text file, not a workbook", kNth, 100));
  struct stat st {};
  EXPECT_NE(::stat(s.Out().c_str(), &st), 0);
}

TEST(Excel1, BadColumnIsReportedAndTheWorkbookStillSaved) {
  for (int n : {0, -3, 16385}) {
    Workspace s("basic.xlsx");
    DeleteNthColumnExcel(s.in, static_cast<std::int16_t>(n), s.ctx);
    ASSERT_EQ(Steps(s.dialogs), (std::vector<int>{106})) << n;
    EXPECT_EQ(s.dialogs.Reports()[0],
              core::ComposeErrorReport(
                  "Column " + std::to_string(n) + " does not exist: columns are numbered 1 to 16384", kNth, 106));
    EXPECT_EQ(RowValues(Probe(s.Out()).sheets[0], 1), (Row{"A1", "B1", "C1", "D1", "E1", "F1"}));
  }
  Workspace s("basic.xlsx");
  DeleteStartXYExcel(s.in, 0, 5, s.ctx);
  EXPECT_EQ(Steps(s.dialogs), (std::vector<int>{108}));
  EXPECT_EQ(RowValues(Probe(s.Out()).sheets[0], 1), (Row{"A1", "B1", "C1", "D1", "E1", "F1"}));
}

TEST(Excel1, RefusedArrayCutIsTheDeletionStepsReport) {
  Workspace s("array.xlsx");
  DeleteNthColumnExcel(s.in, 4, s.ctx);
  ASSERT_EQ(Steps(s.dialogs), (std::vector<int>{106}));
  EXPECT_NE(s.dialogs.Reports()[0].find("array"), std::string::npos);
  EXPECT_EQ(Probe(s.Out()).sheets[0].cells, Probe(s.in).sheets[0].cells);
}

TEST(Excel1, UnwritableOutputFolderFailsOnlyTheSave) {
  Workspace s("basic.xlsx");
  // A regular file standing where the folder should be cannot take files, even for root.
  WriteFile(s.dir.File("blocker"), "");
  s.output.Set(true, false, s.dir.File("blocker"));
  DeleteNthColumnExcel(s.in, 2, s.ctx);
  ASSERT_EQ(Steps(s.dialogs), (std::vector<int>{112}));
  EXPECT_NE(s.dialogs.Reports()[0].find("blocker"), std::string::npos) << s.dialogs.Reports()[0];
  EXPECT_EQ(ReadFile(s.dir.File("blocker")), "");

  s.dialogs.Clear();
  DeleteStartXYExcel(s.in, 1, 2, s.ctx);
  EXPECT_EQ(Steps(s.dialogs), (std::vector<int>{116}));
}

}  // namespace
}  // namespace spreadsheet
