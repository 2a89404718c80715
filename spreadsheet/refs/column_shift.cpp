// Column and column-span arithmetic for a deletion of whole columns.
#include "spreadsheet/refs/column_shift.h"

namespace spreadsheet::refs {

namespace {

// A deletion that names no column moves nothing, so callers need no guard of their own.
bool IsEmpty(const ColumnDeletion& deletion) {
  return deletion.first < 1 || deletion.last < deletion.first;
}

}  // namespace

std::optional<int> ShiftColumn(int column, const ColumnDeletion& deletion) {
  if (IsEmpty(deletion) || column < deletion.first) return column;
  if (column <= deletion.last) return std::nullopt;
  return column - deletion.count();
}

std::optional<std::pair<int, int>> ShiftSpan(int first, int last, const ColumnDeletion& deletion) {
  if (IsEmpty(deletion)) return std::pair{first, last};
  if (first >= deletion.first && last <= deletion.last) return std::nullopt;
  // A deleted end is replaced by the nearest surviving column inside the span: the one that
  // moves into the gap for the first end, the one just before the gap for the last end.
  const int new_first = ShiftColumn(first, deletion).value_or(deletion.first);
  const int new_last = ShiftColumn(last, deletion).value_or(deletion.first - 1);
  return std::pair{new_first, new_last};
}

bool DeletesPartOf(int first, int last, const ColumnDeletion& deletion) {
  if (IsEmpty(deletion)) return false;
  const bool overlaps = deletion.first <= last && deletion.last >= first;
  const bool covers = deletion.first <= first && deletion.last >= last;
  return overlaps && !covers;
}

}  // namespace spreadsheet::refs
