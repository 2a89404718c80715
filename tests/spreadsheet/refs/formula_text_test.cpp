// Tests for rewriting formula text when columns are deleted or a formula is copied.
#include "spreadsheet/refs/formula_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace spreadsheet::refs {
namespace {

const std::vector<std::string> kSheets = {"Sheet1", "My Sheet", "It's", "Sheet3", "Data", "Données"};

struct AdjustCase {
  const char* formula;
  int edited_sheet;
  int host_sheet;
  ColumnDeletion deletion;
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const AdjustCase& c) {
  return os << '[' << c.formula << "] edited " << c.edited_sheet << " host " << c.host_sheet << " deleting "
            << c.deletion.first << ".." << c.deletion.last;
}

class AdjustFormulaTest : public testing::TestWithParam<AdjustCase> {};

TEST_P(AdjustFormulaTest, Rewrites) {
  const AdjustCase& c = GetParam();
  const FormulaSite site{&kSheets, c.edited_sheet, c.host_sheet};
  EXPECT_EQ(AdjustFormulaForColumnDeletion(c.formula, site, c.deletion), c.expected) << c;
}

constexpr ColumnDeletion kCD{3, 4};  // columns C and D
constexpr ColumnDeletion kB{2, 2};

// Unqualified references in a formula on the edited sheet.
INSTANTIATE_TEST_SUITE_P(
    CellsAndRanges, AdjustFormulaTest,
    testing::Values(
        AdjustCase{"A1+B2", 0, 0, kCD, "A1+B2"}, AdjustCase{"B2+C2", 0, 0, kCD, "B2+#REF!"},
        AdjustCase{"D1*2", 0, 0, kCD, "#REF!*2"}, AdjustCase{"E5", 0, 0, kCD, "C5"},
        AdjustCase{"$E$5+$E5+E$5", 0, 0, kCD, "$C$5+$C5+C$5"}, AdjustCase{"XFD1048576", 0, 0, kCD, "XFB1048576"},
        AdjustCase{"e5", 0, 0, kCD, "C5"}, AdjustCase{"SUM(A1:B9)", 0, 0, kCD, "SUM(A1:B9)"},
        AdjustCase{"SUM(A1:E9)", 0, 0, kCD, "SUM(A1:C9)"}, AdjustCase{"SUM(C1:D9)", 0, 0, kCD, "SUM(#REF!)"},
        AdjustCase{"SUM(D1:F9)", 0, 0, kCD, "SUM(C1:D9)"}, AdjustCase{"SUM(B1:C9)", 0, 0, kCD, "SUM(B1:B9)"},
        AdjustCase{"SUM(E1:G9)", 0, 0, kCD, "SUM(C1:E9)"}, AdjustCase{"SUM($B$1:$E$9)", 0, 0, kCD, "SUM($B$1:$C$9)"},
        AdjustCase{"SUM($D1:E$9)", 0, 0, kCD, "SUM($C1:C$9)"},
        // Written right to left, read left column first with its own marker.
        AdjustCase{"SUM($F1:A9)", 0, 0, kCD, "SUM(A1:$D9)"}, AdjustCase{"SUM(A:B)", 0, 0, kCD, "SUM(A:B)"},
        AdjustCase{"SUM(C:D)", 0, 0, kCD, "SUM(#REF!)"}, AdjustCase{"SUM($B:$E)", 0, 0, kCD, "SUM($B:$C)"},
        AdjustCase{"COUNTA($F:$H)+F:F", 0, 0, kCD, "COUNTA($D:$F)+D:D"},
        AdjustCase{"SUM(1:3)+SUM($2:$5)", 0, 0, kCD, "SUM(1:3)+SUM($2:$5)"},
        AdjustCase{"SUM(A1:C1)+B:B", 0, 0, kB, "SUM(A1:B1)+#REF!"},
        // Intersection (space) and union (comma) operators.
        AdjustCase{"SUM(E1:E9 A5:H5)", 0, 0, kCD, "SUM(C1:C9 A5:F5)"},
        AdjustCase{"SUM((E1,F1,C1))", 0, 0, kCD, "SUM((C1,D1,#REF!))"}, AdjustCase{"E1\n+F1", 0, 0, kCD, "C1\n+D1"},
        AdjustCase{"SUM(E5#)", 0, 0, kCD, "SUM(C5#)"},
        // Beyond the last used column nothing needs to exist to move.
        AdjustCase{"A1+B1", 0, 0, ColumnDeletion{200, 16384}, "A1+B1"}));

// Which references point at the edited sheet.
INSTANTIATE_TEST_SUITE_P(
    Qualifiers, AdjustFormulaTest,
    testing::Values(
        // A formula on another sheet: only qualified references to the edited sheet move.
        AdjustCase{"Sheet1!E5+E5", 0, 1, kCD, "Sheet1!C5+E5"}, AdjustCase{"Sheet1!D5", 0, 1, kCD, "Sheet1!#REF!"},
        AdjustCase{"SUM(Sheet1!C1:D9)", 0, 1, kCD, "SUM(Sheet1!#REF!)"},
        AdjustCase{"sheet1!E5", 0, 1, kCD, "sheet1!C5"}, AdjustCase{"'Sheet1'!E5", 0, 1, kCD, "'Sheet1'!C5"},
        AdjustCase{"Sheet3!E5+Data!D1", 0, 1, kCD, "Sheet3!E5+Data!D1"},
        // The host's own name qualifying a reference on the host sheet.
        AdjustCase{"Sheet1!E5+E5", 0, 0, kCD, "Sheet1!C5+C5"},
        // Quoted names keep their quoting, and '' stays an apostrophe.
        AdjustCase{"'My Sheet'!E5+'My Sheet'!D1", 1, 0, kCD, "'My Sheet'!C5+'My Sheet'!#REF!"},
        AdjustCase{"'It''s'!$E$1:$F$2", 2, 0, kCD, "'It''s'!$C$1:$D$2"},
        AdjustCase{"'It''s'!E1+'My Sheet'!E1", 1, 2, kCD, "'It''s'!E1+'My Sheet'!C1"},
        AdjustCase{"'Sheet''s'!E1", 0, 1, kCD, "'Sheet''s'!E1"},
        AdjustCase{"Données!E5+Data!E5", 5, 0, kCD, "Données!C5+Data!E5"},
        // Sheet spans: one address for several sheets is left alone.
        AdjustCase{"SUM(Sheet1:Sheet3!E5)", 0, 4, kCD, "SUM(Sheet1:Sheet3!E5)"},
        AdjustCase{"SUM(Sheet1:Sheet3!E5)", 3, 4, kCD, "SUM(Sheet1:Sheet3!E5)"},
        AdjustCase{"SUM('My Sheet:Sheet3'!E5)", 2, 4, kCD, "SUM('My Sheet:Sheet3'!E5)"},
        AdjustCase{"SUM(Sheet1:Sheet1!E5,Sheet1:Sheet1!D5)", 0, 4, kCD, "SUM(Sheet1:Sheet1!C5,Sheet1:Sheet1!#REF!)"},
        // Other workbooks are never the edited sheet.
        AdjustCase{"[1]Sheet1!E5+'[1]Sheet1'!E5", 0, 0, kCD, "[1]Sheet1!E5+'[1]Sheet1'!E5"},
        AdjustCase{"'C:\\dir\\[b.xlsx]Sheet1'!E5+E5", 0, 0, kCD, "'C:\\dir\\[b.xlsx]Sheet1'!E5+C5"},
        AdjustCase{"[1]!Rate*E5", 0, 0, kCD, "[1]!Rate*C5"},
        // Workbook-level formulas (defined names, chart series) have no host sheet.
        AdjustCase{"E5+Sheet1!$E$1:$E$9", 0, -1, kCD, "E5+Sheet1!$C$1:$C$9"},
        AdjustCase{"Sheet1!$A:$B,Sheet1!$1:$2", 0, -1, kCD, "Sheet1!$A:$B,Sheet1!$1:$2"},
        AdjustCase{"Sheet1!$A:$B,Sheet1!$1:$2", 0, -1, ColumnDeletion{1, 1}, "Sheet1!$A:$A,Sheet1!$1:$2"},
        AdjustCase{"Sheet1!$A:$B,Sheet1!$1:$2", 0, -1, ColumnDeletion{1, 2}, "Sheet1!#REF!,Sheet1!$1:$2"},
        AdjustCase{"SERIES(Sheet1!$B$1,Sheet1!$A$2:$A$10,Sheet1!$D$2:$D$10,1)", 0, -1, kCD,
                   "SERIES(Sheet1!$B$1,Sheet1!$A$2:$A$10,Sheet1!#REF!,1)"},
        AdjustCase{"'My Sheet'!$F$2:$F$10", 1, -1, kCD, "'My Sheet'!$D$2:$D$10"}));

// Text that looks like a reference but is not one.
INSTANTIATE_TEST_SUITE_P(
    NotReferences, AdjustFormulaTest,
    testing::Values(AdjustCase{R"("E5"&E5)", 0, 0, kCD, R"("E5"&C5)"},
                    AdjustCase{R"("say ""E5"" 'x'!E5"&E5)", 0, 0, kCD, R"("say ""E5"" 'x'!E5"&C5)"},
                    AdjustCase{R"(CONCAT("Sheet1!E5",Sheet1!E5))", 0, 1, kCD, R"(CONCAT("Sheet1!E5",Sheet1!C5))"},
                    // Function names spelled like cells.
                    AdjustCase{"LOG10(E5)+ATAN2(E1,F1)+DAYS360(E1,E2)", 0, 0, kCD,
                               "LOG10(C5)+ATAN2(C1,D1)+DAYS360(C1,C2)"},
                    AdjustCase{"_xlfn.STDEV.S(E1:E9)", 0, 0, kCD, "_xlfn.STDEV.S(C1:C9)"},
                    // Within the sheet's bounds letters and digits make a cell; beyond them, a name.
                    AdjustCase{"abc1+XFE1+ABCD1+A0+A1048577+E5", 0, 0, kCD, "ABA1+XFE1+ABCD1+A0+A1048577+C5"},
                    AdjustCase{"Rate*E5+E5x+x.E5+R1C1", 0, 0, kCD, "Rate*C5+E5x+x.E5+R1C1"},
                    AdjustCase{"Sheet1!LocalName+TRUE", 0, 1, kCD, "Sheet1!LocalName+TRUE"},
                    // Error literals, also qualified ones.
                    AdjustCase{"IFERROR(E5,#N/A)+#REF!+Sheet1!#REF!", 0, 0, kCD, "IFERROR(C5,#N/A)+#REF!+Sheet1!#REF!"},
                    AdjustCase{"IF(#DIV/0!,#NAME?,#GETTING_DATA)&E1", 0, 0, kCD, "IF(#DIV/0!,#NAME?,#GETTING_DATA)&C1"},
                    // Structured references.
                    AdjustCase{"SUM(Table1[E5])+Table1[[#This Row],[E5]]+[@E5]+E5", 0, 0, kCD,
                               "SUM(Table1[E5])+Table1[[#This Row],[E5]]+[@E5]+C5"},
                    AdjustCase{"Table1[Col']x]+E5", 0, 0, kCD, "Table1[Col']x]+C5"},
                    // Array constants and numbers.
                    AdjustCase{"SUM({1,2;3,4})*E5", 0, 0, kCD, "SUM({1,2;3,4})*C5"},
                    AdjustCase{R"(MATCH(E1,{"E5","}"},0))", 0, 0, kCD, R"(MATCH(C1,{"E5","}"},0))"},
                    AdjustCase{"1E5+2.5E+3*E5+.5", 0, 0, kCD, "1E5+2.5E+3*C5+.5"}));

