// Sheet protection in a BIFF8 workbook: whether a protected sheet lets the deletion happen.
#pragma once

#include <cstddef>
#include <string_view>

#include "spreadsheet/refs/column_shift.h"
#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

// Throws core::Error when the sheet substream stream[begin, end) is protected and its protection
// does not allow deleting columns, or some cell of the deleted columns is locked, as a spreadsheet
// application refuses it. `globals_end` ends the globals substream, whose cell formats say which
// cells are locked.
void CheckSheetProtection(ByteView stream, std::size_t globals_end, std::size_t begin, std::size_t end,
                          const refs::ColumnDeletion& deletion, std::string_view sheet_name);

}  // namespace spreadsheet::xls
