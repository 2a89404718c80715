// Column widths of a BIFF8 sheet, for placing drawing anchors by position rather than by cell.
#pragma once

#include <array>
#include <cstdint>

#include "spreadsheet/refs/column_shift.h"
#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

// A drawing anchor's column edge: a 0-based column and an offset in 1/1024 of that column's width.
struct AnchorEdge {
  int column = 0;
  int offset = 0;
};

// Widths in 1/256 of a character, from COLINFO, STANDARDWIDTH and DEFCOLWIDTH.
class AnchorWidths {
 public:
  AnchorWidths();
  void DefaultCharacters(int characters);  // DEFCOLWIDTH
  void StandardWidth(int width256);        // STANDARDWIDTH, which wins over DEFCOLWIDTH
  void Columns(ByteView colinfo);          // one COLINFO body

  // Distance of an edge from the sheet's left edge, before and after the deletion.
  long long PositionBefore(const AnchorEdge& edge) const;
  long long PositionAfter(const AnchorEdge& edge, const refs::ColumnDeletion& deletion) const;
  // The edge at that distance once the deletion has removed its columns.
  AnchorEdge EdgeAfter(long long position, const refs::ColumnDeletion& deletion) const;

 private:
  long long Width(int column) const;
  long long WidthAfter(int column, const refs::ColumnDeletion& deletion) const;

  std::array<long long, 256> widths_;
  std::array<bool, 256> set_{};
  long long default_width_;
  bool standard_ = false;
};

}  // namespace spreadsheet::xls