// Text that does not tokenize comes back as it was, even where it holds references.
INSTANTIATE_TEST_SUITE_P(Unparseable, AdjustFormulaTest,
                         testing::Values(AdjustCase{R"("open&E5)", 0, 0, kCD, R"("open&E5)"},
                                         AdjustCase{"E5+'My Sheet!E5", 0, 0, kCD, "E5+'My Sheet!E5"},
                                         AdjustCase{"E5+'Sheet1'E5", 0, 0, kCD, "E5+'Sheet1'E5"},
                                         AdjustCase{"E5+{1,2", 0, 0, kCD, "E5+{1,2"},
                                         AdjustCase{"E5+Table1[Col", 0, 0, kCD, "E5+Table1[Col"},
                                         AdjustCase{"E5+Sheet1!", 0, 1, kCD, "E5+Sheet1!"},
                                         AdjustCase{"", 0, 0, kCD, ""}));

TEST(AdjustFormulaSiteTest, QualifiedReferencesNeedTheSheetNames) {
  const FormulaSite unnamed{nullptr, 0, 0};
  EXPECT_EQ(AdjustFormulaForColumnDeletion("Sheet1!E5+E5", unnamed, kCD), "Sheet1!E5+C5");
}

TEST(AdjustFormulaTokenizerTest, CopiesEveryPrefixOfAFormulaExactly) {
  // A deletion that moves nothing must give back the text byte for byte, however it is cut: this
  // holds only if every token kind is copied whole and no cut token is read past its end.
  const char* formulas[] = {
      R"(IF('It''s'!$E$1:E9>0,"a""b",[1]Sheet1!A1)+SUM(Sheet1:Sheet3!B2,Table1[[#This Row],[x]]))",
      R"(_xlfn.STDEV.S({1,"}";#N/A,2.5E+3})+#DIV/0!+LOG10(A:C)+$1:$3+'C:\d\[b.xlsx]S'!A1)",
  };
  const FormulaSite site{&kSheets, 0, 0};
  for (const std::string formula : formulas) {
    for (size_t length = 0; length <= formula.size(); ++length) {
      const std::string cut = formula.substr(0, length);
      EXPECT_EQ(AdjustFormulaForColumnDeletion(cut, site, ColumnDeletion{0, 0}), cut);
      EXPECT_EQ(AdjustFormulaForColumnDeletion(cut, site, ColumnDeletion{16000, 16384}), cut);
    }
  }
}

