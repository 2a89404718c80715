// Records met in XLS workbooks from the wild: earlier record numbers, protection, pivot tables, anchors, print titles.
#include <gtest/gtest.h>

#include <map>
#include <string>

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
  return Record(rt::kNumber, Cat({Le16(row), Le16(column), Le16(xf), Le32(0), Le32(0x40000000u + static_cast<std::uint32_t>(column) * 0x100000u)}));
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
    const Bytes sheet = Cat({Number(0, 0), Number(0, 1), Number(0, 2), Number(1, 0), Record(type, FormulaBody(1, 1)),
                             Number(1, 2)});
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

}  // namespace
}  // namespace spreadsheet::xls
