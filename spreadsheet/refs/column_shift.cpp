// Column and column-span arithmetic for a deletion of whole columns.
#include "spreadsheet/refs/column_shift.h"

#include <algorithm>

namespace spreadsheet::refs {

std::optional<int> ColumnDeletion::Shift(int column) const {
  if (empty() || column < first) return column;
  if (column <= last) return std::nullopt;
  return column - count();
}

std::optional<std::pair<int, int>> ColumnDeletion::Span(int span_first, int span_last) const {
  if (empty()) return std::pair{span_first, span_last};
  if (span_first >= first && span_last <= last) return std::nullopt;
  // A deleted end is replaced by the nearest surviving column inside the span: the one that
  // moves into the gap for the first end, the one just before the gap for the last end.
  const int new_first = Shift(span_first).value_or(first);
  const int new_last = Shift(span_last).value_or(first - 1);
  return std::pair{new_first, new_last};
}

bool ColumnDeletion::CutsThrough(int span_first, int span_last) const {
  if (empty()) return false;
  const bool overlaps = first <= span_last && last >= span_first;
  const bool covers = first <= span_first && last >= span_last;
  return overlaps && !covers;
}

int ColumnDeletion::LostBefore(int column) const {
  if (empty()) return 0;
  const int through = std::min(last, column - 1);
  return through >= first ? through - first + 1 : 0;
}

int ColumnDeletion::Landing(int column_limit) const { return std::max(1, std::min(first, column_limit - count())); }

std::optional<int> ZeroBasedColumns::Shift(int column) const {
  const auto moved = deletion.Shift(column + 1);
  if (!moved) return std::nullopt;
  return *moved - 1;
}

std::optional<std::pair<int, int>> ZeroBasedColumns::Span(int first, int last) const {
  const auto moved = deletion.Span(first + 1, last + 1);
  if (!moved) return std::nullopt;
  return std::pair{moved->first - 1, moved->second - 1};
}

}  // namespace spreadsheet::refs
