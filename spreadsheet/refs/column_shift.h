// The column arithmetic of a deletion of whole columns: the one place every workbook format asks
// where a column, a span or a position goes.
#pragma once

#include <optional>
#include <utility>

namespace spreadsheet::refs {

// Columns first..last (1-based, inclusive) of one sheet are deleted; the columns to their right
// move left by count(). A deletion with first < 1 or last < first deletes nothing.
//
// Formats that store columns 0-based (BIFF records, drawing anchors) use ZeroBasedColumns below
// rather than adding and subtracting 1 themselves.
struct ColumnDeletion {
  int first;
  int last;

  int count() const { return last - first + 1; }
  bool empty() const { return first < 1 || last < first; }

  // A single column: nullopt when it is deleted; otherwise its new number.
  std::optional<int> Shift(int column) const;

  // A span of columns first..last: nullopt when wholly deleted; otherwise shrunk by the deleted
  // part it straddles and moved left by the deleted columns before it.
  std::optional<std::pair<int, int>> Span(int span_first, int span_last) const;

  // True when the deletion removes at least one column of the span.
  bool Overlaps(int span_first, int span_last) const { return !empty() && span_last >= first && span_first <= last; }

  // True when the deletion removes some but not all columns of the span: the case a spreadsheet
  // application refuses for an array formula's or a data table's range.
  bool CutsThrough(int span_first, int span_last) const;

  // How many deleted columns stand before `column` (among 1..column-1): how far a split, a page
  // break or a frozen pane edge just before `column` moves left.
  int LostBefore(int column) const;

  // Where a position inside the deleted columns (an active cell, a pane's first visible column)
  // lands on a sheet of `column_limit` columns: the column that moves into the gap, or the last
  // column that keeps content when the deletion runs to the sheet's end; never before column 1.
  int Landing(int column_limit) const;

  // The inverse of Shift: the column that stood before the deletion where `column_after` stands
  // after it (what a width measured in the columns after the deletion is read from).
  int Origin(int column_after) const { return empty() || column_after < first ? column_after : column_after + count(); }
};

// The same arithmetic for columns counted from 0.
struct ZeroBasedColumns {
  ColumnDeletion deletion;

  std::optional<int> Shift(int column) const;
  std::optional<std::pair<int, int>> Span(int first, int last) const;
  bool CutsThrough(int first, int last) const { return deletion.CutsThrough(first + 1, last + 1); }
  bool Overlaps(int first, int last) const { return deletion.Overlaps(first + 1, last + 1); }
  int Origin(int column_after) const { return deletion.Origin(column_after + 1) - 1; }
  // Deleted columns among 0..end-1.
  int LostBefore(int end) const { return deletion.LostBefore(end + 1); }
  int Landing(int column_limit) const { return deletion.Landing(column_limit) - 1; }
  // A position that must stay somewhere (a drawing anchor's edge): a deleted one collapses onto
  // the gap, where the first column after it now stands.
  int Collapse(int column) const { return Shift(column).value_or(deletion.first - 1); }
};

}  // namespace spreadsheet::refs
