// settings.xml: the sheet the document opens on, and the view of the edited sheet after a deletion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "spreadsheet/refs/column_shift.h"

namespace spreadsheet::ods {

// The name stored as the view's active table; empty when there is none.
std::string ActiveTableName(std::string_view settings_xml);

// Moves the cursor, the frozen or split columns and the first visible columns of `sheet`'s view
// with the deletion. nullopt when nothing changes.
std::optional<std::string> AdjustViewSettings(std::string_view settings_xml, std::string_view sheet,
                                              const refs::ColumnDeletion& deletion);

// True when the XML prologue declares a document type (which could define entities).
bool HasDoctype(std::string_view xml_head);

}  // namespace spreadsheet::ods
