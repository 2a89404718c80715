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
// `metadata` tells dynamic-array formulas from legacy arrays. Table parts whose relationship ids are in
// `dropped_tables` are taken out of the sheet. Throws core::Error when the edit is refused or the part is damaged.
std::optional<std::string> RewriteWorksheet(std::string_view xml, const ColumnEdit& edit, int host_sheet,
                                            std::string_view part_name,
                                            const std::set<std::string>& dropped_tables = {},
                                            const CellMetadata* metadata = nullptr);

// The XML around a worksheet's cell table, edited. `head` runs up to the table's start tag and
// `tail` from the end of its end tag (of a self-closing start tag, when empty); without a table
// (`has_table` false) `head` is the whole part and so is `before`.
struct EditedAround {
  std::string before;  // up to where the table's start tag stands
  std::string after;   // from where its end stood
  bool changed = false;
};
EditedAround EditAroundCellTable(std::string_view head, std::string_view tail, bool has_table, const ColumnEdit& edit,
                                 int host_sheet, std::string_view part_name,
                                 const std::set<std::string>& dropped_tables);

// The namespace prefix ("x:" or "") of the root element: what the cell table's tags carry.
std::string RootPrefix(std::string_view xml);
// Where the element `qualified` (prefix and name) first starts; npos when nowhere.
size_t FindElement(std::string_view xml, std::string_view qualified);

}  // namespace spreadsheet::xlsx
