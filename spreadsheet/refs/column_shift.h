// How references move when columns of a sheet are deleted; shared by every workbook format.
#pragma once

#include <optional>
#include <utility>

namespace spreadsheet::refs {

// Columns first..last (1-based, inclusive) of one sheet are deleted. A deletion with first < 1 or
// last < first deletes nothing.
struct ColumnDeletion {
  int first;
  int last;
  int count() const { return last - first + 1; }
};

// A single column: nullopt when it is deleted; otherwise its new number.
std::optional<int> ShiftColumn(int column, const ColumnDeletion& deletion);

// A span of columns first..last: nullopt when wholly deleted; otherwise shrunk by the deleted
// part it straddles and moved left by the deleted columns before it.
std::optional<std::pair<int, int>> ShiftSpan(int first, int last, const ColumnDeletion& deletion);

// True when the deletion removes some but not all columns of first..last: the case a
// spreadsheet application refuses for an array formula's range.
bool DeletesPartOf(int first, int last, const ColumnDeletion& deletion);

}  // namespace spreadsheet::refs
