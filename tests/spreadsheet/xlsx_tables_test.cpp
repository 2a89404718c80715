// Column deletion through a table: the table part and the structured references that name its columns.
#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spreadsheet/application.h"
#include "xlsx_probe.h"

namespace spreadsheet {
namespace {

using testing::Fixture;
using testing::PartText;
using testing::Probe;
using testing::ProbedBook;
using testing::TempDir;
using Formulas = std::map<std::string, std::string>;

constexpr const char* kTablePart = "xl/tables/table1.xml";

void DeleteAndSave(const std::string& input, int first, int last, const std::string& out) {
  Application app;
  Workbook& book = app.Workbooks().Open(input);
  book.ActiveSheet().Columns(first, last).Delete();
  app.SetDisplayAlerts(false);
  book.SaveAs(out);
  app.Quit();
}

// Names of the table's columns as its part lists them.
// A table part as its range, its column names and each column's calculated formula.
struct TableView {
  std::string ref;
  std::vector<std::string> columns;
  std::vector<std::string> calculated;  // per column, empty where it has none
};

TableView ReadTable(const std::string& table_xml) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(table_xml.c_str()));
  TableView view;
  view.ref = doc.child("table").attribute("ref").value();
  for (pugi::xml_node c : doc.child("table").child("tableColumns").children("tableColumn")) {
    view.columns.emplace_back(c.attribute("name").value());
    view.calculated.emplace_back(c.child("calculatedColumnFormula").text().get());
  }
  return view;
}

// The Targets of a part's relationships.
std::vector<std::string> RelationshipTargets(const std::string& rels_xml) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(rels_xml.c_str()));
  std::vector<std::string> targets;
  for (pugi::xml_node r : doc.child("Relationships").children("Relationship"))
    targets.emplace_back(r.attribute("Target").value());
  return targets;
}

// tables.xlsx: on sheet Data the table Sales (A1:F4) has the columns Key, Amount, Unit Price, Q#1,
// Total and It's; Q#1 and Total are computed from the same row. H1:H8 and sheet Report hold
// formulas naming its columns; the names AmountColumn and KeyToTotal do too.
struct TableCase {
  int first, last;
  std::string ref;                   // the table's range after the edit; empty: the table is gone
  std::vector<std::string> columns;  // its columns after the edit
  Formulas data;                     // formulas on Data, at their new addresses
  Formulas report;
  Formulas names;
};
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.first << ".." << c.last; }

class TableDeletion : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableDeletion, StructuredReferencesFollowTheColumns) {
  const TableCase& c = GetParam();
  TempDir dir;
  const std::string out = dir.File("out.xlsx");
  DeleteAndSave(Fixture("tables.xlsx"), c.first, c.last, out);
  const ProbedBook book = Probe(out);
  for (const auto& [cell, formula] : c.data) EXPECT_EQ(book.Sheet("Data").cells.at(cell).formula, formula) << cell;
  for (const auto& [cell, formula] : c.report) EXPECT_EQ(book.Sheet("Report").cells.at(cell).formula, formula) << cell;
  for (const auto& [name, formula] : c.names) EXPECT_EQ(book.names.at(name), formula) << name;

