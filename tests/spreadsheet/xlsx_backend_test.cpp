// Column deletion in XLSX workbooks authored by LibreOffice, read back after saving.
#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <set>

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

// One part of a written package, parsed.
struct Part {
  pugi::xml_document doc;
  Part(const std::string& package, const std::string& name) {
    const std::string text = PartText(package, name);
    EXPECT_TRUE(doc.load_buffer(text.data(), text.size())) << name;
  }
  // Every element of this name, its namespace prefix aside, in document order.
  std::vector<pugi::xml_node> All(std::string_view local) const {
    std::vector<pugi::xml_node> found;
    CollectInto(doc, local, found);
    return found;
  }
  // Their attribute `attribute`, or their text when it is empty.
  std::vector<std::string> Values(std::string_view local, const char* attribute = "") const {
    std::vector<std::string> values;
    for (const pugi::xml_node& node : All(local))
      values.push_back(*attribute ? node.attribute(attribute).value() : node.text().get());
    return values;
  }

 private:
  static void CollectInto(const pugi::xml_node& node, std::string_view local, std::vector<pugi::xml_node>& found) {
    for (pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      std::string_view name = child.name();
      if (auto colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
      if (name == local) found.push_back(child);
      CollectInto(child, local, found);
    }
  }
};

bool Holds(const std::vector<std::string>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}
bool AnyContains(const std::vector<std::string>& values, std::string_view piece) {
  return std::any_of(values.begin(), values.end(),
                     [&](const std::string& v) { return v.find(piece) != std::string::npos; });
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
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.first << ".." << c.last; }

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
      {"A2", "A1+1"},     {"B2", "#REF!*2"},    {"C2", "$C$1+D1"},  {"D2", "SUM(A1:D1)"},
      {"A3", "SUM(B:B)"}, {"B3", "SUM(A1:B1)"}, {"D3", "Other!B1"},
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
  EXPECT_EQ(Part(out, "xl/workbook.xml").Values("calcPr", "fullCalcOnLoad"), std::vector<std::string>{"1"});
  for (const auto& part : Probe(out).parts) EXPECT_EQ(part.find("calcChain"), std::string::npos) << part;
  EXPECT_FALSE(AnyContains(Part(out, "[Content_Types].xml").Values("Override", "PartName"), "calcChain"));
  EXPECT_FALSE(AnyContains(Part(out, "xl/_rels/workbook.xml.rels").Values("Relationship", "Target"), "calcChain"));
}

TEST(XlsxDeletion, MergesAreShrunkShiftedOrRemoved) {
  TempDir dir;
  ProbedBook book = Deleted(dir, "merges.xlsx", 3, 3);
  EXPECT_EQ(book.sheets[0].merges, (std::vector<std::string>{"A1:B1", "B2:C2", "D3:E4"}));
  EXPECT_EQ(Part(dir.File("out.xlsx"), "xl/worksheets/sheet1.xml").Values("mergeCells", "count"),
            std::vector<std::string>{"3"});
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
  const Part sheet(out, "xl/worksheets/sheet1.xml");
  // D1:D2 B1:B2 with B1>C1: B goes; the rule of the old D cells, re-anchored on C1.
  std::map<std::string, std::vector<std::string>> rules;  // sqref -> the formulas of its rules
  for (const pugi::xml_node& format : sheet.All("conditionalFormatting"))
    for (pugi::xml_node rule : format.children("cfRule"))
      for (pugi::xml_node formula : rule.children("formula"))
        rules[format.attribute("sqref").value()].push_back(formula.text().get());
  EXPECT_EQ(rules.count("C1:C2"), 1u);
  std::vector<std::string> formulas;
  for (const auto& [sqref, texts] : rules) formulas.insert(formulas.end(), texts.begin(), texts.end());
  for (const char* formula : {"C1>D1", "D1>$B$1", "#REF!>B1", "B1>0"}) EXPECT_TRUE(Holds(formulas, formula)) << formula;
  std::map<std::string, std::string> lists;  // sqref -> formula1 of a list validation
  for (const pugi::xml_node& validation : sheet.All("dataValidation"))
    if (std::string_view(validation.attribute("type").value()) == "list")
      lists[validation.attribute("sqref").value()] = validation.child("formula1").text().get();
  EXPECT_EQ(lists, (std::map<std::string, std::string>{{"C3", "$A$3:$B$3"}, {"D3", "$B$3"}}));
}

