// Layout and view records of an edited worksheet: DIMENSIONS, ROW, COLINFO, MERGEDCELLS, HLINK, SELECTION, PANE, page
// breaks, the AutoFilter and PivotTable views.
#include "spreadsheet/xls/view_records.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/error.h"

namespace spreadsheet::xls {

namespace {

// The AutoFilter's columns, where the filter range (known from its name) lost some.
std::optional<std::pair<int, int>> FilterColumns(const FilterRange& filter, const SheetColumns& columns) {
  // Nullopt when every column of the filter range is deleted.
  return columns.Span(filter.first_column, filter.last_column);
}

}  // namespace

// DIMENSIONS keeps its first column at 8 and one past its last at 10. It is mapped as the
// inclusive span first..past_last-1, then +1: columns 2..9 with 0-based 4..5 deleted become 2..7,
// stored as past-last 8.
Bytes EditDimensions(ByteView data, const SheetColumns& columns) {
  Bytes body = Copy(data);
  const int first = U16(body, 8);
  const int past_last = U16(body, 10);
  // A sheet with no used columns (past_last ≤ first) is left as it is.
  if (past_last > first) {
    if (const auto span = columns.Span(first, past_last - 1)) {
      PutU16(body, 8, static_cast<std::uint16_t>(span->first));
      PutU16(body, 10, static_cast<std::uint16_t>(span->second + 1));
    } else {
      // When every used column goes, the row and column bounds are zeroed, so the record describes
      // an empty sheet.
      std::fill(body.begin(), body.begin() + 12, 0);
    }
  }
  return body;
}

// ROW stores the same half-open column pair at 2 and 4. Both become 0 when all of the row's
// columns go.
Bytes EditRow(ByteView data, const SheetColumns& columns) {
  Bytes body = Copy(data);
  const int first = U16(body, 2);
  const int past_last = U16(body, 4);
  if (past_last > first) {
    const auto span = columns.Span(first, past_last - 1);
    PutU16(body, 2, span ? static_cast<std::uint16_t>(span->first) : 0);
    PutU16(body, 4, span ? static_cast<std::uint16_t>(span->second + 1) : 0);
  }
  return body;
}

// COLINFO columns are inclusive. A wholly deleted range drops the record.
std::optional<Bytes> EditColInfo(ByteView data, const SheetColumns& columns) {
  Bytes body = Copy(data);
  const auto span = columns.Span(U16(body, 0), U16(body, 2));
  if (!span) return std::nullopt;
  PutU16(body, 0, static_cast<std::uint16_t>(span->first));
  PutU16(body, 2, static_cast<std::uint16_t>(span->second));
  return body;
}

// Merged areas that shrink to a single cell are dropped, and the record goes when none remain.
std::optional<Bytes> EditMergedCells(ByteView data, const SheetColumns& columns) {
  std::size_t end = 0;
  std::vector<Range> kept;
  for (const Range& r : ShiftRanges(ReadRanges(data, 0, &end), columns)) {
    if (r.row_first != r.row_last || r.col_first != r.col_last) kept.push_back(r);
  }
  if (kept.empty()) return std::nullopt;
  Bytes body;
  AppendRanges(body, kept);
  return body;
}

// `at` is where the link's Ref8U range starts. Its first and last columns are at +4 and +6, and
// the rows are left alone.
std::optional<Bytes> EditLink(Bytes body, std::size_t at, const SheetColumns& columns) {
  const auto span = columns.Span(U16(body, at + 4), U16(body, at + 6));
  if (!span) return std::nullopt;
  PutU16(body, at + 4, static_cast<std::uint16_t>(span->first));
  PutU16(body, at + 6, static_cast<std::uint16_t>(span->second));
  return body;
}

// Layout: pane byte, active row at 1, active column at 3, active-ref index at 5, count at 7, then
// 6-byte refs from 9 with 8-bit columns. An active cell in a deleted column moves to Landing().
Bytes EditSelection(ByteView data, const SheetColumns& columns) {
  const int row = U16(data, 1);
  const int column = columns.Shift(U16(data, 3)).value_or(columns.Landing());
  const std::size_t active = U16(data, 5);
  const std::size_t count = U16(data, 7);
  Bytes body;
  body.push_back(U8(data, 0));
  AppendU16(body, static_cast<std::uint16_t>(row));
  AppendU16(body, static_cast<std::uint16_t>(column));
  std::vector<std::array<int, 4>> kept;
  std::size_t new_active = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = 9 + 6 * i;
    const auto span = columns.Span(U8(data, p + 4), U8(data, p + 5));
    if (!span) continue;
    // The active index is renumbered to its place among the kept refs. When the active ref itself
    // is dropped, index 0 remains.
    if (i == active) new_active = kept.size();
    kept.push_back({U16(data, p), U16(data, p + 2), span->first, span->second});
  }
  // Keeps the list non-empty with a one-cell ref at the active cell.
  if (kept.empty()) kept.push_back({row, row, column, column});
  AppendU16(body, static_cast<std::uint16_t>(new_active));
  AppendU16(body, static_cast<std::uint16_t>(kept.size()));
  for (const auto& r : kept) {
    AppendU16(body, static_cast<std::uint16_t>(r[0]));
    AppendU16(body, static_cast<std::uint16_t>(r[1]));
    body.push_back(static_cast<std::uint8_t>(r[2]));
    body.push_back(static_cast<std::uint8_t>(r[3]));
  }
  return body;
}