// Table Sales stands in A..F of the edited sheet; deleting B..C takes Amount and Unit Price.
// Table Gone loses every column.
const std::vector<TableEdit> kTables = {
    {"Sales",
     {{"Key", false}, {"Amount", true}, {"Unit Price", true}, {"Q#1", false}, {"Total", false}, {"It's", false}}},
    {"Gone", {{"A", true}, {"B", true}}},
};
constexpr ColumnDeletion kBC{2, 3};

struct StructuredCase {
  const char* formula;
  const char* host_table;
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const StructuredCase& c) {
  return os << '[' << c.formula << "] in table [" << c.host_table << ']';
}

class StructuredReferenceTest : public testing::TestWithParam<StructuredCase> {};

TEST_P(StructuredReferenceTest, Rewrites) {
  const StructuredCase& c = GetParam();
  FormulaSite site{&kSheets, 0, 0, &kTables, c.host_table};
  EXPECT_EQ(AdjustFormulaForColumnDeletion(c.formula, site, kBC), c.expected) << c;
}

INSTANTIATE_TEST_SUITE_P(
    DeletedColumns, StructuredReferenceTest,
    testing::Values(StructuredCase{"SUM(Sales[Amount])", "", "SUM(#REF!)"},
                    StructuredCase{"SUM(sales[AMOUNT])+SALES[key]", "", "SUM(#REF!)+SALES[key]"},
                    StructuredCase{"Sales[Unit Price]*Sales[[Unit Price]]", "", "#REF!*#REF!"},
                    StructuredCase{"Sales[@Amount]+Sales[@Key]", "", "#REF!+Sales[@Key]"},
                    StructuredCase{"Sales[[#This Row],[Amount]]", "", "#REF!"},
                    StructuredCase{"Sales[[#Headers],[#Data],[Amount]]&Sales[[#Totals],[Total]]", "",
                                   "#REF!&Sales[[#Totals],[Total]]"},
                    // Escaped names are read unescaped.
                    StructuredCase{"Sales[Q'#1]+Sales[[#Headers],[Q'#1]]+Sales[It''s]", "",
                                   "Sales[Q'#1]+Sales[[#Headers],[Q'#1]]+Sales[It''s]"},
                    // The whole table, its parts and columns it does not list stay.
                    StructuredCase{"ROWS(Sales[#All])+ROWS(Sales[#Data])+ROWS(Sales)+ROWS(Sales[])", "",
                                   "ROWS(Sales[#All])+ROWS(Sales[#Data])+ROWS(Sales)+ROWS(Sales[])"},
                    StructuredCase{"Sales[Nothing]+Other[Amount]", "", "Sales[Nothing]+Other[Amount]"},
                    // Next to plain references, which move as ever.
                    StructuredCase{"Sales[Amount]+E5+Sales[Total]", "", "#REF!+C5+Sales[Total]"},
                    // Only where the whole table goes does its bare name, or any part of it, become #REF!.
                    StructuredCase{"ROWS(Gone)+ROWS(Gone[#All])+gone[[#Headers],[A]]", "",
                                   "ROWS(#REF!)+ROWS(#REF!)+#REF!"}));

