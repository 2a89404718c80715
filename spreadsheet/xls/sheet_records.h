// What every record family of an edited worksheet shares: the deleted columns as BIFF counts them, and Ref8U range
// lists.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/refs/column_shift.h"
#include "spreadsheet/xls/biff_io.h"
#include "spreadsheet/xls/ptg.h"

namespace spreadsheet::xls {

inline constexpr int kLastColumn = refs::kBiffColumns - 1;  // 0-based, as records store columns

// The deletion as the records of the edited sheet see it: 0-based columns, and the formula
// context of a cell on that sheet.
struct SheetColumns {
  refs::ZeroBasedColumns columns;
  const std::vector<bool>* xti_on_edited_sheet = nullptr;

  std::optional<int> Shift(int column) const { return columns.Shift(column); }
  std::optional<std::pair<int, int>> Span(int first, int last) const {
    if (first > last) return std::pair{first, last};  // a reversed span is not ours to reinterpret
    return columns.Span(first, last);
  }
  // Where a position inside the deleted columns lands.
  int Landing() const { return columns.Landing(refs::kBiffColumns); }
  // Formulas on the edited sheet; offset references count from base_column, which after the
  // deletion stands in base_column_after.
  RefContext Formulas(int base_column = 0, int base_column_after = 0) const;
  // Formulas elsewhere: only 3D references can reach the edited sheet.
  RefContext ThreeDFormulas() const;
};

inline Bytes Copy(ByteView data) { return Bytes(data.begin(), data.end()); }

// The token sequence of a record whose length field stands at `cce_at`, when it is within bounds;
// empty otherwise.
MutableBytes TokensAt(MutableBytes body, std::size_t cce_at);

// A record whose only column is the 16-bit field at `at` (a cell, a comment): moved left, or
// nullopt when its column goes.
std::optional<Bytes> MoveColumnField(ByteView data, std::size_t at, const SheetColumns& columns);

// One Ref8U range, 0-based.
struct Range {
  int row_first, row_last, col_first, col_last;
};

// A Ref8U range list (SqRefU): count then 8-byte ranges; `end` receives where the list ends.
std::vector<Range> ReadRanges(ByteView body, std::size_t at, std::size_t* end);
void AppendRanges(Bytes& out, const std::vector<Range>& ranges);
// The ranges that keep columns, shrunk and moved; wholly deleted ones drop out.
std::vector<Range> ShiftRanges(const std::vector<Range>& ranges, const SheetColumns& columns);
// The smallest range holding all of them (not empty).
Range Bounds(const std::vector<Range>& ranges);

}  // namespace spreadsheet::xls
