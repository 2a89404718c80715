// Tests for the XLS backend on workbooks written by LibreOffice: open, delete columns, write, read back.
#include <gsf/gsf.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "biff_builder.h"
#include "core/error.h"
#include "spreadsheet/backend.h"
#include "spreadsheet/xls/ole_container.h"
#include "spreadsheet/xls/workbook_view.h"

namespace spreadsheet::xls {
namespace {

namespace fs = std::filesystem;

// Joins the fixture root, fixed at build time by PELLARINE_FIXTURES, with the xls subfolder, so
// every test reads its workbooks from one shared place.
std::string Fixture(const std::string& name) { return std::string(PELLARINE_FIXTURES) + "/xls/" + name; }

class XlsBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Adding the process id and the test name gives each test its own folder, so parallel runs and
    // tests writing the same fixture name never share output; TearDown removes the folder again.
    dir_ = fs::temp_directory_path() / ("xls_backend_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Deletes columns of the active sheet of a fixture, writes it, and returns what was written.
  WorkbookView DeleteAndReadBack(const std::string& fixture, int first, int last) {
    auto book = OpenXlsBackend(Fixture(fixture));
    // Columns are 1-based and inclusive: 2, 2 deletes column B, as the expectations below show,
    // and only the active sheet loses them.
    book->DeleteColumns(book->ActiveSheetIndex(), first, last);
    // Output is named after the fixture, so repeated calls in one test, as in the case loops,
    // overwrite the same file.
    const std::string out = (dir_ / fixture).string();
    book->WriteTo(out);
    WorkbookView view = ViewWorkbookFile(out);
    // EXPECT rather than ASSERT, so the view is still returned and the caller's checks still run
    // when problems are reported.
    EXPECT_EQ(view.problems, std::vector<std::string>{});
    return view;
  }

  fs::path dir_;
};

// Keys are A1 addresses built from zero-based (row, column) with a single column letter, so (4, 1)
// becomes "B5"; cells without a formula are left out.
std::map<std::string, std::string> Formulas(const SheetView& sheet) {
  std::map<std::string, std::string> formulas;
  for (const auto& [at, cell] : sheet.cells) {
    if (!cell.formula.empty())
      formulas[std::string(1, static_cast<char>('A' + at.second)) + std::to_string(at.first + 1)] = cell.formula;
  }
  return formulas;
}

// "(none)" marks an absent cell, so it stays distinct from a cell whose value is the empty string.
std::string Value(const SheetView& sheet, int row, int column) {
  const auto cell = sheet.cells.find({row, column});
  return cell == sheet.cells.end() ? "(none)" : cell->second.value;
}

TEST_F(XlsBackendTest, ReportsSheetsAndTheActiveOne) {
  auto book = OpenXlsBackend(Fixture("second_active.xls"));
  // The fixture has its second sheet active, so tests relying on ActiveSheetIndex act on index 1,
  // not on the first sheet.
  EXPECT_EQ(book->SheetCount(), 2);
  EXPECT_EQ(book->SheetName(0), "First");
  EXPECT_EQ(book->SheetName(1), "Second");
  EXPECT_EQ(book->ActiveSheetIndex(), 1);
  // 256 columns (A..IV) is the format's limit; DeleteColumns accepts 1..256, as the wide.xls test
  // checks.
  EXPECT_EQ(book->MaxColumns(), 256);
}

TEST_F(XlsBackendTest, CellsOfEveryKindShiftLeft) {
  const SheetView sheet = DeleteAndReadBack("cells.xls", 2, 2).sheets[0];
  // Deleting B drops each row's second value, and the old F moves to E, so zero-based column 5 is
  // empty in every row.
  const std::vector<std::vector<std::string>> expected = {
      {"11", "13", "14", "15", "16", "(none)"},
      {"21", "23", "24", "25", "26", "(none)"},
      {"31", "33", "34", "35", "36", "(none)"},
      {"text A", "TRUE", "2.5", "#DIV/0!", "last", "(none)"},
  };
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 6; ++c) EXPECT_EQ(Value(sheet, r, c), expected[r][c]) << "row " << r << " column " << c;
  }
  // Rows 0..3 give 4 and columns 0..4 give 5, so the second and fourth entries are one past the
  // last used row and column.
  EXPECT_EQ(sheet.dimensions, (std::array<int, 4>{0, 4, 0, 5}));
}