// For a frozen pane, field 0 counts frozen columns and loses those deleted before that count.
// Field 6, the leftmost visible column, shifts or moves to Landing().
Bytes EditPane(ByteView data, bool frozen, const SheetColumns& columns) {
  Bytes body = Copy(data);
  if (frozen) {
    const int frozen_columns = U16(body, 0);
    PutU16(body, 0, static_cast<std::uint16_t>(frozen_columns - columns.columns.LostBefore(frozen_columns)));
  }
  PutU16(body, 6, static_cast<std::uint16_t>(columns.Shift(U16(body, 6)).value_or(columns.Landing())));
  return body;
}

// Count, then 6-byte entries: the column, and two copied 16-bit fields. A break that lands at
// column 0 is dropped. The count placeholder is patched after the loop.
std::optional<Bytes> EditVerticalPageBreaks(ByteView data, const SheetColumns& columns) {
  const std::size_t count = U16(data, 0);
  Bytes body;
  AppendU16(body, 0);
  std::uint16_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = 2 + 6 * i;
    const auto column = columns.Shift(U16(data, p));
    if (!column || *column == 0) continue;
    AppendU16(body, static_cast<std::uint16_t>(*column));
    AppendU16(body, U16(data, p + 2));
    AppendU16(body, U16(data, p + 4));
    ++kept;
  }
  if (kept == 0) return std::nullopt;
  PutU16(body, 0, kept);
  return body;
}

// With no known filter range the record stays unchanged. Otherwise field 0 becomes the kept width:
// filter 2..6 losing column 4 becomes 2..5, width 4.
std::optional<Bytes> EditFilterInfo(ByteView data, const std::optional<FilterRange>& filter,
                                    const SheetColumns& columns) {
  if (!filter) return Copy(data);
  const auto kept = FilterColumns(*filter, columns);
  if (!kept) return std::nullopt;
  Bytes body = Copy(data);
  PutU16(body, 0, static_cast<std::uint16_t>(kept->second - kept->first + 1));
  return body;
}

// Field 0 is relative to the filter's first column. A filter starting at 2 with entry 3 means
// column 5; deleting column 3 makes it 4, and rebased on kept first 2 it stores 2.
std::optional<Bytes> EditFilter(Bytes body, const std::optional<FilterRange>& filter, const SheetColumns& columns) {
  if (!filter) return body;
  const auto kept = FilterColumns(*filter, columns);
  const auto column = columns.Shift(filter->first_column + U16(body, 0));
  if (!kept || !column) return std::nullopt;
  PutU16(body, 0, static_cast<std::uint16_t>(*column - kept->first));
  return body;
}

// Throws when the deletion overlaps the columns held at 4 and 6 in any way.
void RefusePivotCut(ByteView data, const SheetColumns& columns) {
  if (data.size() >= 8 && columns.columns.Overlaps(U16(data, 4), U16(data, 6)))
    throw core::Error("Cannot change part of a PivotTable report: the columns to delete run through it.");
}

// Records shorter than 14 bytes are returned unchanged. A field whose column is deleted keeps its
// old value.
Bytes EditPivotView(ByteView data, const SheetColumns& columns) {
  Bytes body = Copy(data);
  if (body.size() < 14) return body;
  // The first and last columns, and the first column of data.
  for (const std::size_t at : {std::size_t{4}, std::size_t{6}, std::size_t{12}}) {
    if (const auto moved = columns.Shift(U16(body, at))) PutU16(body, at, static_cast<std::uint16_t>(*moved));
  }
  return body;
}

}  // namespace spreadsheet::xls
