// The row index of a worksheet: INDEX and the DBCELL after each block of rows, for the edited sheet and the copied ones
// alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

// Writes the stream positions an INDEX body names: DEFCOLWIDTH (0: none) and each DBCELL in
// order. Entries beyond the DBCELLs found keep what they hold.
void PlaceIndex(MutableBytes index, std::uint32_t default_width, const std::vector<std::uint32_t>& dbcells);

// Moves every position an INDEX body holds by the distance its substream moved.
void ShiftIndexPositions(MutableBytes index, std::int64_t delta);

// Builds the row index of a sheet whose records are written afresh: it is told where ROW and
// cell records land in the output and composes the INDEX and DBCELL bodies from that.
class RowIndex {
 public:
  // `blocks`: how many DBCELL records the sheet holds (none: nothing is indexed).
  explicit RowIndex(std::size_t blocks) : blocks_(blocks) {}

  bool indexed() const { return blocks_ > 0; }

  // An INDEX body with room for a position per block, to be filled by Place().
  Bytes Placeholder(ByteView old_index) const;
  // A ROW record written at `position` (the offset of its header).
  void Row(std::uint16_t row, std::size_t position);
  // A cell record of `row` written at `position`.
  void Cell(std::uint16_t row, std::size_t position);
  // The body of the DBCELL written at `position`, closing the block of rows before it.
  Bytes DbCell(std::size_t position);
  // Fills the INDEX body written earlier with the positions now known.
  void Place(MutableBytes index, std::size_t default_width_position) const;

 private:
  struct BlockRow {
    std::uint16_t row;
    std::size_t first_cell;
  };
  std::size_t blocks_;
  std::vector<BlockRow> block_rows_;
  std::size_t block_start_ = 0;
  std::size_t row_cursor_ = 0;
  std::vector<std::uint32_t> dbcells_;
};

}  // namespace spreadsheet::xls