TEST_F(XlsBackendTest, ColumnWidthsAndHiddenColumnsMoveWithTheirColumns) {
  const SheetView before = ViewWorkbookFile(Fixture("cells.xls")).sheets[0];
  const SheetView after = DeleteAndReadBack("cells.xls", 2, 2).sheets[0];
  // column_infos entries cover columns info[0]..info[1] with width info[2]; -1 means no entry
  // covers the column.
  const auto width = [](const SheetView& sheet, int column) {
    for (const auto& info : sheet.column_infos) {
      if (info[0] <= column && column <= info[1]) return info[2];
    }
    return -1;
  };
  EXPECT_EQ(width(after, 0), width(before, 0));
  // After the deletion, zero-based column c holds what column c + 1 held, e.g. the new B carries
  // the old C's width and hidden flag.
  for (int column = 1; column < 5; ++column) EXPECT_EQ(width(after, column), width(before, column + 1)) << column;
}

TEST_F(XlsBackendTest, FormulasFollowTheirReferences) {
  const SheetView sheet = DeleteAndReadBack("formulas.xls", 2, 2).sheets[0];
  // The trailing comments give each cell's formula before the deletion; the addresses are those
  // after it.
  const std::map<std::string, std::string> expected = {
      {"A5", "#REF!"},       // =B1
      {"B5", "SUM(A1:C1)"},  // =SUM(A1:D1) shrinks
      {"C5", "$C$2*2"},      // =$D$2*2
      {"D5", "SUM(#REF!)"},  // =SUM(B1:B3)
      {"A6", "SUM(A1:D3)"},
      // the filled-down (shared) block, each cell with its own references
      {"A7", "B1+C1"},
      {"A8", "B2+C2"},
      {"A9", "B3+C3"},
      {"A10", "B4+C4"},
      {"A11", "B5+C5"},
      {"B7", "A1*2"},
      {"B8", "A2*2"},
      {"B9", "A3*2"},
      {"B10", "A4*2"},
      {"B11", "A5*2"},
  };
  EXPECT_EQ(Formulas(sheet), expected);
  // A5 (row 4, column 0) is checked for its stored value as well as its formula.
  EXPECT_EQ(Value(sheet, 4, 0), "#REF!") << "a formula that lost its reference shows #REF!, not a stale value";
}

TEST_F(XlsBackendTest, ARangeOfColumnsEqualsDeletingTheFirstRepeatedly) {
  const WorkbookView once = DeleteAndReadBack("formulas.xls", 2, 3);
  auto book = OpenXlsBackend(Fixture("formulas.xls"));
  // After the first deletion the old C sits at column 2, so deleting 2 again removes what 2..3
  // removes at once.
  book->DeleteColumns(0, 2, 2);
  book->DeleteColumns(0, 2, 2);
  const std::string out = (dir_ / "twice.xls").string();
  book->WriteTo(out);
  const WorkbookView twice = ViewWorkbookFile(out);
  EXPECT_EQ(Formulas(once.sheets[0]), Formulas(twice.sheets[0]));
  // The cell count is compared too, so a stray or missing empty cell would still show.
  EXPECT_EQ(once.sheets[0].cells.size(), twice.sheets[0].cells.size());
}

TEST_F(XlsBackendTest, MergedRangesShrinkMoveOrGo) {
  const SheetView sheet = DeleteAndReadBack("merges.xls", 2, 2).sheets[0];
  // A1:C1 -> A1:B1; B2:B3 gone; D4:E5 -> C4:D5; A6:B6 would be one cell, so no merge.
  EXPECT_EQ(sheet.merges, (std::vector<CellRange>{{0, 0, 0, 1}, {3, 4, 2, 3}}));
}

TEST_F(XlsBackendTest, DefinedNamesPrintAreaAndTitlesFollow) {
  const WorkbookView view = DeleteAndReadBack("names.xls", 2, 2);
  std::map<std::string, std::string> names;
  // Names are keyed by name alone; the fixture's names are assumed to be distinct.
  for (const NameView& name : view.names) names[name.name] = name.formula;
  EXPECT_EQ(names["LeftCol"], "Names!$A$1:$A$4");
  EXPECT_EQ(names["GoneCol"], "Names!#REF!");
  EXPECT_EQ(names["Wide"], "Names!$A$1:$D$4");
  EXPECT_EQ(names["RightCell"], "Names!$C$2");
  EXPECT_EQ(names["Print_Area"], "Names!$A$1:$C$4");
  EXPECT_EQ(names["_xlnm.Print_Titles"], "Names!B$1:B$65536");  // B:C with B deleted
}

