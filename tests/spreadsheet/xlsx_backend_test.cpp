// Column deletion in XLSX workbooks authored by LibreOffice, read back after saving.
#include <gtest/gtest.h>

#include "core/error.h"
#include "spreadsheet/application.h"
#include "xlsx_probe.h"

namespace spreadsheet {
namespace {

using testing::Fixture;
using testing::PartText;
using testing::Probe;
using testing::ProbedBook;
using testing::RowValues;
using testing::TempDir;
using Row = std::vector<std::string>;

// Opens a fixture, deletes columns first..last of its active sheet and saves it as `out`.
void DeleteAndSave(const std::string& fixture, int first, int last, const std::string& out) {
  Application app;
  Workbook& book = app.Workbooks().Open(Fixture(fixture));
  book.ActiveSheet().Columns(first, last).Delete();
  app.SetDisplayAlerts(false);
  book.SaveAs(out);
  app.Quit();
}

ProbedBook Deleted(const TempDir& dir, const std::string& fixture, int first, int last) {
  std::string out = dir.File("out.xlsx");
  DeleteAndSave(fixture, first, last, out);
  return Probe(out);
}

struct RangeCase {
  int first, last;
  Row row1;
  std::string dimension;
};

class BasicDeletion : public ::testing::TestWithParam<RangeCase> {};

TEST_P(BasicDeletion, CellsShiftLeft) {
  const RangeCase& c = GetParam();
  TempDir dir;
  ProbedBook book = Deleted(dir, "basic.xlsx", c.first, c.last);
  const auto& sheet = book.sheets.at(0);
  EXPECT_EQ(RowValues(sheet, 1), c.row1);
  EXPECT_EQ(sheet.dimension, c.dimension);
  // Every row moves alike.
  Row row3 = c.row1;
  for (auto& v : row3)
    if (!v.empty()) v.back() = '3';
  EXPECT_EQ(RowValues(sheet, 3), row3);
}

INSTANTIATE_TEST_SUITE_P(Ranges, BasicDeletion,
                         ::testing::Values(RangeCase{2, 2, {"A1", "C1", "D1", "E1", "F1"}, "A1:E3"},
                                           RangeCase{2, 4, {"A1", "E1", "F1"}, "A1:C3"},
                                           RangeCase{3, 3, {"A1", "B1", "D1", "E1", "F1"}, "A1:E3"},
                                           RangeCase{1, 1, {"B1", "C1", "D1", "E1", "F1"}, "A1:E3"},
                                           RangeCase{6, 9, {"A1", "B1", "C1", "D1", "E1"}, "A1:E3"},
                                           RangeCase{7, 7, {"A1", "B1", "C1", "D1", "E1", "F1"}, "A1:F3"},
                                           RangeCase{16384, 16384, {"A1", "B1", "C1", "D1", "E1", "F1"}, "A1:F3"}));

TEST(XlsxDeletion, OneRangeEqualsRepeatedSingleDeletions) {
  TempDir dir;
  std::string once = dir.File("once.xlsx"), repeated = dir.File("repeated.xlsx");
  DeleteAndSave("formulas.xlsx", 2, 3, once);
  {
    Application app;
    Workbook& book = app.Workbooks().Open(Fixture("formulas.xlsx"));
    book.ActiveSheet().Columns(2).Delete();
    book.ActiveSheet().Columns(2).Delete();
    book.SaveAs(repeated);
  }
  ProbedBook a = Probe(once), b = Probe(repeated);
  for (size_t i = 0; i < a.sheets.size(); ++i) EXPECT_EQ(a.sheets[i].cells, b.sheets[i].cells) << a.sheets[i].name;
}

TEST(XlsxDeletion, OnlyTheActiveSecondSheetChanges) {
  TempDir dir;
  ProbedBook book = Deleted(dir, "second_active.xlsx", 2, 2);
  EXPECT_EQ(book.active_tab, 1);
  EXPECT_EQ(RowValues(book.Sheet("First"), 1), (Row{"A1", "B1", "C1", "D1", "E1"}));
  EXPECT_EQ(RowValues(book.Sheet("Second"), 1), (Row{"A1", "C1", "D1", "E1"}));
}

TEST(XlsxDeletion, FormulasOnTheSheetAndElsewhereFollowTheCells) {
  TempDir dir;
  ProbedBook book = Deleted(dir, "formulas.xlsx", 3, 3);
  const auto& data = book.Sheet("Data").cells;
  const std::map<std::string, std::string> expected_data = {
      {"A2", "A1+1"},       {"B2", "#REF!*2"},    {"C2", "$C$1+D1"},      {"D2", "SUM(A1:D1)"},
      {"A3", "SUM(B:B)"},   {"B3", "SUM(A1:B1)"}, {"D3", "Other!B1"},
  };
  for (const auto& [cell, formula] : expected_data) EXPECT_EQ(data.at(cell).formula, formula) << cell;
  // C3 held SUM(C1:D1); the cell that moved in is the empty D3 -> C3.
  EXPECT_EQ(data.count("E2"), 0u);
  const auto& other = book.Sheet("Other").cells;
  EXPECT_EQ(other.at("A1").formula, "Data!A1");
  EXPECT_EQ(other.at("B1").formula, "Data!B1");
  EXPECT_EQ(other.at("C1").formula, "Data!#REF!");
  EXPECT_EQ(other.at("D1").formula, "SUM(Data!A1:C1)");
  EXPECT_EQ(other.at("E1").formula, "B1");
}

TEST(XlsxDeletion, WorkbookRecalculatesOnLoadWithoutCalculationChain) {
  TempDir dir;
  std::string out = dir.File("out.xlsx");
  DeleteAndSave("formulas.xlsx", 3, 3, out);
  std::string workbook = PartText(out, "xl/workbook.xml");
  EXPECT_NE(workbook.find("fullCalcOnLoad=\"1\""), std::string::npos);
  for (const auto& part : Probe(out).parts) EXPECT_EQ(part.find("calcChain"), std::string::npos) << part;
  EXPECT_EQ(PartText(out, "[Content_Types].xml").find("calcChain"), std::string::npos);
  EXPECT_EQ(PartText(out, "xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
}

TEST(XlsxDeletion, MergesAreShrunkShiftedOrRemoved) {
  TempDir dir;
  ProbedBook book = Deleted(dir, "merges.xlsx", 3, 3);
  EXPECT_EQ(book.sheets[0].merges, (std::vector<std::string>{"A1:B1", "B2:C2", "D3:E4"}));
  EXPECT_NE(PartText(dir.File("out.xlsx"), "xl/worksheets/sheet1.xml").find("<mergeCells count=\"3\""), std::string::npos);
}

TEST(XlsxDeletion, DefinedNamesPrintAreaAndTitles) {
  TempDir dir;
  ProbedBook book = Deleted(dir, "names.xlsx", 3, 3);
  EXPECT_EQ(book.names.at("LeftCells"), "Sheet1!$A$1:$A$4");
  EXPECT_EQ(book.names.at("Straddle"), "Sheet1!$B$1:$C$4");
  EXPECT_EQ(book.names.at("Gone"), "Sheet1!#REF!");
  EXPECT_EQ(book.names.at("RightCell"), "Sheet1!$E$2");
  EXPECT_EQ(book.names.at("_xlnm.Print_Area@0"), "Sheet1!$B$1:$D$4");
  // The print titles named only the deleted column.
  EXPECT_EQ(book.names.count("_xlnm.Print_Titles@0"), 0u);
}

TEST(XlsxDeletion, ConditionalFormatsAndValidationsKeepTheirCells) {
  TempDir dir;
  std::string out = dir.File("out.xlsx");
  DeleteAndSave("rules.xlsx", 2, 2, out);
  std::string sheet = PartText(out, "xl/worksheets/sheet1.xml");
  // D1:D2 B1:B2 with B1>C1: B goes; the rule of the old D cells, re-anchored on C1.
  EXPECT_NE(sheet.find("sqref=\"C1:C2\"><cfRule"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<formula>C1&gt;D1</formula>"), std::string::npos);
  EXPECT_NE(sheet.find("<formula>D1&gt;$B$1</formula>"), std::string::npos);
  EXPECT_NE(sheet.find("<formula>#REF!&gt;B1</formula>"), std::string::npos);
  EXPECT_NE(sheet.find("<formula>B1&gt;0</formula>"), std::string::npos);
  EXPECT_NE(sheet.find("sqref=\"C3\" type=\"list\"><formula1>$A$3:$B$3</formula1>"), std::string::npos);
  EXPECT_NE(sheet.find("sqref=\"D3\" type=\"list\"><formula1>$B$3</formula1>"), std::string::npos);
}

TEST(XlsxDeletion, CommentsAndTheirBoxesMove) {
  TempDir dir;
  std::string out = dir.File("out.xlsx");
  DeleteAndSave("comments.xlsx", 3, 3, out);
  std::string comments = PartText(out, "xl/comments1.xml");
  EXPECT_NE(comments.find("ref=\"A1\""), std::string::npos);
  EXPECT_NE(comments.find("ref=\"D3\""), std::string::npos);
  EXPECT_EQ(comments.find("on C2"), std::string::npos);
  std::string vml = PartText(out, "xl/drawings/vmlDrawing1.vml");
  EXPECT_EQ(vml.find("<x:Column>2</x:Column>"), std::string::npos) << vml;
  EXPECT_NE(vml.find("<x:Column>3</x:Column>"), std::string::npos);
  EXPECT_NE(vml.find("<x:Column>0</x:Column>"), std::string::npos);
}

TEST(XlsxDeletion, TableHyperlinkFilterAndPaneFollowTheColumns) {
  TempDir dir;
  std::string out = dir.File("out.xlsx");
  DeleteAndSave("links_filter_panes.xlsx", 3, 3, out);
  std::string table = PartText(out, "xl/tables/table1.xml");
  EXPECT_NE(table.find("ref=\"A1:D5\""), std::string::npos) << table;
  EXPECT_NE(table.find("<tableColumns count=\"4\""), std::string::npos);
  EXPECT_EQ(table.find("name=\"Drop\""), std::string::npos);
  EXPECT_NE(table.find("name=\"Count\""), std::string::npos);
  std::string sheet = PartText(out, "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<hyperlink ref=\"D2\""), std::string::npos);
  EXPECT_EQ(RowValues(Probe(out).sheets[0], 1), (Row{"Key", "Name", "Count", "Link"}));
  // Three frozen columns lose the deleted one.
  EXPECT_NE(sheet.find("<pane xSplit=\"2\" ySplit=\"1\" topLeftCell=\"C2\""), std::string::npos) << sheet;
}

TEST(XlsxDeletion, ColumnDefinitionsShrinkAndShift) {
  TempDir dir;
  std::string out = dir.File("out.xlsx");
  DeleteAndSave("columns.xlsx", 3, 4, out);
  std::string sheet = PartText(out, "xl/worksheets/sheet1.xml");
  EXPECT_EQ(sheet.find("hidden=\"true\""), std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("hidden=\"1\""), std::string::npos);
  // Old F (the widest) is now D.
  auto at = sheet.find("max=\"4\" min=\"4\" style=\"0\" width=\"30.65\"");
  ASSERT_NE(at, std::string::npos) << sheet;
}

TEST(XlsxDeletion, CuttingThroughAnArrayIsRefusedAndChangesNothing) {
  TempDir dir;
  Application app;
  Workbook& book = app.Workbooks().Open(Fixture("array.xlsx"));
  EXPECT_THROW(book.ActiveSheet().Columns(4).Delete(), core::Error);
  EXPECT_THROW(book.ActiveSheet().Columns(2, 3).Delete(), core::Error);
  book.ActiveSheet().Columns(1).Delete();  // moves the whole array left
  book.SaveAs(dir.File("out.xlsx"));
  ProbedBook out = Probe(dir.File("out.xlsx"));
  EXPECT_EQ(out.sheets[0].cells.at("B1").formula, "A1:A2*10");
  EXPECT_NE(PartText(dir.File("out.xlsx"), "xl/worksheets/sheet1.xml").find("ref=\"B1:C2\""), std::string::npos);
}

TEST(XlsxDeletion, WholeArrayMayGo) {
  TempDir dir;
  ProbedBook book = Deleted(dir, "array.xlsx", 3, 4);
  EXPECT_EQ(RowValues(book.sheets[0], 1), (Row{"1", "2", "9"}));
}

TEST(XlsxDeletion, ChartSeriesFollowTheirColumns) {
  TempDir dir;
  std::string out = dir.File("out.xlsx");
  DeleteAndSave("chart.xlsx", 3, 3, out);
  std::string chart = PartText(out, "xl/charts/chart1.xml");
  EXPECT_EQ(chart.find("$D$"), std::string::npos) << chart;
  EXPECT_NE(chart.find("Sheet1!#REF!"), std::string::npos);
  EXPECT_NE(chart.find("Sheet1!$C$2:$C$4"), std::string::npos);
  std::string drawing = PartText(out, "xl/drawings/drawing1.xml");
  EXPECT_FALSE(drawing.empty());
}

TEST(XlsxDeletion, UnchangedPartsAreCopiedAsStored) {
  TempDir dir;
  std::string out = dir.File("out.xlsx");
  DeleteAndSave("basic.xlsx", 2, 2, out);
  EXPECT_EQ(PartText(out, "xl/styles.xml"), PartText(Fixture("basic.xlsx"), "xl/styles.xml"));
  EXPECT_EQ(PartText(out, "xl/sharedStrings.xml"), PartText(Fixture("basic.xlsx"), "xl/sharedStrings.xml"));
}

}  // namespace
}  // namespace spreadsheet
