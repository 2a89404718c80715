// Layout and view records of an edited worksheet: DIMENSIONS, ROW, COLINFO, MERGEDCELLS, HLINK, SELECTION, PANE, page
// breaks, the AutoFilter and PivotTable views.
#pragma once

#include <optional>

#include "spreadsheet/xls/sheet_records.h"

namespace spreadsheet::xls {

// The range an AutoFilter of the edited sheet covers (its hidden filter-database name), 0-based.
struct FilterRange {
  int row = 0;
  int first_column = 0, last_column = 0;
};

// Each function takes one record's body and returns the body to write, or nullopt when the
// record goes with the deleted columns.
Bytes EditDimensions(ByteView data, const SheetColumns& columns);
Bytes EditRow(ByteView data, const SheetColumns& columns);
std::optional<Bytes> EditColInfo(ByteView data, const SheetColumns& columns);
// A merge shrunk to one cell merges nothing and drops out.
std::optional<Bytes> EditMergedCells(ByteView data, const SheetColumns& columns);
// HLINK (range at 0) and HLINKTOOLTIP (range at 2) with their CONTINUE bodies.
std::optional<Bytes> EditLink(Bytes body, std::size_t range_at, const SheetColumns& columns);
Bytes EditSelection(ByteView data, const SheetColumns& columns);
// PANE: a frozen split (WINDOW2 says so) loses the deleted columns left of it.
Bytes EditPane(ByteView data, bool frozen, const SheetColumns& columns);
std::optional<Bytes> EditVerticalPageBreaks(ByteView data, const SheetColumns& columns);
// AUTOFILTERINFO counts the filter's columns; without any left, the filter goes.
std::optional<Bytes> EditFilterInfo(ByteView data, const std::optional<FilterRange>& filter,
                                    const SheetColumns& columns);
// AUTOFILTER: one column's criteria, by its place within the filter range.
std::optional<Bytes> EditFilter(Bytes body, const std::optional<FilterRange>& filter, const SheetColumns& columns);

// SXVIEW, a PivotTable's place on the sheet. A spreadsheet application does not delete columns
// that hold part of a PivotTable: RefusePivotCut throws core::Error then. One right of the
// deleted columns moves left with its cells.
inline constexpr std::uint16_t kSxView = 0x00B0;
void RefusePivotCut(ByteView data, const SheetColumns& columns);
Bytes EditPivotView(ByteView data, const SheetColumns& columns);

}  // namespace spreadsheet::xls