TEST_F(XlsBackendTest, PrintTitlesWithNothingLeftGoAndTheNamesAfterThemKeepTheirUsers) {
  // Titles has print titles B:C and a print area A1:A4,B1:C4; "Later" (Titles!$E$1) is defined
  // after them and used on Other, which has print titles of its own.
  using Names = std::vector<std::pair<std::string, std::string>>;
  // The sheet number joins the key so sheet-local names of the same name stay apart; a vector
  // keeps their stored order.
  const auto names_of = [](const WorkbookView& view) {
    Names names;
    for (const NameView& name : view.names)
      names.emplace_back(name.name + "@" + std::to_string(name.sheet), name.formula);
    return names;
  };
  // Checking the fixture first pins down the starting names, so the later comparison shows exactly
  // what the deletion changed.
  EXPECT_EQ(names_of(ViewWorkbookFile(Fixture("print_names.xls"))),
            (Names{{"Print_Titles@2", "Other!$A$1:$IV$1"},
                   {"Print_Area@1", "(Titles!$A$1:$A$4,Titles!$B$1:$C$4)"},
                   {"Print_Titles@1", "Titles!$B$1:$C$65536"},
                   {"Later@0", "Titles!$E$1"}}));
  // Deleting B..C leaves the print titles with no column, so that name goes, the print area keeps
  // only its A part, and Later's E1 becomes C1.
  const WorkbookView view = DeleteAndReadBack("print_names.xls", 2, 3);
  EXPECT_EQ(names_of(view), (Names{{"Print_Titles@2", "Other!$A$1:$IV$1"},
                                   {"Print_Area@1", "Titles!$A$1:$A$4"},
                                   {"Later@0", "Titles!$C$1"}}));
  // On Other, A4 must still read Later, so removing an earlier name must not make its formula
  // point at a different name.
  EXPECT_EQ(Formulas(view.sheets.at(1)),
            (std::map<std::string, std::string>{{"A4", "Later*2"}, {"B4", "SUM(Titles!A1:C1)"}}));
}

TEST_F(XlsBackendTest, ConditionalFormatsAndValidationsFollowOrGo) {
  const SheetView sheet = DeleteAndReadBack("rules.xls", 2, 2).sheets[0];
  ASSERT_EQ(sheet.conditional_formats.size(), 1u) << "the rule on B alone is gone";
  // The surviving rule now covers rows 1..5 in columns B..C after the shift.
  EXPECT_EQ(sheet.conditional_formats[0].ranges, (std::vector<CellRange>{{0, 4, 1, 2}}));
  EXPECT_EQ(sheet.conditional_formats[0].formulas, (std::vector<std::string>{"$C1>30"}));
  ASSERT_EQ(sheet.validations.size(), 1u) << "the validation on B alone is gone";
  EXPECT_EQ(sheet.validations[0].ranges, (std::vector<CellRange>{{0, 2, 2, 3}}));
  EXPECT_EQ(sheet.validations[0].formulas, (std::vector<std::string>{"0", "$D$1"}));
}

TEST_F(XlsBackendTest, DeletingPartOfAnArrayIsRefusedAndChangesNothing) {
  auto book = OpenXlsBackend(Fixture("array.xls"));
  // Columns 2 and 3 each cut the array's columns, so each call must throw core::Error.
  for (int column : {2, 3}) EXPECT_THROW(book->DeleteColumns(0, column, column), core::Error) << column;
  const std::string out = (dir_ / "array.xls").string();
  book->WriteTo(out);
  // The file written after both refusals must hold the fixture's formulas unchanged, so a refused
  // call leaves the workbook as it was.
  EXPECT_EQ(Formulas(ViewWorkbookFile(out).sheets[0]), Formulas(ViewWorkbookFile(Fixture("array.xls")).sheets[0]));
}