  const std::string table = PartText(out, kTablePart);
  if (c.ref.empty()) {
    EXPECT_TRUE(table.empty());
    for (const std::string& target : RelationshipTargets(PartText(out, "xl/worksheets/_rels/sheet1.xml.rels")))
      EXPECT_EQ(target.find("table"), std::string::npos) << target;
    return;
  }
  const TableView view = ReadTable(table);
  EXPECT_EQ(view.ref, c.ref);
  EXPECT_EQ(view.columns, c.columns);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, TableDeletion,
    ::testing::Values(
        // Amount goes: what names it becomes #REF!, a span starting at it starts at the next column.
        TableCase{2,
                  2,
                  "A1:E4",
                  {"Key", "Unit Price", "Q#1", "Total", "It's"},
                  {{"C2", "Sales[[#This Row],[Key]]*100"},
                   {"D2", "#REF!*Sales[[#This Row],[Unit Price]]"},
                   {"D4", "#REF!*Sales[[#This Row],[Unit Price]]"},
                   {"G1", "SUM(#REF!)"},
                   {"G2", "SUM(Sales[[Unit Price]:[Total]])"},
                   {"G3", "SUM(Sales[[Key]:[Unit Price]])"},
                   {"G4", "Sales[[#Headers],[Q'#1]]"},
                   {"G5", "#REF!"},
                   {"G6", "SUM(Sales[[Unit Price]:[Q'#1]])"},
                   {"G7", "COUNTA(Sales[It''s])"},
                   {"G8", "SUM(Sales[Total])+#REF!"}},
                  {{"A1", "SUM(#REF!)"},
                   {"B1", "SUM(Sales[Total])"},
                   {"C1", "SUM(Sales[[Unit Price]:[Unit Price]])"},
                   {"D1", "Data!#REF!"},
                   {"E1", "SUM(AmountColumn)"}},
                  {{"AmountColumn", "#REF!"}, {"KeyToTotal", "Sales[[Key]:[Total]]"}}},
        // Amount and Unit Price: new span ends are escaped as formulas need them.
        TableCase{2,
                  3,
                  "A1:D4",
                  {"Key", "Q#1", "Total", "It's"},
                  {{"B2", "Sales[[#This Row],[Key]]*100"},
                   {"C3", "#REF!*#REF!"},
                   {"F1", "SUM(#REF!)"},
                   {"F2", "SUM(Sales[[Q'#1]:[Total]])"},
                   {"F3", "SUM(Sales[[Key]:[Key]])"},
                   {"F4", "Sales[[#Headers],[Q'#1]]"},
                   {"F6", "SUM(Sales[[Q'#1]:[Q'#1]])"},
                   {"F8", "SUM(Sales[Total])+#REF!"}},
                  {{"A1", "SUM(#REF!)"}, {"B1", "SUM(Sales[Total])"}, {"C1", "SUM(#REF!)"}},
                  {{"AmountColumn", "#REF!"}, {"KeyToTotal", "Sales[[Key]:[Total]]"}}},
        // Total: a span ending at it ends at the column before.
        TableCase{5,
                  5,
                  "A1:E4",
                  {"Key", "Amount", "Unit Price", "Q#1", "It's"},
                  {{"G1", "SUM(Sales[Amount])"},
                   {"G2", "SUM(Sales[[Amount]:[Q'#1]])"},
                   {"G5", "Sales[[#Headers],[Amount]]"},
                   {"G8", "SUM(#REF!)+B2"}},
                  {{"A1", "SUM(Sales[Amount])"}, {"B1", "SUM(#REF!)"}},
                  {{"AmountColumn", "Sales[Amount]"}, {"KeyToTotal", "Sales[[Key]:[Q'#1]]"}}},
        // The whole table goes, and every reference to it.
        TableCase{1,
                  6,
                  "",
                  {},
                  {{"B1", "SUM(#REF!)"},
                   {"B2", "SUM(#REF!)"},
                   {"B4", "#REF!"},
                   {"B7", "COUNTA(#REF!)"},
                   {"B8", "SUM(#REF!)+#REF!"}},
                  {{"A1", "SUM(#REF!)"}, {"B1", "SUM(#REF!)"}, {"C1", "SUM(#REF!)"}},
                  {{"AmountColumn", "#REF!"}, {"KeyToTotal", "#REF!"}}},
        // A column beside the table changes no reference to it.
        TableCase{7,
                  7,
                  "A1:F4",
                  {"Key", "Amount", "Unit Price", "Q#1", "Total", "It's"},
                  {{"E2", "Sales[[#This Row],[Amount]]*Sales[[#This Row],[Unit Price]]"},
                   {"G1", "SUM(Sales[Amount])"},
                   {"G2", "SUM(Sales[[Amount]:[Total]])"}},
                  {{"A1", "SUM(Sales[Amount])"}, {"C1", "SUM(Sales[[Amount]:[Unit Price]])"}},
                  {{"AmountColumn", "Sales[Amount]"}, {"KeyToTotal", "Sales[[Key]:[Total]]"}}}));

