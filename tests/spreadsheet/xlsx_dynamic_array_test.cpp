// Dynamic-array formulas (spilled results) against legacy array formulas in a column deletion.
#include <pugixml.hpp>

#include <map>

#include <gtest/gtest.h>

#include "core/error.h"
#include "spreadsheet/application.h"
#include "spreadsheet/xlsx/metadata.h"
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
using Refs = std::map<std::string, std::string>;

constexpr const char* kFixture = "dynamic_array.xlsx";
constexpr const char* kSheet = "xl/worksheets/sheet1.xml";

// The range of every array formula by the address of its cell, and each cell's metadata mark.
struct ArrayCells {
  Refs refs;
  Refs marks;
};
ArrayCells ReadArrayCells(const std::string& sheet_xml) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(sheet_xml.c_str()));
  ArrayCells cells;
  for (pugi::xpath_node c : doc.select_nodes("//c")) {
    std::string at = c.node().attribute("r").value();
    if (pugi::xml_attribute cm = c.node().attribute("cm")) cells.marks[at] = cm.value();
    pugi::xml_node f = c.node().child("f");
    if (f && std::string_view(f.attribute("t").value()) == "array") cells.refs[at] = f.attribute("ref").value();
  }
  return cells;
}

struct Case {
  const char* name;
  int first, last;
  Row row2;
  Refs refs;
  std::string spill_formula;  // where the anchor survives
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DynamicArrayDeletion : public ::testing::TestWithParam<Case> {};

// C2 spills B2*{1,2,3} into C2:E2 (mark 1); H2:I2 and J3:K3 (mark 2, not dynamic) are legacy arrays.
TEST_P(DynamicArrayDeletion, SpillFollowsWhatSurvives) {
  const Case& c = GetParam();
  TempDir dir;
  std::string out = dir.File("out.xlsx");
  {
    Application app;
    Workbook& book = app.Workbooks().Open(Fixture(kFixture));
    book.ActiveSheet().Columns(c.first, c.last).Delete();
    book.SaveAs(out);
  }
  ProbedBook book = Probe(out);
  EXPECT_EQ(RowValues(book.sheets[0], 2), c.row2);
  ArrayCells cells = ReadArrayCells(PartText(out, kSheet));
  EXPECT_EQ(cells.refs, c.refs);
  if (!c.spill_formula.empty()) {
    const std::string anchor = cells.refs.begin()->first;
    EXPECT_EQ(book.sheets[0].cells.at(anchor).formula, c.spill_formula);
    EXPECT_EQ(cells.marks.at(anchor), "1");
  }
  // Marks keep pointing at the same records: the metadata part is left as it is.
  EXPECT_EQ(PartText(out, "xl/metadata.xml"), PartText(Fixture(kFixture), "xl/metadata.xml"));
  EXPECT_NE(PartText(out, "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DynamicArrayDeletion,
    ::testing::Values(
        // The anchor goes with its column; the spilled values that stay are plain cells.
        Case{
            "AnchorDeleted", 3, 3, {"1", "10", "20", "30", "5", "", "2", "20"}, {{"G2", "G2:H2"}, {"I3", "I3:J3"}}, ""},
        Case{"SpillCutOnItsRight",
             4,
             4,
             {"1", "10", "10", "30", "5", "", "2", "20"},
             {{"C2", "C2:D2"}, {"G2", "G2:H2"}, {"I3", "I3:J3"}},
             "B2*_xlfn.SEQUENCE(1,3)"},
        Case{"SpillCutToItsAnchor",
             4,
             5,
             {"1", "10", "10", "5", "", "2", "20"},
             {{"C2", "C2"}, {"F2", "F2:G2"}, {"H3", "H3:I3"}},
             "B2*_xlfn.SEQUENCE(1,3)"},
        Case{"SpillLeftOfTheDeletion",
             6,
             6,
             {"1", "10", "10", "20", "30", "", "2", "20"},
             {{"C2", "C2:E2"}, {"G2", "G2:H2"}, {"I3", "I3:J3"}},
             "B2*_xlfn.SEQUENCE(1,3)"},
        Case{"DeletionLeftOfTheSpill",
             1,
             1,
             {"10", "10", "20", "30", "5", "", "2", "20"},
             {{"B2", "B2:D2"}, {"G2", "G2:H2"}, {"I3", "I3:J3"}},
             "A2*_xlfn.SEQUENCE(1,3)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DynamicArrayDeletion, LegacyArraysCutThroughAreStillRefused) {
  TempDir dir;
  Application app;
  Workbook& book = app.Workbooks().Open(Fixture(kFixture));
  EXPECT_THROW(book.ActiveSheet().Columns(9).Delete(), core::Error);     // H2:I2, no mark
  EXPECT_THROW(book.ActiveSheet().Columns(11).Delete(), core::Error);    // J3:K3, a mark without fDynamic
  EXPECT_THROW(book.ActiveSheet().Columns(4, 8).Delete(), core::Error);  // spill and legacy array at once
  book.SaveAs(dir.File("out.xlsx"));
  EXPECT_EQ(PartText(dir.File("out.xlsx"), kSheet), PartText(Fixture(kFixture), kSheet));
}

TEST(CellMetadata, MarksOnlyRecordsWithDynamicArrayProperties) {
  const std::string types =
      R"(<metadataTypes count="2"><metadataType name="XLRICHVALUE"/><metadataType name="XLDAPR"/></metadataTypes>)";
  const std::string future =
      R"(<futureMetadata name="XLDAPR" count="2"><bk><extLst><ext><xda:dynamicArrayProperties fDynamic="0"/></ext></extLst></bk>)"
      R"(<bk><extLst><ext><xda:dynamicArrayProperties fDynamic="1"/></ext></extLst></bk></futureMetadata>)";
  // Records: 1 -> type 2 block 1 (dynamic), 2 -> type 2 block 0, 3 -> type 1, 4 -> a block that is not there.
  const std::string cells =
      R"(<cellMetadata count="4"><bk><rc t="2" v="1"/></bk><bk><rc t="2" v="0"/></bk><bk><rc t="1" v="1"/></bk>)"
      R"(<bk><rc t="2" v="7"/></bk></cellMetadata>)";
  const std::string xml = "<metadata xmlns:xda=\"x\">" + types + future + cells + "</metadata>";
  xlsx::CellMetadata metadata = xlsx::CellMetadata::Read(xml);
  const std::pair<const char*, bool> marks[] = {{"1", true},  {"2", false}, {"3", false}, {"4", false},
                                                {"5", false}, {"0", false}, {"", false},  {"1x", false}};
  for (const auto& [cm, dynamic] : marks) EXPECT_EQ(metadata.IsDynamicArray(cm), dynamic) << cm;
  EXPECT_FALSE(xlsx::CellMetadata::Read("<metadata").IsDynamicArray("1"));
}

}  // namespace
}  // namespace spreadsheet