TEST(XlsxDeletion, CommentsAndTheirBoxesMove) {
  TempDir dir;
  std::string out = dir.File("out.xlsx");
  DeleteAndSave("comments.xlsx", 3, 3, out);
  const Part comments(out, "xl/comments1.xml");
  const std::vector<std::string> refs = comments.Values("comment", "ref");
  EXPECT_TRUE(Holds(refs, "A1"));
  EXPECT_TRUE(Holds(refs, "D3"));
  EXPECT_FALSE(AnyContains(comments.Values("t"), "on C2"));
  const std::vector<std::string> columns = Part(out, "xl/drawings/vmlDrawing1.vml").Values("Column");
  EXPECT_FALSE(Holds(columns, "2"));
  EXPECT_TRUE(Holds(columns, "3"));
  EXPECT_TRUE(Holds(columns, "0"));
}

TEST(XlsxDeletion, TableHyperlinkFilterAndPaneFollowTheColumns) {
  TempDir dir;
  std::string out = dir.File("out.xlsx");
  DeleteAndSave("links_filter_panes.xlsx", 3, 3, out);
  const Part table(out, "xl/tables/table1.xml");
  EXPECT_EQ(table.Values("table", "ref"), std::vector<std::string>{"A1:D5"});
  EXPECT_EQ(table.Values("tableColumns", "count"), std::vector<std::string>{"4"});
  const std::vector<std::string> names = table.Values("tableColumn", "name");
  EXPECT_FALSE(Holds(names, "Drop"));
  EXPECT_TRUE(Holds(names, "Count"));
  const Part sheet(out, "xl/worksheets/sheet1.xml");
  EXPECT_TRUE(Holds(sheet.Values("hyperlink", "ref"), "D2"));
  EXPECT_EQ(RowValues(Probe(out).sheets[0], 1), (Row{"Key", "Name", "Count", "Link"}));
  // Three frozen columns lose the deleted one.
  const std::vector<pugi::xml_node> panes = sheet.All("pane");
  ASSERT_EQ(panes.size(), 1u);
  EXPECT_STREQ(panes[0].attribute("xSplit").value(), "2");
  EXPECT_STREQ(panes[0].attribute("ySplit").value(), "1");
  EXPECT_STREQ(panes[0].attribute("topLeftCell").value(), "C2");
}

TEST(XlsxDeletion, ColumnDefinitionsShrinkAndShift) {
  TempDir dir;
  std::string out = dir.File("out.xlsx");
  DeleteAndSave("columns.xlsx", 3, 4, out);
  const Part sheet(out, "xl/worksheets/sheet1.xml");  // owns the nodes below
  const std::vector<pugi::xml_node> columns = sheet.All("col");
  for (const pugi::xml_node& column : columns) EXPECT_FALSE(column.attribute("hidden").as_bool());
  // Old F (the widest) is now D.
  EXPECT_TRUE(std::any_of(columns.begin(), columns.end(), [](const pugi::xml_node& column) {
    return column.attribute("min").as_int() == 4 && column.attribute("max").as_int() == 4 &&
           std::string_view(column.attribute("width").value()) == "30.65";
  }));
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
  EXPECT_TRUE(Holds(Part(dir.File("out.xlsx"), "xl/worksheets/sheet1.xml").Values("f", "ref"), "B1:C2"));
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
  const std::vector<std::string> series = Part(out, "xl/charts/chart1.xml").Values("f");
  EXPECT_FALSE(AnyContains(series, "$D$"));
  EXPECT_TRUE(AnyContains(series, "Sheet1!#REF!"));
  EXPECT_TRUE(AnyContains(series, "Sheet1!$C$2:$C$4"));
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
