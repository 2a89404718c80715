// Tests for rebuilding a whole BIFF8 workbook stream around a column deletion.
#include "spreadsheet/xls/workbook_edit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "biff_builder.h"
#include "core/error.h"
#include "spreadsheet/xls/ole_container.h"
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
  const Bytes cells = Cat({Record(rt::kMulRk, mulrk), Record(rt::kMulBlank, Cat({Le16(1), Le16(1), Le16(15), Le16(15), Le16(2)})),
                           Record(rt::kRk, Cat({Le16(2), Le16(3), Le16(15), Rk(33)}))});
  // The DBCELL's offsets are left wrong on purpose: the rebuild must compute them afresh.
  const Bytes dbcell = Record(rt::kDbCell, Cat({Le32(0), Le16(0), Le16(0), Le16(0)}));
  const Bytes window = Record(rt::kWindow2, Cat({Le16(0x06B6), Le16(0), Le16(0), Le16(0x40), Le16(0), Le16(0), Le32(0)}));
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

INSTANTIATE_TEST_SUITE_P(
    Deletions, RowBlockTest,
    ::testing::Values(
        // B..C: the blanks go, the multiple-cell record keeps A, D, E together.
        BlockCase{2, 3, {{{0, 0}, "11"}, {{0, 1}, "14"}, {{0, 2}, "15"}, {{2, 1}, "33"}}},
        // B..E: one survivor of the multiple-cell record becomes a single cell.
        BlockCase{2, 5, {{{0, 0}, "11"}}},
        // A: the blanks split off their first column.
        BlockCase{1, 1, {{{0, 0}, "12"}, {{0, 1}, "13"}, {{0, 2}, "14"}, {{0, 3}, "15"}, {{1, 0}, ""}, {{1, 1}, ""}, {{2, 2}, "33"}}}));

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
      {testing::BuildStream({RowBlockSheet()}, 0, Record(rt::kFilePass, Cat({Le16(1), Le16(1), Le16(1)}))), "encrypted"},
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
  for (const char* name : {"formulas.xls", "sheet_parts.xls", "rules.xls"}) {
    const Bytes original = ReadWorkbookStream(std::string(PELLARINE_FIXTURES) + "/xls/" + name);
    const auto attempt = [](const Bytes& stream) {
      try {
        const Bytes edited = DeleteColumnsInStream(stream, 0, 2, 2);
        ViewWorkbookStream(edited);
      } catch (const core::Error&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << "not reported as a workbook error: " << e.what();
      }
    };
    for (std::size_t length = 0; length < original.size(); length += 97) attempt(Bytes(original.begin(), original.begin() + length));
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
