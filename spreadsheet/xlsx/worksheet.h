// The worksheet part: its cell table streamed, everything around it edited as XML.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "spreadsheet/xlsx/column_edit.h"
#include "spreadsheet/xlsx/metadata.h"

namespace spreadsheet::xlsx {

// The worksheet part text after the column edit; nullopt when the part does not change.
// `metadata` tells dynamic-array formulas from legacy arrays. Table parts whose relationship ids are in `dropped_tables` are taken out of the sheet.
// Throws core::Error when the edit is refused or the part is damaged.
std::optional<std::string> RewriteWorksheet(std::string_view xml, const ColumnEdit& edit, int host_sheet,
                                            std::string_view part_name,
                                            const std::set<std::string>& dropped_tables = {},
                                            const CellMetadata* metadata = nullptr);

}  // namespace spreadsheet::xlsx
