// Parts met in workbooks from the wild: protection, pivot tables, anchors, query tables, names.
#include <pugixml.hpp>

#include <gtest/gtest.h>

#include "core/error.h"
#include "spreadsheet/backend.h"
#include "xlsx_probe.h"

namespace spreadsheet {
namespace {

using testing::Fixture;
using testing::PartText;
using testing::Probe;
using testing::RowValues;
using testing::TempDir;
using Row = std::vector<std::string>;

// Deletes columns first..last of the fixture's first sheet and writes the result to `out`.
void DeleteAndWrite(const std::string& fixture, int first, int last, const std::string& out) {
  auto book = OpenXlsxBackend(Fixture(fixture));
  book->DeleteColumns(0, first, last);
  book->WriteTo(out);
}

// The refusal's text; the workbook is left as it was (nothing is written).
std::string Refusal(const std::string& fixture, int first, int last) {
  auto book = OpenXlsxBackend(Fixture(fixture));
  try {
    book->DeleteColumns(0, first, last);
  } catch (const core::Error& e) {
    return e.what();
  }
  return "";
}

TEST(XlsxProtection, AProtectedSheetRefusesUnlessItAllowsDeletingUnlockedColumns) {
  EXPECT_NE(Refusal("protected.xlsx", 1, 1).find("'Sheet1' is protected"), std::string::npos);
  // Deleting columns is allowed, but D holds locked cells (and E is a locked column).
  EXPECT_NE(Refusal("protected_unlocked.xlsx", 3, 4).find("locked cells"), std::string::npos);
  EXPECT_NE(Refusal("protected_unlocked.xlsx", 5, 5).find("locked cells"), std::string::npos);
  TempDir dir;
  DeleteAndWrite("protected_unlocked.xlsx", 2, 3, dir.File("out.xlsx"));
  EXPECT_EQ(RowValues(Probe(dir.File("out.xlsx")).sheets.at(0), 1), (Row{"A1", "D1", "E1", "F1"}));
}

TEST(XlsxPivot, ACutThroughThePivotTableIsRefused) {
  EXPECT_NE(Refusal("pivot.xlsx", 5, 5).find("PivotTable"), std::string::npos);
  EXPECT_NE(Refusal("pivot.xlsx", 4, 6).find("PivotTable"), std::string::npos);
}

TEST(XlsxPivot, TheTableMovesAndTheCacheSourceFollowsItsColumns) {
  TempDir dir;
  const std::string out = dir.File("out.xlsx");
  DeleteAndWrite("pivot.xlsx", 2, 2, out);
  EXPECT_NE(PartText(out, "xl/pivotTables/pivotTable1.xml").find("<location ref=\"D8:E11\""), std::string::npos);
  EXPECT_NE(
      PartText(out, "xl/pivotCache/pivotCacheDefinition1.xml").find("<worksheetSource ref=\"A1:B4\" sheet=\"Data\""),
      std::string::npos);
  EXPECT_EQ(RowValues(Probe(out).sheets.at(0), 9), (Row{"", "", "", "North", "7"}));
}

// Each drawing marker's (column, offset) in document order: from, then to where there is one.
std::vector<std::pair<int, long long>> Markers(const std::string& drawing_xml) {
  pugi::xml_document doc;
  doc.load_string(drawing_xml.c_str());
  std::vector<std::pair<int, long long>> out;
  for (pugi::xml_node anchor : doc.document_element().children()) {
    for (const char* which : {"xdr:from", "xdr:to"}) {
      pugi::xml_node m = anchor.child(which);
      if (m) out.emplace_back(m.child("xdr:col").text().as_int(), m.child("xdr:colOff").text().as_llong());
    }
  }
  return out;
}

TEST(XlsxAnchors, EachAnchorKindFollowsItsOwnRule) {
  TempDir dir;
  const std::string out = dir.File("out.xlsx");
  DeleteAndWrite("anchors.xlsx", 2, 3, out);  // B (145 px) and C (75 px) go; a pixel is 9525 EMU
  const std::vector<std::pair<int, long long>> expected = {
      {0, 10 * 9525}, {4, 48 * 9525},  // moves, not sized: still 294 px wide
      {5, 28 * 9525}, {6, 60 * 9525},  // neither: stays 348 px..444 px from the left edge
      {2, 3 * 9525},                   // one-cell anchor: moves with its cell
      {1, 0},         {2, 8 * 9525},   // moves and sizes: loses the deleted part
      {1, 0},         {4, 6 * 9525},   // moves, not sized, from a deleted cell: to where the columns were
  };
  EXPECT_EQ(Markers(PartText(out, "xl/drawings/drawing1.xml")), expected);
  EXPECT_NE(PartText(out, "xl/drawings/drawing1.xml").find("<xdr:pos x=\"100\" y=\"100\"/>"), std::string::npos);
}

TEST(XlsxQueryTable, FieldsFollowTheTableColumns) {
  TempDir dir;
  const std::string out = dir.File("out.xlsx");
  DeleteAndWrite("query_table.xlsx", 2, 3, out);  // Value (bound) and Rank (unbound) go
  const std::string query = PartText(out, "xl/queryTables/queryTable1.xml");
  EXPECT_NE(query.find("<queryTableFields count=\"2\"><queryTableField id=\"1\" name=\"County\" tableColumnId=\"1\"/>"
                       "<queryTableField id=\"4\" dataBound=\"0\" tableColumnId=\"4\"/></queryTableFields>"),
            std::string::npos)
      << query;
  EXPECT_NE(query.find("<queryTableDeletedFields count=\"1\"><deletedField name=\"Value\"/>"), std::string::npos)
      << query;
  EXPECT_NE(query.find("unboundColumnsRight=\"1\""), std::string::npos) << query;
}

TEST(XlsxNames, NamesTheEditDoesNotTouchStayAsTheyWere) {
  TempDir dir;
  const std::string out = dir.File("out.xlsx");
  DeleteAndWrite("names_kept.xlsx", 1, 2, out);
  auto names = Probe(out).names;
  EXPECT_EQ(names.at("_xlnm.Consolidate_Area"), "#REF!");
  EXPECT_EQ(names.at("Old"), "Sheet1!#REF!");
  // The part that was #REF! before stays; the titles lose the deleted columns and keep the row.
  EXPECT_EQ(names.at("_xlnm.Print_Area@0"), "Sheet1!#REF!,Sheet1!$B$1:$C$3");
  EXPECT_EQ(names.at("_xlnm.Print_Titles@0"), "Sheet1!$1:$1");
}

}  // namespace
}  // namespace spreadsheet