INSTANTIATE_TEST_SUITE_P(
    Spans, StructuredReferenceTest,
    testing::Values(
        // An end that is deleted moves to the nearest surviving column inside the span.
        StructuredCase{"SUM(Sales[[Amount]:[Total]])", "", "SUM(Sales[[Q'#1]:[Total]])"},
        StructuredCase{"SUM(Sales[[Key]:[Unit Price]])", "", "SUM(Sales[[Key]:[Key]])"},
        StructuredCase{"SUM(Sales[[Key]:[Total]])", "", "SUM(Sales[[Key]:[Total]])"},
        StructuredCase{"SUM(Sales[[Unit Price]:[It''s]])", "", "SUM(Sales[[Q'#1]:[It''s]])"},
        StructuredCase{"SUM(Sales[[Amount]:[Unit Price]])", "", "SUM(#REF!)"},
        // Written right to left, each end keeps its side.
        StructuredCase{"SUM(Sales[[Total]:[Amount]])", "", "SUM(Sales[[Total]:[Q'#1]])"},
        StructuredCase{"SUM(Sales[[Unit Price]:[Amount]])", "", "SUM(#REF!)"},
        // Item keywords, the current row and spaces are kept.
        StructuredCase{"Sales[[#This Row], [Amount]:[Total]]", "", "Sales[[#This Row], [Q'#1]:[Total]]"},
        StructuredCase{"Sales[@[Amount]:[Total]]", "", "Sales[@[Q'#1]:[Total]]"},
        StructuredCase{"Sales[[#Headers],[#Data],[amount]:[key]]", "", "Sales[[#Headers],[#Data],[Key]:[key]]"}));

