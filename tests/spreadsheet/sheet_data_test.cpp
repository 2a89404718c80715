// The streamed cell-table rewrite: shared and array formulas, implicit addresses, row spans.
#include "spreadsheet/xlsx/sheet_data.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace spreadsheet::xlsx {
namespace {

ColumnEdit DeleteOn(int first, int last, int edited = 0) {
  ColumnEdit edit;
  edit.sheet_names = {"S1", "S2"};
  edit.edited_sheet = edited;
  edit.deletion = {first, last};
  return edit;
}

std::string Rewrite(std::string_view cells, const ColumnEdit& edit, int host = 0) {
  auto result = RewriteSheetData(cells, SheetDataJob{edit, host, ""});
  return result.changed ? result.content : std::string(cells);
}

struct Case {
  const char* name;
  int first, last, host;
  const char* before;
  const char* after;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SheetData : public ::testing::TestWithParam<Case> {};

TEST_P(SheetData, Rewrites) {
  const Case& c = GetParam();
  EXPECT_EQ(Rewrite(c.before, DeleteOn(c.first, c.last), c.host), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetData,
    ::testing::Values(
        Case{"CellsAndSpans", 2, 2, 0,
             R"(<row r="1" spans="1:3"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c r="C1" t="s"><v>0</v></c></row>)",
             R"(<row r="1" spans="1:2"><c r="A1"><v>1</v></c><c r="B1" t="s"><v>0</v></c></row>)"},
        // Cells may leave out their address; once one is gone the rest must say where they are.
        Case{"ImplicitAddresses", 1, 1, 0, R"(<row r="4"><c><v>1</v></c><c><v>2</v></c></row>)",
             R"(<row r="4"><c r="A4"><v>2</v></c></row>)"},
        // A single-column shared group keeps its sharing: only the master's text and range move.
        Case{"SharedColumnGroupStaysShared", 1, 1, 0,
             R"(<row r="1"><c r="C1"><f t="shared" ref="C1:C3" si="0">A1+B1</f><v>1</v></c></row>)"
             R"(<row r="2"><c r="C2"><f t="shared" si="0"/><v>1</v></c></row>)",
             R"(<row r="1"><c r="B1"><f t="shared" ref="B1:B3" si="0">#REF!+A1</f><v>1</v></c></row>)"
             R"(<row r="2"><c r="B2"><f t="shared" si="0"/><v>1</v></c></row>)"},
        // Across a row, each member reads a different column: the group becomes plain formulas.
        Case{"SharedRowGroupIsExpanded", 2, 2, 0,
             R"(<row r="1"><c r="C1"><f t="shared" ref="C1:E1" si="3">A1</f><v>0</v></c>)"
             R"(<c r="D1"><f t="shared" si="3"/><v>0</v></c><c r="E1"><f t="shared" si="3"/><v>0</v></c></row>)",
             R"(<row r="1"><c r="B1"><f>A1</f><v>0</v></c>)"
             R"(<c r="C1"><f>#REF!</f><v>0</v></c><c r="D1"><f>B1</f><v>0</v></c></row>)"},
        // On another sheet only references to the edited sheet change; its cells stay put.
        Case{"OtherSheetFormulas", 2, 2, 1,
             R"(<row r="1"><c r="B1"><f>S1!C1&amp;"x"</f><v>0</v></c><c r="C1"><f>B1</f></c></row>)",
             R"(<row r="1"><c r="B1"><f>S1!B1&amp;"x"</f><v>0</v></c><c r="C1"><f>B1</f></c></row>)"},
        Case{"ArrayMovesWhole", 1, 1, 0, R"(<row r="1"><c r="B1"><f t="array" ref="B1:C2">D1:E2</f><v>0</v></c></row>)",
             R"(<row r="1"><c r="A1"><f t="array" ref="A1:B2">C1:D2</f><v>0</v></c></row>)"},
        // The usual way of writing a cell is walked apart from the rest; every other way gives
        // what the general walk gives: addresses in lower case, with '$' or leading zeros, single
        // quotes, extra spaces, the address not first, closed at once, content other than a value.
        Case{"CellsWrittenOtherwise", 2, 2, 0,
             R"(<row r="1"><c r="c1"><v>1</v></c><c r="$D$1"><v>2</v></c><c r="E01"><v>3</v></c>)"
             R"(<c r='F1' t='s'><v>4</v></c><c  r="G1" ><v>5</v></c><c s="2" r="H1"><v>6</v></c>)"
             R"(<c r="I1" s="3"/><c r="J1" t="inlineStr"><is><t>a&lt;b</t></is></c><c r="K1"><v>7</v><x/></c>)"
             R"(<c r="L1" x:r="Q9"><v>8</v></c><c r="M1" r="N1"><v>9</v></c><c r="AB1"><v></v></c></row>)",
             R"(<row r="1"><c r="B1"><v>1</v></c><c r="C1"><v>2</v></c><c r="D1"><v>3</v></c>)"
             R"(<c r="E1" t="s"><v>4</v></c><c r="F1"><v>5</v></c><c s="2" r="G1"><v>6</v></c>)"
             R"(<c r="H1" s="3"/><c r="I1" t="inlineStr"><is><t>a&lt;b</t></is></c><c r="J1"><v>7</v><x/></c>)"
             R"(<c r="K1" x:r="K1"><v>8</v></c><c r="L1" r="L1"><v>9</v></c><c r="AA1"><v></v></c></row>)"},
        Case{"NothingToTheRight", 9, 9, 0, R"(<row r="1" spans="1:2"><c r="A1"><v>1</v></c></row>)",
             R"(<row r="1" spans="1:2"><c r="A1"><v>1</v></c></row>)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SheetDataRefusals, CuttingAnArrayOrDataTableThrows) {
  for (const char* cells :
       {R"(<row r="1"><c r="B1"><f t="array" ref="B1:C2">1</f></c></row>)",
        R"(<row r="1"><c r="B1"><f t="dataTable" ref="B1:C2" dt2D="0" dtr="0" r1="A1"/></c></row>)"}) {
    EXPECT_THROW(Rewrite(cells, DeleteOn(3, 3)), core::Error) << cells;
    // Elsewhere on the sheet the same edit is fine.
    EXPECT_NO_THROW(Rewrite(cells, DeleteOn(5, 5))) << cells;
  }
}

TEST(SheetDataRefusals, DamagedTablesThrowInsteadOfGuessing) {
  for (const char* cells : {R"(<row r="1"><c r="B1"><v>1</v></row>)", R"(<row r="1"><c r="ZZZZ1"><v>1</v></c></row>)",
                            R"(<row r="0"><c r="B1"/></row>)", R"(<row r="1"><c r="B1 )"}) {
    EXPECT_THROW(Rewrite(cells, DeleteOn(1, 1)), core::Error) << cells;
  }
}

}  // namespace
}  // namespace spreadsheet::xlsx
