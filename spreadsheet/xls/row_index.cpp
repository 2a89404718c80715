// The row index of a worksheet: INDEX and the DBCELL after each block of rows, for the edited sheet and the copied ones
// alike.
#include "spreadsheet/xls/row_index.h"

#include <algorithm>

namespace spreadsheet::xls {

namespace {

constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);
constexpr std::size_t kIndexPositions = 16;  // where the DBCELL positions of an INDEX start

}  // namespace

void PlaceIndex(MutableBytes index, std::uint32_t default_width, const std::vector<std::uint32_t>& dbcells) {
  if (index.size() < kIndexPositions) return;
  if (default_width != 0) PutU32(index, 12, default_width);
  for (std::size_t i = 0; i < dbcells.size() && kIndexPositions + 4 * i + 4 <= index.size(); ++i) {
    PutU32(index, kIndexPositions + 4 * i, dbcells[i]);
  }
}

void ShiftIndexPositions(MutableBytes index, std::int64_t delta) {
  if (index.size() < kIndexPositions) return;
  const auto moved = [delta](std::uint32_t position) {
    return position == 0 ? 0u : static_cast<std::uint32_t>(static_cast<std::int64_t>(position) + delta);
  };
  PutU32(index, 12, moved(U32(index, 12)));
  for (std::size_t at = kIndexPositions; at + 4 <= index.size(); at += 4) PutU32(index, at, moved(U32(index, at)));
}

Bytes RowIndex::Placeholder(ByteView old_index) const {
  Bytes body;
  AppendU32(body, 0);
  AppendU32(body, old_index.size() >= 8 ? U32(old_index, 4) : 0);
  AppendU32(body, old_index.size() >= 12 ? U32(old_index, 8) : 0);
  AppendU32(body, 0);
  for (std::size_t i = 0; i < blocks_; ++i) AppendU32(body, 0);
  return body;
}

void RowIndex::Row(std::uint16_t row, std::size_t position) {
  if (!indexed()) return;
  if (block_rows_.empty()) block_start_ = position;
  block_rows_.push_back({row, kNoPosition});
}

void RowIndex::Cell(std::uint16_t row, std::size_t position) {
  // Cells come in row order, so the row is at the cursor or after it; anything else is not indexed.
  for (std::size_t i = row_cursor_; i < block_rows_.size(); ++i) {
    if (block_rows_[i].row == row) {
      if (block_rows_[i].first_cell == kNoPosition) block_rows_[i].first_cell = position;
      row_cursor_ = i;
      break;
    }
  }
}

// DBCELL: back to the block's first ROW, then each row's first cell, the first counted from the
// end of the first ROW record and each other from the previous row's first cell. A row without
// cells points where its cells would be: the next row's first cell, or this DBCELL.
Bytes RowIndex::DbCell(std::size_t here) {
  Bytes body;
  if (block_rows_.empty()) {
    AppendU32(body, 0);
  } else {
    AppendU32(body, static_cast<std::uint32_t>(here - block_start_));
    std::vector<std::size_t> firsts(block_rows_.size());
    std::size_t next = here;
    for (std::size_t i = block_rows_.size(); i-- > 0;) {
      if (block_rows_[i].first_cell != kNoPosition) next = block_rows_[i].first_cell;
      firsts[i] = next;
    }
    std::size_t previous = block_start_ + 4 + 16;
    for (std::size_t cell : firsts) {
      AppendU16(body, static_cast<std::uint16_t>(std::min<std::size_t>(cell - std::min(cell, previous), 0xFFFF)));
      previous = std::max(previous, cell);
    }
  }
  block_rows_.clear();
  row_cursor_ = 0;
  dbcells_.push_back(static_cast<std::uint32_t>(here));
  return body;
}

void RowIndex::Place(MutableBytes index, std::size_t default_width_position) const {
  PlaceIndex(index, static_cast<std::uint32_t>(default_width_position), dbcells_);
}

}  // namespace spreadsheet::xls
