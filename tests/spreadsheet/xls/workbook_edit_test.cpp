// Tests for rebuilding a whole BIFF8 workbook stream around a column deletion.
#include "spreadsheet/xls/workbook_edit.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "biff_builder.h"
#include "core/error.h"
#include "spreadsheet/xls/ole_container.h"
#include "spreadsheet/xls/ptg.h"
#include "spreadsheet/xls/workbook_globals.h"
#include "spreadsheet/xls/workbook_view.h"

namespace spreadsheet::xls {
namespace {

using testing::Cat;
using testing::Le16;
using testing::Le32;
using testing::Record;

Bytes Rk(int value) { return Le32(static_cast<std::uint32_t>(value) << 2 | 2); }

// A sheet with an INDEX, one row block (three rows) and its DBCELL, as Excel lays them out:
// row 1 holds 11..15 in A..E (MULRK), row 2 blanks in B..C (MULBLANK), row 3 the number 33 in D.
Bytes RowBlockSheet() {
  const Bytes index = Record(rt::kIndex, Cat({Le32(0), Le32(0), Le32(3), Le32(0), Le32(0)}));
  const Bytes width = Record(rt::kDefColWidth, Le16(8));
  const Bytes dimensions = Record(rt::kDimensions, Cat({Le32(0), Le32(3), Le16(0), Le16(5), Le16(0)}));
  Bytes rows;
  for (int r = 0; r < 3; ++r) {
    rows = Cat({rows, Record(rt::kRow, Cat({Le16(r), Le16(0), Le16(5), Le16(255), Le16(0), Le16(0), Le32(0x100)}))});
  }
  Bytes mulrk = Cat({Le16(0), Le16(0)});
  for (int c = 0; c < 5; ++c) mulrk = Cat({mulrk, Le16(15), Rk(11 + c)});
  mulrk = Cat({mulrk, Le16(4)});
  const Bytes cells =
      Cat({Record(rt::kMulRk, mulrk), Record(rt::kMulBlank, Cat({Le16(1), Le16(1), Le16(15), Le16(15), Le16(2)})),
           Record(rt::kRk, Cat({Le16(2), Le16(3), Le16(15), Rk(33)}))});
  // The DBCELL's offsets are left wrong on purpose: the rebuild must compute them afresh.
  const Bytes dbcell = Record(rt::kDbCell, Cat({Le32(0), Le16(0), Le16(0), Le16(0)}));
  const Bytes window =
      Record(rt::kWindow2, Cat({Le16(0x06B6), Le16(0), Le16(0), Le16(0x40), Le16(0), Le16(0), Le32(0)}));
  return Cat({index, width, dimensions, rows, cells, dbcell, window});
}

std::map<std::pair<int, int>, std::string> Values(const SheetView& sheet) {
  std::map<std::pair<int, int>, std::string> values;
  for (const auto& [at, cell] : sheet.cells) values[at] = cell.value;
  return values;
}

struct BlockCase {
  int first, last;
  std::map<std::pair<int, int>, std::string> expected;
};
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.first << ".." << c.last; }

class RowBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(RowBlockTest, CellsShiftAndEveryPositionPointsWhereItMust) {
  const BlockCase& c = GetParam();
  // Two sheets: the second's INDEX must follow its substream to the new place.
  const Bytes stream = testing::BuildStream({RowBlockSheet(), RowBlockSheet()});
  const Bytes edited = DeleteColumnsInStream(stream, 0, c.first, c.last);
  const WorkbookView view = ViewWorkbookStream(edited);
  EXPECT_EQ(view.problems, std::vector<std::string>{});
  EXPECT_EQ(Values(view.sheets[0]), c.expected);
  EXPECT_EQ(view.sheets[1].cells.size(), 8u) << "the other sheet keeps every cell";
}

INSTANTIATE_TEST_SUITE_P(Deletions, RowBlockTest,
                         ::testing::Values(
                             // B..C: the blanks go, the multiple-cell record keeps A, D, E together.
                             BlockCase{2, 3, {{{0, 0}, "11"}, {{0, 1}, "14"}, {{0, 2}, "15"}, {{2, 1}, "33"}}},
                             // B..E: one survivor of the multiple-cell record becomes a single cell.
                             BlockCase{2, 5, {{{0, 0}, "11"}}},
                             // A: the blanks split off their first column.
                             BlockCase{1,
                                       1,
                                       {{{0, 0}, "12"},
                                        {{0, 1}, "13"},
                                        {{0, 2}, "14"},
                                        {{0, 3}, "15"},
                                        {{1, 0}, ""},
                                        {{1, 1}, ""},
                                        {{2, 2}, "33"}}}));

constexpr std::uint16_t kObj = 0x005D, kTxo = 0x01B6, kDrawingGroup = 0x00EB;

Bytes Obj(int kind, int id) {
  return Record(kObj, Cat({Le16(0x15), Le16(0x12), Le16(kind), Le16(id), Le16(0x4011), Bytes(12, 0), Le32(0)}));
}
Bytes TextRecords(const std::string& text) {
  Bytes chars(text.size() + 1, 0);  // a flags byte, then one byte a character
  std::copy(text.begin(), text.end(), chars.begin() + 1);
  return Cat(
      {Record(kTxo, Cat({Le16(0x0212), Le16(0), Bytes(6, 0), Le16(static_cast<int>(text.size())), Le16(16), Le32(0)})),
       Record(rt::kContinue, chars), Record(rt::kContinue, Bytes(16, 0))});
}
Bytes Note(int row, int column, int id) {
  return Record(rt::kNote, Cat({Le16(row), Le16(column), Le16(0), Le16(id), Le16(1), Bytes{0, 'a', 0}}));
}
Bytes Rectangle(std::uint32_t shape_id, int column, int flags) {
  const Bytes atoms = Cat({testing::Art(0xF00A, Cat({Le32(shape_id), Le32(0x0A00)}), 1, 2),
                           testing::Art(0xF010, Cat({Le16(flags), Le16(column), Le16(0), Le16(1), Le16(0), Le16(column),
                                                     Le16(512), Le16(3), Le16(0)})),
                           testing::Art(0xF011, {})});
  return testing::ArtContainer(0xF004, atoms);
}

// Comments on B2 ("first") and C2 ("second"), laid out as Excel lays them out: drawing data goes
// on in CONTINUE records after OBJ and after a TXO's text; then two rectangles on E, one moving
// and sizing with cells, one only moving; a callout rule for each comment.
Bytes ExcelDrawingSheet() {
  const testing::ArtShape first = testing::CommentShape(0x401, 1);
  const testing::ArtShape second = testing::CommentShape(0x402, 2);
  const Bytes sized = Rectangle(0x403, 4, 0);
  const Bytes moved = Rectangle(0x404, 4, 2);
  const Bytes rules = testing::CalloutRules({0x401, 0x402});
  const std::size_t shape_bytes = first.head.size() + first.text_box.size() + second.head.size() +
                                  second.text_box.size() + sized.size() + moved.size();
  return Cat({Record(rt::kMsoDrawing, Cat({testing::DrawingStart(4, shape_bytes, rules.size()), first.head})),
              Obj(0x19, 1), Record(rt::kContinue, first.text_box), TextRecords("first"),
              Record(rt::kContinue, second.head), Obj(0x19, 2), Record(rt::kContinue, second.text_box),
              TextRecords("second"), Record(rt::kContinue, sized), Obj(2, 3), Record(rt::kMsoDrawing, moved), Obj(2, 4),
              Record(rt::kMsoDrawing, rules), Note(1, 1, 1), Note(1, 2, 2)});
}

// The workbook's drawing group, counting five saved shapes.
Bytes DrawingGroup() {
  const Bytes atom = testing::Art(0xF006, Cat({Le32(0x405), Le32(2), Le32(5), Le32(1), Le32(1), Le32(5)}));
  return Record(kDrawingGroup, testing::ArtContainer(0xF000, atom));
}

std::uint32_t SavedShapes(const Bytes& stream) {
  RecordCursor cursor(stream, 0);
  while (!cursor.AtEnd()) {
    const auto record = cursor.Next();
    if (record.type == kDrawingGroup) return U32(record.data, 24);
  }
  return 0;
}

TEST(DeleteColumnsInStream, CommentsAndDrawingsInDeletedColumnsGoWhole) {
  using Notes = std::map<std::pair<int, int>, std::string>;
  const struct {
    int first, last;
    Notes notes;
    std::vector<std::pair<int, int>> anchors;
    std::uint32_t saved_shapes;
  } cases[] = {
      {2, 2, {{{1, 1}, "second"}}, {{1, 1}, {3, 3}, {3, 3}}, 4},
      {3, 3, {{{1, 1}, "first"}}, {{1, 1}, {3, 3}, {3, 3}}, 4},
      // Only the rectangle that sizes with its cells goes; the other keeps a sliver of column E.
      {5, 5, {{{1, 1}, "first"}, {{1, 2}, "second"}}, {{1, 1}, {2, 2}, {4, 4}}, 4},
      {1, 1, {{{1, 0}, "first"}, {{1, 1}, "second"}}, {{0, 0}, {1, 1}, {3, 3}, {3, 3}}, 5},
      {2, 5, {}, {{1, 1}}, 2},
  };
  const Bytes stream = testing::BuildStream({ExcelDrawingSheet()}, 0, DrawingGroup());
  ASSERT_EQ(ViewWorkbookStream(stream).problems, std::vector<std::string>{});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    const Bytes edited = DeleteColumnsInStream(stream, 0, c.first, c.last);
    const WorkbookView view = ViewWorkbookStream(edited);
    EXPECT_EQ(view.problems, std::vector<std::string>{});
    EXPECT_EQ(view.sheets[0].note_texts, c.notes);
    EXPECT_EQ(view.sheets[0].anchors, c.anchors);
    EXPECT_EQ(SavedShapes(edited), c.saved_shapes);
  }
}