TEST(TableDeletion, OneRangeEqualsRepeatedSingleDeletions) {
  // Span ends renamed in one pass must land where two passes put them.
  TempDir dir;
  const std::string once = dir.File("once.xlsx"), twice = dir.File("twice.xlsx");
  DeleteAndSave(Fixture("tables.xlsx"), 2, 3, once);
  DeleteAndSave(Fixture("tables.xlsx"), 2, 2, twice);
  DeleteAndSave(twice, 2, 2, twice);
  const ProbedBook a = Probe(once), b = Probe(twice);
  for (size_t i = 0; i < a.sheets.size(); ++i) EXPECT_EQ(a.sheets[i].cells, b.sheets[i].cells) << a.sheets[i].name;
  EXPECT_EQ(a.names, b.names);
  EXPECT_EQ(ReadTable(PartText(once, kTablePart)).columns, ReadTable(PartText(twice, kTablePart)).columns);
}

// Replaces text in parts of a copy of a package (each `from` must occur).
void Patch(const std::string& path,
           const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& edits) {
  std::map<std::string, std::string> texts;
  for (const auto& [part, replacements] : edits) {
    std::string text = PartText(path, part);
    for (const auto& [from, to] : replacements) {
      size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      for (; at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
    }
    texts[part] = std::move(text);
  }
  int error = 0;
  zip_t* z = zip_open(path.c_str(), 0, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [part, text] : texts) {
    zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
    ASSERT_GE(zip_file_replace(z, static_cast<zip_uint64_t>(zip_name_locate(z, part.c_str(), 0)), src, 0), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

TEST(TableDeletion, ReferencesWithoutTableNameMeanTheTableHoldingTheFormula) {
  // Formulas may leave out the table's name inside the table, in its cells and in its column
  // formula; outside any table such a reference means nothing and is kept.
  TempDir dir;
  const std::string input = dir.File("in.xlsx");
  testing::CopyFile(Fixture("tables.xlsx"), input);
  Patch(input, {{"xl/worksheets/sheet1.xml",
                 {{">Sales[[#This Row],[Amount]]*Sales[[#This Row],[Unit Price]]<", ">[@Amount]*[@[Unit Price]]<"},
                  {">SUM(Sales[Amount])<", ">[@Amount]+SUM(Sales[Amount])<"}}},
                {kTablePart,
                 {{"<tableColumn id=\"5\" name=\"Total\"/>",
                   "<tableColumn id=\"5\" name=\"Total\"><calculatedColumnFormula>[@Amount]*[@[Unit Price]]"
                   "</calculatedColumnFormula></tableColumn>"}}}});
  const std::string out = dir.File("out.xlsx");
  DeleteAndSave(input, 2, 2, out);
  const ProbedBook book = Probe(out);
  const auto& data = book.Sheet("Data").cells;
  for (const char* cell : {"D2", "D3", "D4"}) EXPECT_EQ(data.at(cell).formula, "#REF!*[@[Unit Price]]") << cell;
  EXPECT_EQ(data.at("G1").formula, "[@Amount]+SUM(#REF!)");
  const TableView table = ReadTable(PartText(out, kTablePart));
  const auto total = std::find(table.columns.begin(), table.columns.end(), "Total");
  ASSERT_NE(total, table.columns.end());
  EXPECT_EQ(table.calculated[static_cast<std::size_t>(total - table.columns.begin())], "#REF!*[@[Unit Price]]");
}

}  // namespace
}  // namespace spreadsheet
