// Rewriting one worksheet substream with columns deleted, and copying the others with their references moved.
#pragma once

#include <optional>
#include <vector>

#include "spreadsheet/refs/column_shift.h"
#include "spreadsheet/xls/biff_io.h"
#include "spreadsheet/xls/view_records.h"

namespace spreadsheet::xls {

struct SheetEditContext {
  refs::ColumnDeletion deletion;  // 1-based columns
  const std::vector<bool>* xti_on_edited_sheet = nullptr;
  std::optional<FilterRange> filter;
};

// Appends to `out` the substream stream[begin, end) of the edited worksheet with the columns
// deleted: cells shift left, row/column/merge/link/format/validation/selection/pane/comment and
// drawing ranges follow, formulas are adjusted, shared formulas are expanded into their cells,
// and INDEX/DBCELL are rebuilt for the new positions. Comments of deleted cells, and drawings
// that move and size with cells and lie wholly inside the deleted columns, are removed; returns
// how many drawing shapes went. Throws core::Error, having appended nothing useful, when the
// deletion would cut an array formula or a data table.
std::size_t AppendEditedSheet(ByteView stream, std::size_t begin, std::size_t end, const SheetEditContext& context,
                              Bytes& out);

// Appends to `out` any other substream unchanged apart from its 3D references to the edited
// sheet and its INDEX positions, which move with the substream's new place in the stream.
void AppendOtherSheet(ByteView stream, std::size_t begin, std::size_t end, const SheetEditContext& context, Bytes& out);

}  // namespace spreadsheet::xls