TEST_F(XlsBackendTest, ArraysMoveWhenWhollyOutsideOrInsideTheDeletion) {
  const SheetView right = DeleteAndReadBack("array.xls", 4, 4).sheets[0];  // D: right of the array
  // Column D lies right of the array, so the array keeps its place and the SUM that covers it is
  // unchanged.
  EXPECT_EQ(Formulas(right).at("B5"), "{=A1:B2*10}");
  EXPECT_EQ(Formulas(right).at("D5"), "SUM(B5:C6)");
  const SheetView gone = DeleteAndReadBack("array.xls", 2, 3).sheets[0];  // B..C: the whole array
  // Deleting B..C removes the whole array, so its cells go and the SUM that covered it loses its
  // reference.
  EXPECT_EQ(Formulas(gone), (std::map<std::string, std::string>{{"C5", "SUM(#REF!)"}}));
}

TEST_F(XlsBackendTest, OnlyTheActiveSecondSheetLosesColumnsAndOtherSheetsFollowIt) {
  const WorkbookView view = DeleteAndReadBack("second_active.xls", 2, 2);
  // The active sheet index is written back unchanged.
  EXPECT_EQ(view.active_sheet, 1);
  const SheetView& first = view.sheets[0];
  const SheetView& second = view.sheets[1];
  EXPECT_EQ(Value(first, 0, 1), "12") << "the first sheet keeps its cells";
  EXPECT_EQ(Value(second, 0, 1), "13");
  // The first sheet keeps its cells, but its references into Second follow Second's shift:
  // Second!C1 becomes Second!B1.
  EXPECT_EQ(Formulas(first), (std::map<std::string, std::string>{
                                 {"A5", "Second!B1"}, {"B5", "Second!#REF!"}, {"C5", "SUM(Second!A1:C1)"}}));
  EXPECT_EQ(Formulas(second), (std::map<std::string, std::string>{{"A5", "First!B1"}}));
  EXPECT_EQ(Value(first, 4, 1), "#REF!") << "the formula that lost its cell shows #REF! before any recalculation";
  // A5 on the first sheet now reads Second!B1, which holds the old C1, so its stored 13 stays
  // correct.
  EXPECT_EQ(Value(first, 4, 0), "13") << "a formula that only moved keeps its value";
}

TEST_F(XlsBackendTest, CommentsLinksAndDrawingAnchorsFollow) {
  const SheetView sheet = DeleteAndReadBack("sheet_parts.xls", 2, 2).sheets[0];
  // Hyperlinks are kept as ranges, notes as zero-based (row, column) pairs.
  EXPECT_EQ(sheet.hyperlinks, (std::vector<CellRange>{{3, 3, 3, 3}})) << "E4 moves to D4, B5's link goes";
  // D2 moves to C2; the comment of deleted B3 goes with its cell.
  EXPECT_EQ(sheet.notes, (std::vector<std::pair<int, int>>{{1, 2}}));
  EXPECT_EQ(sheet.anchors.size(), 1u);
  // Each anchor is a pair of columns, first to last, and must not come out reversed.
  for (const auto& anchor : sheet.anchors) EXPECT_LE(anchor.first, anchor.second);
}

// comments.xls: comments on A2, B3, C3, D3, C5, F6; a chart on B8:C12 and one on E8:F12, both
// moving and sizing with their cells. LibreOffice reads the results the same way (checked by hand).
TEST_F(XlsBackendTest, CommentsGoWithTheirCellsAndDrawingsWithTheirColumns) {
  using Notes = std::map<std::pair<int, int>, std::string>;
  // Each case gives a deletion, the comment texts expected by zero-based (row, column), and the
  // column pairs of the chart anchors left.
  const struct {
    int first, last;
    Notes notes;
    std::vector<std::pair<int, int>> charts;  // anchors' columns
  } cases[] = {
      // B3 goes; C3 moves into its place and must be the only comment there.
      {2,
       2,
       {{{1, 0}, "note on A2"},
        {{2, 1}, "note on C3"},
        {{2, 2}, "note on D3"},
        {{4, 1}, "note on C5"},
        {{5, 4}, "note on F6"}},
       {{1, 1}, {3, 4}}},
      // B..C: the chart lying wholly inside goes too.
      {2, 3, {{{1, 0}, "note on A2"}, {{2, 1}, "note on D3"}, {{5, 3}, "note on F6"}}, {{2, 3}}},
      // C: the chart on B..C shrinks to B and stays.
      {3,
       3,
       {{{1, 0}, "note on A2"}, {{2, 1}, "note on B3"}, {{2, 2}, "note on D3"}, {{5, 4}, "note on F6"}},
       {{1, 1}, {3, 4}}},
      {1, 6, {}, {}},
  };
  for (const auto& c : cases) {
    // Labels every failure with the deleted columns, since all cases share one test.
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    const SheetView sheet = DeleteAndReadBack("comments.xls", c.first, c.last).sheets[0];
    EXPECT_EQ(sheet.note_texts, c.notes);
    // The comments' own anchors come first and are hidden in column A; the charts' follow.
    ASSERT_EQ(sheet.anchors.size(), c.notes.size() + c.charts.size());
    // Skips the comment anchors, which come first, and compares only the charts' column pairs.
    EXPECT_EQ(std::vector(sheet.anchors.begin() + static_cast<std::ptrdiff_t>(c.notes.size()), sheet.anchors.end()),
              c.charts);
  }
}

