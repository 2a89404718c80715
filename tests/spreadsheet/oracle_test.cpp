// LibreOffice deletes the same columns; every constant and formula must agree with ours.
#include <cctype>
#include <cstdlib>

#include <gtest/gtest.h>

#include "spreadsheet/application.h"
#include "xlsx_probe.h"

namespace spreadsheet {
namespace {

using testing::Fixture;
using testing::Probe;
using testing::ProbedSheet;
using testing::TempDir;

// Columns are 1-based and inclusive, as for the workbook API.
struct OracleCase {
  const char* fixture;
  int first, last;
};
void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.fixture << " " << c.first << ".." << c.last; }

// Cells that hold something; formula results are left out, since ours are recalculated on load.
// A deleted reference on another sheet keeps its sheet name here, as in Excel; LibreOffice drops it.
std::map<std::string, std::string> Contents(const ProbedSheet& sheet) {
  std::map<std::string, std::string> out;
  for (const auto& [address, cell] : sheet.cells) {
    if (!cell.formula.empty()) {
      std::string f = cell.formula;
      // Removes the sheet name before each "!#REF!" by walking back over letters, digits and '_':
      // in "Sheet2!#REF!+1", `at` is on '!', `start` stops on 'S', and the erase of at + 1 - start
      // characters leaves "#REF!+1".
      for (size_t at; (at = f.find("!#REF!")) != std::string::npos;) {
        size_t start = at;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(f[start - 1])) || f[start - 1] == '_')) --start;
        f.erase(start, at + 1 - start);
      }
      // Formulas are stored with a leading "=" so they never compare equal to a constant with the
      // same text.
      out[address] = "=" + f;
    } else if (!cell.value.empty())
      out[address] = cell.value;
  }
  return out;
}

class Oracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(Oracle, SameCellsAsLibreOffice) {
  const OracleCase& c = GetParam();
  TempDir dir;
  std::string theirs = dir.File("lo.xlsx"), ours = dir.File("ours.xlsx");
  // Both paths are wrapped in single quotes for the shell; the script writes its result to
  // `theirs` and must exit with 0.
  std::string command = std::string(PELLARINE_PYTHON3) + " " + PELLARINE_ORACLE_SCRIPT + " '" + Fixture(c.fixture) +
                        "' '" + theirs + "' " + std::to_string(c.first) + " " + std::to_string(c.last);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  {
    Application app;
    Workbook& book = app.Workbooks().Open(Fixture(c.fixture));
    book.ActiveSheet().Columns(c.first, c.last).Delete();
    book.SaveAs(ours);
  }
  auto a = Probe(ours), b = Probe(theirs);
  // Sheets are paired by position, so both outputs must have the same number of sheets.
  ASSERT_EQ(a.sheets.size(), b.sheets.size());
  for (size_t i = 0; i < a.sheets.size(); ++i)
    EXPECT_EQ(Contents(a.sheets[i]), Contents(b.sheets[i])) << a.sheets[i].name;
  // Merges are compared apart from contents, so a failure shows which of the two differs.
  for (size_t i = 0; i < a.sheets.size(); ++i) EXPECT_EQ(a.sheets[i].merges, b.sheets[i].merges) << a.sheets[i].name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Oracle,
                         ::testing::Values(OracleCase{"basic.xlsx", 2, 2}, OracleCase{"basic.xlsx", 2, 4},
                                           OracleCase{"second_active.xlsx", 2, 2}, OracleCase{"formulas.xlsx", 3, 3},
                                           OracleCase{"formulas.xlsx", 1, 2}, OracleCase{"merges.xlsx", 3, 3},
                                           OracleCase{"array.xlsx", 1, 1}));

}  // namespace
}  // namespace spreadsheet
