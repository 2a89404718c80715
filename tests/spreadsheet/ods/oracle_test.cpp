// LibreOffice deletes the same columns of each ODS fixture; every item it can report must agree with ours.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/error.h"
#include "spreadsheet/application.h"
#include "xlsx_probe.h"

namespace spreadsheet {
namespace {

using testing::Fixture;
using testing::TempDir;

struct OracleCase {
  const char* fixture;
  int first, last;
  // Items where LibreOffice's own delete differs from ours on purpose (see the README).
  const char* known = "";
};
void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.fixture << " " << c.first << ".." << c.last; }

class OdsOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(OdsOracle, SameAsLibreOffice) {
  const OracleCase& c = GetParam();
  TempDir dir;
  const std::string fixture = Fixture(std::string("../ods/") + c.fixture), ours = dir.File("ours.ods");
  bool refused = false;
  try {
    Application app;
    Workbook& book = app.Workbooks().Open(fixture);
    book.ActiveSheet().Columns(c.first, c.last).Delete();
    book.SaveAs(ours);
  } catch (const core::Error&) {
    refused = true;
  }
  std::string command = std::string(PELLARINE_PYTHON3) + " " + PELLARINE_ODS_COMPARE + " '" + fixture + "' '" + ours +
                        "' " + std::to_string(c.first) + " " + std::to_string(c.last) + " " + c.known;
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  if (refused) {
    EXPECT_EQ(WEXITSTATUS(status), 3) << "we refuse, LibreOffice does not: " << command;
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
  }
}

// Excel's rules where the two applications differ: a merge that loses its first column shrinks,
// conditional formats keep their relative references, a filter keeps its value, a shape goes with
// the cell it is anchored to; LibreOffice's chart keeps a stale data range.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, OdsOracle,
    ::testing::Values(OracleCase{"basic.ods", 2, 4}, OracleCase{"formulas.ods", 3, 3}, OracleCase{"formulas.ods", 1, 2},
                      OracleCase{"merges.ods", 3, 3}, OracleCase{"merges.ods", 2, 2, "Sheet1/merge"},
                      OracleCase{"columns.ods", 3, 4}, OracleCase{"array.ods", 1, 1}, OracleCase{"array.ods", 4, 4},
                      OracleCase{"chart.ods", 3, 3}, OracleCase{"chart.ods", 2, 3, "Sheet1/charts"},
                      OracleCase{"structure.ods", 2, 3}, OracleCase{"structure.ods", 4, 6},
                      OracleCase{"names.ods", 3, 3}, OracleCase{"names.ods", 2, 4},
                      OracleCase{"rules.ods", 3, 3, "Sheet1/cf"}, OracleCase{"rules.ods", 2, 2, "Sheet1/cf"},
                      OracleCase{"filter_notes_shapes.ods", 3, 3, "'database Data'"},
                      OracleCase{"filter_notes_shapes.ods", 4, 4, "Sheet1/shapes"},
                      OracleCase{"view.ods", 3, 5, "active"}));

}  // namespace
}  // namespace spreadsheet