// controls.xls: check boxes linked to $E$3 and $B$2, a list box filled from $A$1:$D$4, and on
// the other sheet a check box linked to Controls!$F$1.
TEST_F(XlsBackendTest, FormControlLinksFollowTheirColumns) {
  const WorkbookView before = ViewWorkbookFile(Fixture("controls.xls"));
  // Object formulas are listed in the order the controls appear on each sheet.
  ASSERT_EQ(before.sheets.at(0).object_formulas, (std::vector<std::string>{"$E$3", "$B$2", "$A$1:$D$4"}));
  ASSERT_EQ(before.sheets.at(1).object_formulas, std::vector<std::string>{"Controls!$F$1"});
  const WorkbookView view = DeleteAndReadBack("controls.xls", 2, 3);
  // Deleting C..D moves E3 to C3, loses B2? no: B2 stays left of the cut, but its column is
  // unchanged only outside 2..3, and here B is column 2, so B2's link becomes #REF!; the list's
  // A..D range shrinks to A..B.
  EXPECT_EQ(view.sheets.at(0).object_formulas, (std::vector<std::string>{"$C$3", "#REF!", "$A$1:$B$4"}));
  // The other sheet's link into Controls follows the shift too: F1 becomes D1.
  EXPECT_EQ(view.sheets.at(1).object_formulas, std::vector<std::string>{"Controls!$D$1"});
}

// autofilter.xls: an AutoFilter on A1:E6 (an arrow object per column) with criteria on B and D.
TEST_F(XlsBackendTest, AutoFilterColumnsFollowTheirColumns) {
  // arrows is -1 where no filter should remain; criteria are zero-based columns, e.g. {1, 3} for B
  // and D.
  const struct {
    int first, last;
    std::string range;
    int arrows;
    std::vector<int> criteria;
  } cases[] = {
      {2, 2, "Filter!$A$1:$D$6", 4, {2}},  // B's criterion goes, D's moves to C
      {4, 4, "Filter!$A$1:$D$6", 4, {1}},
      {6, 6, "Filter!$A$1:$E$6", 5, {1, 3}},  // right of the range: nothing moves
      {1, 5, "Filter!#REF!", -1, {}},         // the whole range: no filter left
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    const WorkbookView view = DeleteAndReadBack("autofilter.xls", c.first, c.last);
    // The filter's range is the workbook's only defined name, so names[0] is it.
    ASSERT_EQ(view.names.size(), 1u);
    EXPECT_EQ(view.names[0].formula, c.range);
    EXPECT_EQ(view.sheets[0].filter_arrows, c.arrows);
    EXPECT_EQ(view.sheets[0].filter_criteria, c.criteria);
    // std::max turns -1 into 0, so a removed filter must also leave no arrow objects.
    EXPECT_EQ(static_cast<int>(view.sheets[0].anchors.size()), std::max(c.arrows, 0)) << "one arrow object per column";
  }
}

TEST_F(XlsBackendTest, TheLastColumnIsValidAndColumnsBeyondAreRefused) {
  // 256 is IV, the last valid column; the value in IU, zero-based 254, stays put and IV comes out
  // empty.
  const SheetView sheet = DeleteAndReadBack("wide.xls", 256, 256).sheets[0];
  EXPECT_EQ(Value(sheet, 0, 254), "255");
  EXPECT_EQ(Value(sheet, 0, 255), "(none)");
  // A3 referred into the deleted column, so it loses its reference.
  EXPECT_EQ(Formulas(sheet).at("A3"), "#REF!");
  auto book = OpenXlsBackend(Fixture("wide.xls"));
  EXPECT_THROW(book->DeleteColumns(0, 257, 257), core::Error);
  // 257 and 0 both lie outside 1..256 and must be refused.
  EXPECT_THROW(book->DeleteColumns(0, 0, 0), core::Error);
}

