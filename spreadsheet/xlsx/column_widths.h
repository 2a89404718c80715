// Column widths of a worksheet in drawing units, for placing objects by position rather than by cell.
#pragma once

#include <map>
#include <string_view>

#include "spreadsheet/refs/column_shift.h"

namespace spreadsheet::xlsx {

// A point along the columns as a drawing marker holds it: a 0-based column and an offset in EMU.
struct ColumnPoint {
  int column = 0;
  long long offset = 0;
};

class ColumnWidths {
 public:
  // From the worksheet's <cols> and <sheetFormatPr>, which precede its cell data; only the text
  // before <sheetData> is read.
  static ColumnWidths FromWorksheet(std::string_view sheet_xml);

  // The width of a 0-based column before the deletion, in EMU (hidden columns are 0 wide).
  long long Width(int column0) const;
  // The distance from the sheet's left edge, before the deletion.
  long long PositionBefore(const ColumnPoint& point) const;
  // The distance from the left edge of a point given in the columns as they are after `deletion`.
  long long PositionAfter(const ColumnPoint& point, const refs::ColumnDeletion& deletion) const;
  // The point at that distance once `deletion` has removed its columns.
  ColumnPoint PointAfter(long long position, const refs::ColumnDeletion& deletion) const;

 private:
  long long WidthAfter(int column0, const refs::ColumnDeletion& deletion) const;

  long long default_width_ = 0;
  std::map<int, long long> widths_;  // 0-based column -> width, where <cols> sets one
};

}  // namespace spreadsheet::xlsx
