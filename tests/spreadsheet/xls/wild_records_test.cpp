// Records met in XLS workbooks from the wild: earlier record numbers, protection, pivot tables, anchors, print titles.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "biff_builder.h"
#include "core/error.h"
#include "spreadsheet/xls/workbook_edit.h"
#include "spreadsheet/xls/workbook_view.h"

namespace spreadsheet::xls {
namespace {

using testing::Cat;
using testing::Le16;
using testing::Le32;
using testing::Record;

Bytes Number(int row, int column, int xf = 15) {
  return Record(rt::kNumber, Cat({Le16(row), Le16(column), Le16(xf), Le32(0),
                                  Le32(0x40000000u + static_cast<std::uint32_t>(column) * 0x100000u)}));
}

// A FORMULA body with the tokens of =7 (ptgInt) and a cached 0.
Bytes FormulaBody(int row, int column) {
  return Cat({Le16(row), Le16(column), Le16(15), Le32(0), Le32(0), Le16(0), Le32(0), Le16(3), Bytes{0x1E, 0x07, 0x00}});
}

std::string ErrorOf(const Bytes& stream, int first, int last) {
  try {
    DeleteColumnsInStream(stream, 0, first, last);
  } catch (const core::Error& e) {
    return e.what();
  }
  return "";
}

TEST(XlsEarlierRecords, AFormulaUnderItsEarlierRecordNumberMovesWithItsRow) {
  for (std::uint16_t type : {std::uint16_t{0x0206}, std::uint16_t{0x0406}}) {
    const Bytes sheet =
        Cat({Number(0, 0), Number(0, 1), Number(0, 2), Number(1, 0), Record(type, FormulaBody(1, 1)), Number(1, 2)});
    const WorkbookView view = ViewWorkbookStream(DeleteColumnsInStream(testing::BuildStream({sheet}), 0, 1, 1));
    const auto& cells = view.sheets.at(0).cells;
    ASSERT_EQ(cells.count({1, 0}), 1u) << std::hex << type;
    EXPECT_EQ(cells.at({1, 0}).formula, "7");
    EXPECT_EQ(cells.count({1, 2}), 0u) << "nothing is left behind";
    EXPECT_EQ(cells.size(), 4u);
  }
}

TEST(XlsEarlierRecords, ACellRecordTheEditorDoesNotKnowRefusesTheWorkbook) {
  const Bytes biff2_number = Record(0x0003, Cat({Le16(0), Le16(2), Bytes{0, 0, 0}, Le32(0), Le32(0)}));
  const Bytes sheet = Cat({Number(0, 0), biff2_number});
  EXPECT_NE(ErrorOf(testing::BuildStream({sheet}), 1, 1).find("does not know (type 0x0003)"), std::string::npos);
}

Bytes Protect() { return Record(0x0012, Le16(1)); }

// FEATHEADR of enhanced protection with the given "allowed" flags.
Bytes ProtectionFeature(std::uint32_t allowed) {
  return Record(0x0867,
                Cat({Le16(0x0867), Le16(0), Le32(0), Le32(0), Le16(2), Bytes{1}, Le32(0xFFFFFFFFu), Le32(allowed)}));
}

// Cell formats 0..15 lock their cells (the defaults), 16 does not.
Bytes Formats() {
  Bytes xfs;
  for (int i = 0; i <= 16; ++i)
    xfs = Cat({xfs, Record(0x00E0, Cat({Le16(0), Le16(0), Le16(i == 16 ? 0 : 1), Bytes(14, 0)}))});
  return xfs;
}

TEST(XlsProtection, AProtectedSheetRefusesUnlessItAllowsDeletingUnlockedColumns) {
  const Bytes cells = Cat({Number(0, 0), Number(0, 1, 16), Number(0, 2, 16), Number(0, 3)});
  // Default protection: deleting columns is not allowed.
  EXPECT_NE(ErrorOf(testing::BuildStream({Cat({Protect(), cells})}, 0, Formats()), 2, 2)
                .find("does not allow deleting columns"),
            std::string::npos);
  // Allowed; B:C are unlocked columns holding unlocked cells, D holds a locked cell, E is a locked column.
  const Bytes unlocked_columns = Record(rt::kColInfo, Cat({Le16(1), Le16(2), Le16(2500), Le16(16), Le16(0), Le16(0)}));
  const Bytes sheet = Cat({Protect(), ProtectionFeature(0x4403 | 0x0100), unlocked_columns, cells});
  const Bytes stream = testing::BuildStream({sheet}, 0, Formats());
  EXPECT_NE(ErrorOf(stream, 4, 4).find("locked cells"), std::string::npos);
  EXPECT_NE(ErrorOf(stream, 5, 5).find("locked cells"), std::string::npos);
  const WorkbookView view = ViewWorkbookStream(DeleteColumnsInStream(stream, 0, 2, 3));
  EXPECT_EQ(view.sheets.at(0).cells.size(), 2u);
  // Without protection nothing is refused.
  EXPECT_EQ(ErrorOf(testing::BuildStream({cells}, 0, Formats()), 4, 4), "");
}

// A rectangle from (column, offset) to (column, offset), offsets in 1/1024 of the column's width.
Bytes Rectangle(std::uint32_t shape_id, int flags, int left, int left_offset, int right, int right_offset) {
  const Bytes atoms = Cat({testing::Art(0xF00A, Cat({Le32(shape_id), Le32(0x0A00)}), 1, 2),
                           testing::Art(0xF010, Cat({Le16(flags), Le16(left), Le16(left_offset), Le16(1), Le16(0),
                                                     Le16(right), Le16(right_offset), Le16(3), Le16(0)})),
                           testing::Art(0xF011, {})});
  return testing::ArtContainer(0xF004, atoms);
}

Bytes Obj(int id, int kind = 2) {
  return Record(0x005D, Cat({Le16(0x15), Le16(0x12), Le16(kind), Le16(id), Le16(0x4011), Bytes(12, 0), Le32(0)}));
}

TEST(XlsAnchors, ShapesThatDoNotSizeWithCellsKeepTheirWidthOrPlace) {
  // Columns 8 characters wide, but B 20 and C 4; B:C go.
  const Bytes widths = Cat({Record(0x0099, Le16(2048)),
                            Record(rt::kColInfo, Cat({Le16(1), Le16(1), Le16(5120), Le16(15), Le16(0), Le16(0)})),
                            Record(rt::kColInfo, Cat({Le16(2), Le16(2), Le16(1024), Le16(15), Le16(0), Le16(0)}))});
  const Bytes moves = Rectangle(0x401, 2, 0, 512, 3, 256);    // moves, keeps its 30 characters
  const Bytes stays = Rectangle(0x402, 3, 3, 0, 4, 512);      // keeps its place: 32..44 characters in
  const Bytes from_gone = Rectangle(0x403, 2, 2, 512, 4, 0);  // moves from a deleted cell, keeps 10 characters
  const Bytes drawing = Cat({testing::DrawingStart(3, moves.size() + stays.size() + from_gone.size(), 0), moves});
  const Bytes sheet = Cat({widths, Number(0, 0), Record(rt::kMsoDrawing, drawing), Obj(1),
                           Record(rt::kMsoDrawing, stays), Obj(2), Record(rt::kMsoDrawing, from_gone), Obj(3)});
  const WorkbookView view = ViewWorkbookStream(DeleteColumnsInStream(testing::BuildStream({sheet}), 0, 2, 3));
  EXPECT_EQ(view.sheets.at(0).anchors, (std::vector<std::pair<int, int>>{{0, 4}, {4, 5}, {1, 2}}));
  EXPECT_EQ(view.problems, std::vector<std::string>{});
}

TEST(XlsAnchors, DrawingThatContinuesAfterAnEmbeddedChartMoves) {
  constexpr int kChart = 5;
  const Bytes chart_shape = Rectangle(0x401, 0, 4, 0, 6, 0);
  const Bytes after_chart = Rectangle(0x402, 0, 4, 0, 6, 0);
  const Bytes chart_substream = Cat(
      {Record(rt::kBof, Cat({Le16(0x0600), Le16(0x0020), Le16(0), Le16(0), Le32(0), Le32(0)})), Record(rt::kEof, {})});
  const Bytes sheet =
      Cat({Number(0, 0),
           Record(rt::kMsoDrawing,
                  Cat({testing::DrawingStart(2, chart_shape.size() + after_chart.size(), 0), chart_shape})),
           Obj(1, kChart), chart_substream, Record(rt::kContinue, after_chart), Obj(2, kChart), chart_substream});
  const Bytes stream = testing::BuildStream({sheet});
  EXPECT_EQ(ViewWorkbookStream(stream).problems, std::vector<std::string>{});
  const WorkbookView view = ViewWorkbookStream(DeleteColumnsInStream(stream, 0, 2, 3));
  EXPECT_EQ(view.sheets.at(0).anchors, (std::vector<std::pair<int, int>>{{2, 4}, {2, 4}}));
  EXPECT_EQ(view.problems, std::vector<std::string>{});
}

// The body of the first record of a type in a stream.
Bytes FirstRecord(const Bytes& stream, std::uint16_t type) {
  RecordCursor cursor(stream, 0);
  while (!cursor.AtEnd()) {
    const auto record = cursor.Next();
    if (record.type == type) return Bytes(record.data.begin(), record.data.end());
  }
  return {};
}

TEST(XlsPivot, ACutThroughIsRefusedAPivotOnTheRightMovesAndItsCacheSourceFollows) {
  constexpr std::uint16_t kSxView = 0x00B0, kDConRef = 0x0051;
  // The PivotTable stands at E3:F6 with its data from column F; its cache reads Sheet1!A1:D4.
  const Bytes view =
      Record(kSxView, Cat({Le16(2), Le16(5), Le16(4), Le16(5), Le16(3), Le16(4), Le16(5), Bytes(30, 0)}));
  const Bytes source =
      Record(kDConRef, Cat({Le16(0), Le16(3), Bytes{0, 3}, Le16(7), Bytes{0, 2}, Bytes{'S', 'h', 'e', 'e', 't', '1'}}));
  const Bytes stream = testing::BuildStream({Cat({Number(0, 0), Number(2, 4), view})}, 0, source);
  EXPECT_NE(ErrorOf(stream, 5, 5).find("PivotTable"), std::string::npos);
  EXPECT_NE(ErrorOf(stream, 3, 6).find("PivotTable"), std::string::npos);
  const Bytes edited = DeleteColumnsInStream(stream, 0, 2, 2);
  const Bytes moved = FirstRecord(edited, kSxView);
  ASSERT_GE(moved.size(), 14u);
  EXPECT_EQ((std::vector<int>{U16(moved, 4), U16(moved, 6), U16(moved, 12)}), (std::vector<int>{3, 4, 4}));
  const Bytes cache = FirstRecord(edited, kDConRef);
  EXPECT_EQ((std::vector<int>{cache.at(4), cache.at(5)}), (std::vector<int>{0, 2}));
}

// A 3D area and a 3D cell through EXTERNSHEET entry 0, absolute.
Bytes Area3d(int row_first, int row_last, int col_first, int col_last) {
  return Cat({Bytes{0x3B}, Le16(0), Le16(row_first), Le16(row_last), Le16(col_first), Le16(col_last)});
}
Bytes Ref3d(int row, int column) { return Cat({Bytes{0x3A}, Le16(0), Le16(row), Le16(column)}); }

// References to the defined name numbered `number` (from 1): ptgName, and ptgNameX through an
// EXTERNSHEET entry.
Bytes PtgName(int number) { return Cat({Bytes{0x23}, Le16(number), Le16(0)}); }
Bytes PtgNameX(int entry, int number) { return Cat({Bytes{0x39}, Le16(entry), Le16(number), Le16(0)}); }

// A NAME record for sheet `sheet` (1-based; 0 for a workbook name); a built-in name's text is its code.
Bytes Name(bool built_in, int sheet, const std::string& text, const Bytes& tokens) {
  return Record(rt::kName, Cat({Le16(built_in ? 0x0020 : 0), Bytes{0, static_cast<std::uint8_t>(text.size())},
                                Le16(static_cast<int>(tokens.size())), Le16(0), Le16(sheet), Bytes{0, 0, 0, 0},
                                Bytes{0}, Bytes(text.begin(), text.end()), tokens}));
}
Bytes PrintTitlesName(const Bytes& tokens) { return Name(true, 1, "\x07", tokens); }

// Globals with this workbook's SUPBOOK, EXTERNSHEET entry 0 for its Sheet1, and the given names.
Bytes NameGlobals(const std::vector<Bytes>& names) {
  const Bytes supbook = Record(rt::kSupBook, Cat({Le16(2), Le16(0x0401)}));
  const Bytes externsheet = Record(rt::kExternSheet, Cat({Le16(1), Le16(0), Le16(0), Le16(0)}));
  Bytes globals = Cat({supbook, externsheet});
  for (const Bytes& name : names) globals.insert(globals.end(), name.begin(), name.end());
  return globals;
}

// Globals for Sheet1's print titles: the given tokens as its built-in Print_Titles name.
Bytes PrintTitles(const Bytes& tokens) { return NameGlobals({PrintTitlesName(tokens)}); }

Bytes Formula(int row, int column, const Bytes& tokens) {
  return Record(rt::kFormula, Cat({Le16(row), Le16(column), Le16(15), Le32(0), Le32(0), Le16(0), Le32(0),
                                   Le16(static_cast<int>(tokens.size())), tokens}));
}

// A whole-number validation of A5 with the given first formula.
Bytes Validation(const Bytes& tokens) {
  const Bytes empty_text = Cat({Le16(1), Bytes{0, 0}});
  return Record(rt::kDv, Cat({Le32(0x00000001u), empty_text, empty_text, empty_text, empty_text,
                              Le16(static_cast<int>(tokens.size())), Le16(0), tokens, Le16(0), Le16(0), Le16(1),
                              Le16(4), Le16(4), Le16(0), Le16(0)}));
}

// An OBJ formula: its length, the token count, four unused bytes and the tokens, to an even length.
Bytes ObjectFormula(const Bytes& tokens) {
  Bytes formula = Cat({Le16(static_cast<int>(tokens.size())), Le32(0), tokens});
  if (formula.size() % 2) formula.push_back(0);
  return Cat({Le16(static_cast<int>(formula.size())), formula});
}

// An OBJ of the given object type: its common part, then the given sub-records.
Bytes Object(int kind, const Bytes& subrecords) {
  const Bytes common = Cat({Le16(0x15), Le16(18), Le16(kind), Le16(1), Le16(0x6011), Bytes(12, 0)});
  return Record(0x005D, Cat({common, subrecords}));
}

const Bytes kEndOfObject = Le32(0);
const Bytes kScrolling = Cat({Le16(0x0C), Le16(20), Bytes(20, 0)});  // a scroll bar's settings

// Form controls and a picture whose linked cell, source range or formula is the given one.
Bytes CheckBox(const Bytes& tokens) { return Object(0x0B, Cat({Le16(0x14), ObjectFormula(tokens), kEndOfObject})); }
Bytes ScrollBar(const Bytes& tokens) {
  return Object(0x11, Cat({kScrolling, Le16(0x0E), ObjectFormula(tokens), kEndOfObject}));
}
// A list box's data runs on past its source range, to the end of the record.
Bytes ListBox(const Bytes& tokens) {
  return Object(0x12,
                Cat({kScrolling, Le16(0x13), Le16(0x1FEE), ObjectFormula(tokens), Le16(0), Le16(0), Le16(0), Le16(0)}));
}
Bytes Picture(const Bytes& tokens) {
  const Bytes formula = ObjectFormula(tokens);
  return Object(0x08, Cat({Le16(0x09), Le16(static_cast<int>(formula.size())), formula, kEndOfObject}));
}

// A chart series' values (BRAI) as the given formula.
Bytes SeriesValues(const Bytes& tokens) {
  return Record(rt::kBrai, Cat({Bytes{1, 2}, Le16(0), Le16(0), Le16(static_cast<int>(tokens.size())), tokens}));
}

TEST(XlsPrintTitles, APartTheDeletionRemovesGoesAndThePositionsAfterItFollow) {
  const Bytes columns_and_rows =
      Cat({Bytes{0x29}, Le16(23), Area3d(0, 65535, 1, 1), Area3d(0, 1, 0, 255), Bytes{0x10}});
  const Bytes stream =
      testing::BuildStream({Cat({Number(0, 0), Number(0, 2)}), Cat({Number(1, 1)})}, 0, PrintTitles(columns_and_rows));
  const WorkbookView before = ViewWorkbookStream(stream);
  ASSERT_EQ(before.names.size(), 1u);
  const WorkbookView view = ViewWorkbookStream(DeleteColumnsInStream(stream, 0, 2, 2));
  EXPECT_EQ(view.problems, std::vector<std::string>{});
  ASSERT_EQ(view.names.size(), 1u);
  EXPECT_EQ(view.names[0].formula, "Sheet1!$A$1:$IV$2") << before.names[0].formula;
  EXPECT_EQ(view.sheets.at(0).cells.size(), 2u);
  EXPECT_EQ(view.sheets.at(1).cells.size(), 1u) << "the sheets after the name are found where they now stand";
  // Nothing left: the name goes, and the sheets still stand where their positions say.
  const Bytes columns_only = Area3d(0, 65535, 1, 1);
  const WorkbookView gone = ViewWorkbookStream(DeleteColumnsInStream(
      testing::BuildStream({Cat({Number(0, 0)}), Cat({Number(1, 1)})}, 0, PrintTitles(columns_only)), 0, 2, 2));
  EXPECT_EQ(gone.problems, std::vector<std::string>{});
  EXPECT_EQ(gone.names.size(), 0u);
  EXPECT_EQ(gone.sheets.at(1).cells.size(), 1u);
}

TEST(XlsPrintTitles, ANameWithNothingLeftGoesAndEveryReferenceToTheNamesAfterItFollows) {
  // Print ranges on B alone, then "Later" = Sheet1!$E$1, which the other sheet uses everywhere a
  // formula can name it: a cell, a validation, a check box link and a chart series (ptgNameX
  // through this workbook's own EXTERNSHEET entry).
  const Bytes titles = PrintTitlesName(Area3d(0, 65535, 1, 1));
  const Bytes area = Name(true, 1, "\x06", Area3d(0, 3, 1, 1));
  const Bytes earlier = Name(false, 0, "Earlier", Ref3d(0, 0));
  const struct {
    const char* why;
    std::vector<Bytes> names_before_later;
    std::vector<std::string> names_after;
  } cases[] = {
      {"one name goes", {titles}, {"Later"}},
      {"two names go", {area, titles}, {"Later"}},
      {"a name before them keeps its number", {earlier, titles}, {"Earlier", "Later"}},
  };
  for (const auto& c : cases) {
    std::vector<Bytes> names = c.names_before_later;
    names.push_back(Name(false, 0, "Later", Ref3d(0, 4)));
    const int later = static_cast<int>(names.size());
    // A name kept before the removed ones is used too, from B1.
    const Bytes earlier_user = c.names_after.size() > 1 ? Formula(0, 1, PtgName(1)) : Bytes{};
    const Bytes other = Cat({Formula(0, 0, Cat({PtgName(later), Bytes{0x1E, 2, 0, 0x05}})), earlier_user,
                             Validation(PtgName(later)), CheckBox(PtgName(later)), SeriesValues(PtgNameX(0, later))});
    const Bytes stream = testing::BuildStream({Number(0, 0), other}, 0, NameGlobals(names));
    const Bytes edited = DeleteColumnsInStream(stream, 0, 2, 2);
    const WorkbookView view = ViewWorkbookStream(edited);
    EXPECT_EQ(view.problems, ViewWorkbookStream(stream).problems)
        << c.why << ": a check box without its drawing is all";
    std::vector<std::string> names_after;
    for (const NameView& name : view.names) names_after.push_back(name.name);
    EXPECT_EQ(names_after, c.names_after) << c.why;
    EXPECT_EQ(view.names.back().formula, "Sheet1!$D$1") << c.why;
    EXPECT_EQ(view.sheets.at(1).cells.at({0, 0}).formula, "Later*2") << c.why;
    if (!earlier_user.empty()) {
      EXPECT_EQ(view.sheets.at(1).cells.at({0, 1}).formula, "Earlier") << c.why;
    }
    ASSERT_EQ(view.sheets.at(1).validations.size(), 1u) << c.why;
    EXPECT_EQ(view.sheets.at(1).validations[0].formulas, std::vector<std::string>{"Later"}) << c.why;
    const auto new_number = static_cast<int>(c.names_after.size());
    const std::size_t link_at = 22 + 4 + 2 + 4;  // the common part, the link's header, length and unused bytes
    EXPECT_EQ(U16(FirstRecord(edited, 0x005D), link_at + 1), new_number) << c.why;
    EXPECT_EQ(U16(FirstRecord(edited, rt::kBrai), 8 + 3), new_number)
        << c.why << ": the series' ptgNameX counts this workbook's names";
  }
}

TEST(XlsPrintTitles, ANameWithNothingLeftStaysWhenItCannotGoSafely) {
  const Bytes columns_only = Area3d(0, 65535, 1, 1);
  const Bytes was_lost = Cat({Bytes{0x3D}, Le16(0), Le16(0), Le16(65535), Le16(1), Le16(1)});
  const Bytes unreadable = Formula(0, 0, Bytes{0x18, 0x99});  // a token of unknown length
  const struct {
    const char* why;
    Bytes titles;
    Bytes other_sheet;
    std::string formula;  // of the name afterwards
  } cases[] = {
      {"a cell formula uses it", columns_only, Formula(0, 0, PtgName(1)), "Sheet1!#REF!"},
      {"a chart series uses it through this workbook", columns_only, SeriesValues(PtgNameX(0, 1)), "Sheet1!#REF!"},
      {"a formula cannot be read to its end", columns_only, unreadable, "Sheet1!#REF!"},
      {"it was #REF! before the edit", was_lost, Number(0, 0), "Sheet1!#REF!"},
      {"it lies right of the deletion", Area3d(0, 65535, 3, 3), Number(0, 0), "Sheet1!$C$1:$C$65536"},
  };
  for (const auto& c : cases) {
    const Bytes globals = NameGlobals({PrintTitlesName(c.titles), Name(false, 0, "Later", Ref3d(0, 4))});
    const Bytes stream = testing::BuildStream({Number(0, 0), c.other_sheet}, 0, globals);
    const Bytes edited = DeleteColumnsInStream(stream, 0, 2, 2);
    const WorkbookView view = ViewWorkbookStream(edited);
    EXPECT_EQ(view.problems, std::vector<std::string>{}) << c.why;
    ASSERT_EQ(view.names.size(), 2u) << c.why;
    EXPECT_EQ(view.names[0].formula, c.formula) << c.why;
    EXPECT_EQ(view.names[1].formula, "Sheet1!$D$1") << c.why;
    if (c.titles == was_lost) {
      EXPECT_EQ(FirstRecord(edited, rt::kName), FirstRecord(stream, rt::kName)) << c.why;
    }
  }
}

Bytes Ref(int row, int column) { return Cat({Bytes{0x24}, Le16(row), Le16(column)}); }
Bytes RefErr(int row, int column) { return Cat({Bytes{0x2A}, Le16(row), Le16(column)}); }
Bytes Area(int row_first, int row_last, int col_first, int col_last) {
  return Cat({Bytes{0x25}, Le16(row_first), Le16(row_last), Le16(col_first), Le16(col_last)});
}

TEST(XlsObjects, FormulasOfControlsAndPicturesFollowTheColumns) {
  // B:C go from Sheet1; EXTERNSHEET entry 0 is Sheet1.
  const struct {
    const char* why;
    bool on_other_sheet;
    Bytes before, after;
  } cases[] = {
      {"a check box right of the deletion", false, CheckBox(Ref(2, 4)), CheckBox(Ref(2, 2))},
      {"a check box in the deleted columns", false, CheckBox(Ref(1, 1)), CheckBox(RefErr(1, 1))},
      {"a check box left of the deletion", false, CheckBox(Ref(1, 0)), CheckBox(Ref(1, 0))},
      {"a list box's source range shrinks", false, ListBox(Area(0, 3, 0, 3)), ListBox(Area(0, 3, 0, 1))},
      {"a scroll bar right of the deletion", false, ScrollBar(Ref(0, 5)), ScrollBar(Ref(0, 3))},
      {"a picture's 3D range through the sheet's entry", false, Picture(Area3d(0, 1, 3, 5)),
       Picture(Area3d(0, 1, 1, 3))},
      {"a 3D link from another sheet", true, CheckBox(Ref3d(4, 4)), CheckBox(Ref3d(4, 2))},
      {"a plain link on another sheet is its own", true, CheckBox(Ref(2, 4)), CheckBox(Ref(2, 4))},
  };
  for (const auto& c : cases) {
    const Bytes edited_sheet = Cat({Number(0, 0), c.on_other_sheet ? Bytes{} : c.before});
    const Bytes other_sheet = Cat({Number(0, 0), c.on_other_sheet ? c.before : Bytes{}});
    const Bytes stream = testing::BuildStream({edited_sheet, other_sheet}, 0, NameGlobals({}));
    const Bytes edited = DeleteColumnsInStream(stream, 0, 2, 3);
    EXPECT_EQ(FirstRecord(edited, 0x005D), FirstRecord(c.after, 0x005D)) << c.why;
    EXPECT_EQ(ViewWorkbookStream(edited).sheets.at(1).cells.size(), 1u) << c.why;
  }
}

TEST(XlsObjects, AnObjectThatCannotBeWalkedStaysAsItIs) {
  // A link right of the deletion, then a sub-record that runs past the end of the record.
  const Bytes runs_past = Object(0x0B, Cat({Le16(0x14), ObjectFormula(Ref(2, 4)), Le16(0x0C), Le16(100), Bytes(8, 0)}));
  // A link whose token count runs past its own length.
  const Bytes overlong = Object(0x0B, Cat({Le16(0x14), Le16(10), Le16(9), Le32(0), Ref(2, 4), Bytes{0}, kEndOfObject}));
  for (const Bytes& object : {runs_past, overlong}) {
    const Bytes stream = testing::BuildStream({Cat({Number(0, 0), object})}, 0, NameGlobals({}));
    const Bytes edited = DeleteColumnsInStream(stream, 0, 2, 3);
    EXPECT_EQ(FirstRecord(edited, 0x005D), FirstRecord(object, 0x005D));
  }
}

}  // namespace
}  // namespace spreadsheet::xls