// With every column gone, the selection has no column to move into but the first: it must not
// name one past the format's last.
TEST_F(XlsBackendTest, DeletingEveryColumnLeavesTheSelectionOnTheFirst) {
  // Deleting 1..256 removes every column, so no cell may remain.
  const SheetView sheet = DeleteAndReadBack("cells.xls", 1, 256).sheets[0];
  ASSERT_FALSE(sheet.selection.empty());
  for (const CellRange& range : sheet.selection) {
    EXPECT_EQ(range.col_first, 0);
    EXPECT_EQ(range.col_last, 0);
  }
  EXPECT_TRUE(sheet.cells.empty());
}

// Every stream and storage beside the workbook, with the root's class id, survives unchanged.
TEST_F(XlsBackendTest, OtherStreamsAndTheClassIdAreCopied) {
  const auto read_all = [](const std::string& path) {
    // Opens the file with libgsf and reads each child of the root into bytes, keyed by its name.
    GsfInput* input = gsf_input_stdio_new(path.c_str(), nullptr);
    GsfInfile* ole = gsf_infile_msole_new(input, nullptr);
    std::map<std::string, Bytes> streams;
    for (int i = 0; i < gsf_infile_num_children(ole); ++i) {
      GsfInput* child = gsf_infile_child_by_index(ole, i);
      Bytes data(static_cast<std::size_t>(gsf_input_size(child)));
      // Zero-sized children are stored empty without a read.
      if (!data.empty()) gsf_input_read(child, data.size(), data.data());
      streams[gsf_infile_name_by_index(ole, i)] = data;
      g_object_unref(child);
    }
    guint8 clsid[16] = {};
    gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole), clsid);
    // The root's class id is stored under a key no stream uses, so the one map comparison covers
    // it too.
    streams["(class id)"] = Bytes(clsid, clsid + 16);
    g_object_unref(ole);
    g_object_unref(input);
    return streams;
  };
  auto before = read_all(Fixture("cells.xls"));
  DeleteAndReadBack("cells.xls", 2, 2);
  auto after = read_all((dir_ / "cells.xls").string());
  // More than two entries means the fixture has streams beyond Workbook and the class id, so the
  // comparison checks something.
  ASSERT_GT(before.size(), 2u) << "the fixture holds summary streams beside the workbook";
  // Workbook must differ after a deletion; removing it from both maps leaves only what must match
  // byte for byte.
  EXPECT_NE(before["Workbook"], after["Workbook"]);
  before.erase("Workbook");
  after.erase("Workbook");
  EXPECT_EQ(before, after);
}

TEST_F(XlsBackendTest, OpenSaysWhatTheFileIs) {
  const std::string text = (dir_ / "text.xls").string();
  std::ofstream(text) << "<html><body>not a workbook</body></html>";
  const std::string book95 = (dir_ / "book95.xls").string();
  // A compound file whose only stream is called Book rather than Workbook.
  testing::WriteCompoundFile(book95, {{"Book", Bytes(64, 0)}});
  const std::string no_workbook = (dir_ / "other.xls").string();
  testing::WriteCompoundFile(no_workbook, {{"WordDocument", Bytes(64, 0)}});
  const std::string encrypted = (dir_ / "encrypted.xls").string();
  testing::WriteCompoundFile(
      encrypted, {{"Workbook", testing::BuildStream({{}}, 0, testing::Record(rt::kFilePass, Bytes(6, 1)))}});
  const struct {
    std::string path, says;
  } cases[] = {
      {(dir_ / "missing.xls").string(), "does not exist"},
      {text, "not an OLE2 compound document"},
      {book95, "Excel 5.0/95"},
      {no_workbook, "no Workbook stream"},
      {encrypted, "encrypted"},
  };
  for (const auto& c : cases) {
    // Each path must fail with core::Error whose message holds the expected phrase; any other
    // exception escapes and fails the test.
    try {
      OpenXlsBackend(c.path);
      ADD_FAILURE() << "opened " << c.path;
    } catch (const core::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace spreadsheet::xls
