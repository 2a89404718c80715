// OpenFormula references and ODF address lists under a column deletion.
#include "spreadsheet/ods/of_refs.h"

#include <gtest/gtest.h>

namespace spreadsheet::ods {
namespace {

// Positions in this list are the sheet indices: Main is 0, "Other sheet" 1, Third 2.
const std::vector<std::string> kSheets{"Main", "Other sheet", "Third"};

struct FormulaCase {
  const char* formula;
  int host;  // sheet the formula lives on; -1 none
  const char* expected;
};

// Columns C:D of "Main" (sheet 0) are deleted in every case.
TEST(OdsFormula, AdjustsReferencesToTheEditedSheet) {
  // Columns are 1-based and inclusive: 3..4 is C..D, so E moves to C and F to D (each minus 2).
  const refs::ColumnDeletion deletion{3, 4};
  const FormulaCase cases[] = {
      {"of:=[.A1]+[.E1]", 0, "of:=[.A1]+[.C1]"},
      {"of:=[.C1]", 0, "of:=[#REF!]"},
      {"of:=SUM([.B1:.E3])", 0, "of:=SUM([.B1:.C3])"},
      {"of:=SUM([.C1:.F3])", 0, "of:=SUM([.C1:.D3])"},
      {"of:=SUM([.$C$1:.$D$9])", 0, "of:=SUM([#REF!])"},
      {"of:=SUM([.B:.E])", 0, "of:=SUM([.B:.C])"},
      {"of:=SUM([.1:.3])", 0, "of:=SUM([.1:.3])"},
      {"of:=[.$F$2]", 0, "of:=[.$D$2]"},
      {"of:=[.E1]", 1, "of:=[.E1]"},  // another sheet's own cell
      {"of:=[$Main.E1]+['Other sheet'.E1]", 1, "of:=[$Main.C1]+['Other sheet'.E1]"},
      {"of:=[$Main.B1:.E1]", 1, "of:=[$Main.B1:.C1]"},
      {"of:=[$Main.C1]", 2, "of:=[#REF!]"},
      {"of:=SUM([$Main.A1:$Third.E1])", 1, "of:=SUM([$Main.A1:$Third.E1])"},  // 3D: left alone
      {"of:=[.E1]&\"[.E1]\"", 0, "of:=[.C1]&\"[.E1]\""},                      // strings stay
      {"of:=['file:///x.ods'#$Main.E1]", 0, "of:=['file:///x.ods'#$Main.E1]"},
      {"of:=[#REF!]+[.E1]", 0, "of:=[#REF!]+[.C1]"},
      {"cell-content()>[.F1]", 0, "cell-content()>[.D1]"},
      {"[.E1]", -1, "[.E1]"},                 // no host: unqualified stays
      {"of:=Name+[.G1", 0, "of:=Name+[.G1"},  // unclosed: unchanged
  };
  for (const auto& c : cases) {
    // Every case points at kSheets with the formula's host; the second field is 0 in every case,
    // matching Main as the sheet being edited.
    RefSite site{&kSheets, 0, c.host};
    EXPECT_EQ(AdjustFormula(c.formula, site, deletion), c.expected) << c.formula;
  }
}

TEST(OdsAddressList, DropsOrMarksWhollyDeletedRanges) {
  const refs::ColumnDeletion deletion{3, 4};
  RefSite site{&kSheets, 0, -1};
  // In a space-separated list, a partly deleted range shrinks (A1:F4 becomes A1:D4), the wholly
  // deleted one is dropped, and an address on another sheet is left unchanged.
  EXPECT_EQ(AdjustAddressList("Main.A1:Main.F4 Main.C1:Main.D2 'Other sheet'.E1", site, deletion, WhenDeleted::kDrop),
            "Main.A1:Main.D4 'Other sheet'.E1");
  // With kError, a wholly deleted range becomes #REF! instead of disappearing.
  EXPECT_EQ(AdjustAddressList("$Main.$C$1:.$C$4", site, deletion, WhenDeleted::kError), "#REF!");
  // Dropping the only range leaves an empty list.
  EXPECT_EQ(AdjustAddressList("Main.C1:Main.D2", site, deletion, WhenDeleted::kDrop), "");
  // Text that does not parse as an address passes through unchanged.
  EXPECT_EQ(AdjustAddressList("not an address", site, deletion, WhenDeleted::kDrop), "not an address");
  // An anchor in a deleted column is not dropped: D11 lands on C, the deletion's first column,
  // where the next surviving column now sits.
  EXPECT_EQ(AdjustAnchorAddress("Main.D11", site, deletion), "Main.C11");
  // An anchor after the deletion moves left by its width: G (7) becomes E (5).
  EXPECT_EQ(AdjustAnchorAddress("Main.G11", site, deletion), "Main.E11");
}

TEST(OdsAddress, ParsesAndFormatsEveryForm) {
  // Each form must come back exactly as written: sheet-relative, absolute, quoted, a doubled
  // apostrophe, column only, row only, and #REF! parts.
  for (const char* text :
       {".A1", "$Main.$B$7", "$'Other sheet'.C3", "'It''s'.D4", ".A", ".$7", "Main.#REF!", ".#REF!3"}) {
    auto address = ParseOdfAddress(text);
    ASSERT_TRUE(address) << text;
    EXPECT_EQ(FormatOdfAddress(*address), text);
  }
  // A doubled apostrophe inside quotes stands for one apostrophe.
  EXPECT_EQ(ParseOdfAddress("'It''s'.D4")->sheet, "It's");
  // Rejected: empty, a lone dot, '$' with no sheet, row 0, digits before letters, an unclosed
  // quote, and a column past the last one allowed.
  for (const char* text : {"", ".", "$.A1", ".A0", ".1A", "'open.A1", ".XFE1"})
    EXPECT_FALSE(ParseOdfAddress(text)) << text;
}

}  // namespace
}  // namespace spreadsheet::ods