INSTANTIATE_TEST_SUITE_P(
    Unqualified, StructuredReferenceTest,
    testing::Values(
        // Inside a table, a reference without a table name means that table.
        StructuredCase{"[@Amount]*2+[@Key]", "Sales", "#REF!*2+[@Key]"},
        StructuredCase{"[[#This Row],[Amount]:[Total]]", "sales", "[[#This Row],[Q'#1]:[Total]]"},
        StructuredCase{"SUM([Unit Price])", "Gone", "SUM(#REF!)"},
        // Outside any table, or in a table that loses nothing, nothing is known about it.
        StructuredCase{"[@Amount]*2", "", "[@Amount]*2"}, StructuredCase{"[@Amount]*2", "Other", "[@Amount]*2"},
        // Another workbook's table and external references are not ours.
        StructuredCase{"[1]!Sales[Amount]+[1]Sheet1!E5+[2]!Gone", "Sales", "[1]!Sales[Amount]+[1]Sheet1!E5+[2]!Gone"}));

INSTANTIATE_TEST_SUITE_P(
    NotAdjusted, StructuredReferenceTest,
    testing::Values(StructuredCase{R"("Sales[Amount]"&Sales[Key])", "", R"("Sales[Amount]"&Sales[Key])"},
                    // A function that shares a name with a table is called, not referenced.
                    StructuredCase{"Gone(1)", "", "Gone(1)"},
                    // Shapes no table reference takes are kept as written; the rest still moves.
                    StructuredCase{"Sales[[Amount],[Total]]+E5", "", "Sales[[Amount],[Total]]+C5"},
                    StructuredCase{"Sales[[Amount]:[Total]:[Key]]+E5", "", "Sales[[Amount]:[Total]:[Key]]+C5"},
                    StructuredCase{"Sales[[Amount]x]+E5", "", "Sales[[Amount]x]+C5"},
                    StructuredCase{"Sales[[Amount]+E5", "", "Sales[[Amount]+E5"}));