// The first record of a type in the edited first sheet.
Bytes FirstRecord(const Bytes& stream, std::uint16_t type) {
  const WorkbookGlobals globals = ParseGlobals(stream);
  RecordCursor cursor(stream, globals.sheets[0].begin);
  while (!cursor.AtEnd()) {
    const auto record = cursor.Next();
    if (record.type == type) return Bytes(record.data.begin(), record.data.end());
  }
  return {};
}

// Newer conditional-format records: a CF12 rule's formulas and a CFEX's copy of its format's range.
TEST(DeleteColumnsInStream, NewerConditionalFormatsFollow) {
  const Bytes ref_e1 = Cat({Bytes{ptg::kRef}, Le16(0), Le16(4)});  // $E$1
  const Bytes ref_b1 = Cat({Bytes{ptg::kRef}, Le16(0), Le16(1)});  // $B$1
  const auto range = [](int col) { return Cat({Le16(0), Le16(4), Le16(col), Le16(col)}); };
  const Bytes sheet = Cat({
      // a format on D1:D5 with one rule, extended by a CFEX that repeats the range
      Record(rt::kCondFmt, Cat({Le16(1), Le16(1 << 1), range(3), Le16(1), range(3)})),
      Record(rt::kCf, Cat({Bytes{1, 3}, Le16(0), Le16(0), Le32(0), Le16(0)})),
      Record(rt::kCfEx, Cat({Le16(rt::kCfEx), Le16(1), range(3), Le32(0), Le16(1), Bytes(20, 0)})),
      // a newer format on C1:C5: equal to $E$1, applying while $B$1 holds
      Record(rt::kCondFmt12,
             Cat({Le16(rt::kCondFmt12), Le16(1), range(2), Le16(1), Le16(2 << 1), range(2), Le16(1), range(2)})),
      Record(rt::kCf12, Cat({Le16(rt::kCf12), Le16(0), Bytes(8, 0), Bytes{1, 3}, Le16(5), Le16(0), Le32(0), Le16(0),
                             ref_e1, Le16(5), ref_b1, Bytes(22, 0)})),
  });
  const Bytes edited = DeleteColumnsInStream(testing::BuildStream({sheet}), 0, 2, 2);
  const Bytes cf12 = FirstRecord(edited, rt::kCf12);
  ASSERT_EQ(cf12.size(), 12u + 10 + 2 + 5 + 2 + 5 + 22);
  EXPECT_EQ(U16(cf12, 24 + 3), 3) << "$E$1 becomes $D$1";
  EXPECT_EQ(cf12[31], ptg::kRefErr) << "$B$1 is gone";
  const Bytes cfex = FirstRecord(edited, rt::kCfEx);
  EXPECT_EQ(U16(cfex, 8), 2);
  EXPECT_EQ(U16(cfex, 10), 2);
}