TEST(StructuredReferenceSiteTest, WithoutTablesStructuredReferencesStay) {
  const std::vector<TableEdit> none;
  for (const FormulaSite& site : {FormulaSite{&kSheets, 0, 0}, FormulaSite{&kSheets, 0, 0, &none, "Sales"}}) {
    EXPECT_EQ(AdjustFormulaForColumnDeletion("Sales[Amount]+[@Amount]+Gone+E5", site, kBC),
              "Sales[Amount]+[@Amount]+Gone+C5");
  }
}

TEST(StructuredReferenceSiteTest, CopiesEveryPrefixOfAFormulaExactly) {
  // Cut anywhere, a formula whose structured references name no deleted column comes back whole.
  const std::string formula = "SUM(Sales[[#This Row],[Key]:[Total]])+[@Q'#1]+[1]!Sales[Amount]+Sales[It''s]";
  FormulaSite site{&kSheets, 0, 0, &kTables, "Sales"};
  for (size_t length = 0; length <= formula.size(); ++length) {
    const std::string cut = formula.substr(0, length);
    EXPECT_EQ(AdjustFormulaForColumnDeletion(cut, site, ColumnDeletion{0, 0}), cut);
  }
}

struct TranslateCase {
  const char* formula;
  int rows;
  int columns;
  const char* expected;
};

TEST(TranslateFormulaTest, MovesRelativePartsOnly) {
  const TranslateCase cases[] = {
      {"A1+$B$2", 1, 1, "B2+$B$2"},
      {"$A1+A$1", 2, 3, "$A3+D$1"},
      {"a1", 0, 0, "a1"},
      {"A2", -1, 0, "A1"},
      {"SUM(B2:C3)", -1, -1, "SUM(A1:B2)"},
      {"SUM(A:A)+$A:$A", 5, 1, "SUM(B:B)+$A:$A"},
      {"SUM(1:1)+$1:$1", 1, 5, "SUM(2:2)+$1:$1"},
      {"'My Sheet'!B2:C3", 1, 1, "'My Sheet'!C3:D4"},
      {"Sheet1:Sheet3!B2", 1, 0, "Sheet1:Sheet3!B3"},
      {"[1]Sheet1!A1", 1, 0, "[1]Sheet1!A2"},
      {R"("A1"&A1&LOG10(A1))", 1, 0, R"("A1"&A2&LOG10(A2))"},
      {"Table1[Col]+Rate", 1, 1, "Table1[Col]+Rate"},
      // Pushed off the sheet.
      {"A2+A1", -1, 0, "A1+#REF!"},
      {"SUM(A1:B2)", 0, -1, "SUM(#REF!)"},
      {"SUM($A$1:B2)", 0, -2, "SUM(#REF!)"},
      {"Sheet2!A1", -1, 0, "Sheet2!#REF!"},
      {"XFD1+A1048576", 1, 1, "#REF!+#REF!"},
      {"B:B", 0, 16383, "#REF!"},
      {R"("x&A1)", 1, 0, R"("x&A1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TranslateFormula(c.formula, c.rows, c.columns), c.expected)
        << c.formula << " by " << c.rows << ',' << c.columns;
  }
}

TEST(AdjustRangeListTest, ShiftsShrinksAndDrops) {
  const std::pair<const char*, const char*> cases[] = {
      {"A1:C3 E5", "A1:B3 D5"},
      {"B1:B9 E5", "D5"},
      {"B2", ""},
      {"A1  C1", "A1 B1"},
      {"", ""},
      {"A:A B:C 1:3", "A:A B:B 1:3"},
      {"$B$2:$D$4", "$B$2:$C$4"},
      {"name A1:C3", "name A1:B3"},
  };
  for (const auto& [ranges, expected] : cases) {
    EXPECT_EQ(AdjustRangeList(ranges, kB), expected) << ranges;
  }
}

TEST(AdjustRangeTest, OneRange) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"A1:E5", "A1:C5"}, {"C1:D5", std::nullopt},    {"B7", "B7"},
      {"E7", "C7"},       {"D7", std::nullopt},       {"C:E", "C:C"},
      {"1:3", "1:3"},     {"Sheet1!E5", "Sheet1!E5"}, {"E5 F5", "E5 F5"},
  };
  for (const auto& [range, expected] : cases) EXPECT_EQ(AdjustRange(range, kCD), expected) << range;
}

}  // namespace
}  // namespace spreadsheet::refs