TEST(DeleteColumnsInStream, RowBoundsAndDimensionsFollowTheCells) {
  const Bytes edited = DeleteColumnsInStream(testing::BuildStream({RowBlockSheet()}), 0, 2, 3);
  const SheetView sheet = ViewWorkbookStream(edited).sheets[0];
  EXPECT_EQ(sheet.dimensions, (std::array<int, 4>{0, 3, 0, 3}));
  for (const auto& span : sheet.row_spans) EXPECT_EQ(span, (std::pair<int, int>{0, 3}));
}

TEST(DeleteColumnsInStream, RefusesColumnsOutsideTheFormat) {
  const Bytes stream = testing::BuildStream({RowBlockSheet()});
  for (const auto& [first, last] : std::vector<std::pair<int, int>>{{0, 0}, {-1, 2}, {257, 257}, {200, 300}}) {
    EXPECT_THROW(DeleteColumnsInStream(stream, 0, first, last), core::Error) << first << ".." << last;
  }
  EXPECT_NO_THROW(DeleteColumnsInStream(stream, 0, 256, 256));
}

TEST(DeleteColumnsInStream, RefusesOtherFormatsAndEncryptionWithTheirReason) {
  struct Case {
    Bytes stream;
    std::string says;
  };
  Bytes biff5 = testing::BuildStream({RowBlockSheet()});
  biff5[5] = 0x05;  // BOF version 0x0500
  const std::vector<Case> cases = {
      {testing::BuildStream({RowBlockSheet()}, 0, Record(rt::kFilePass, Cat({Le16(1), Le16(1), Le16(1)}))),
       "encrypted"},
      {biff5, "Excel 5.0/95"},
      {Bytes{0x09, 0x08, 0x10}, "damaged"},
      {Bytes{}, "damaged"},
  };
  for (const Case& c : cases) {
    try {
      DeleteColumnsInStream(c.stream, 0, 1, 1);
      ADD_FAILURE() << "accepted: " << c.says;
    } catch (const core::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(AppendRecord, SplitsLongBodiesIntoContinueRecords) {
  Bytes out;
  AppendRecord(out, rt::kMergedCells, Bytes(kMaxRecordBody + 10, 0xAB));
  RecordCursor cursor(out, 0);
  const auto first = cursor.Next();
  const auto second = cursor.Next();
  EXPECT_EQ(first.type, rt::kMergedCells);
  EXPECT_EQ(first.data.size(), kMaxRecordBody);
  EXPECT_EQ(second.type, rt::kContinue);
  EXPECT_EQ(second.data.size(), 10u);
  EXPECT_TRUE(cursor.AtEnd());
}

// Damaged input of any shape is an error, never a crash or a hang: truncations and byte flips of
// real workbooks (run under the sanitizers too).
TEST(DeleteColumnsInStream, SurvivesDamagedStreams) {
  for (const char* name : {"formulas.xls", "sheet_parts.xls", "rules.xls", "comments.xls", ""}) {
    const Bytes original = *name ? ReadWorkbookStream(std::string(PELLARINE_FIXTURES) + "/xls/" + name)
                                 : testing::BuildStream({ExcelDrawingSheet()}, 0, DrawingGroup());
    const auto attempt = [](const Bytes& stream) {
      try {
        const Bytes edited = DeleteColumnsInStream(stream, 0, 2, 2);
        ViewWorkbookStream(edited);
      } catch (const core::Error&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << "not reported as a workbook error: " << e.what();
      }
    };
    for (std::size_t length = 0; length < original.size(); length += 97)
      attempt(Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length)));
    std::uint32_t seed = 12345;
    for (int round = 0; round < 600; ++round) {
      Bytes damaged = original;
      for (int flips = 0; flips < 4; ++flips) {
        seed = seed * 1103515245 + 12345;
        damaged[(seed >> 8) % damaged.size()] = static_cast<std::uint8_t>(seed >> 24);
      }
      attempt(damaged);
    }
  }
}

}  // namespace
}  // namespace spreadsheet::xls
