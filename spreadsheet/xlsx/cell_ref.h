// The XLSX backend's former address names, forwarding to spreadsheet/refs/cell_address.h for the files that still use
// them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "spreadsheet/refs/cell_address.h"

namespace spreadsheet::xlsx {

using refs::CellAddress;
using refs::kMaxColumn;
using refs::kMaxRow;

inline std::optional<CellAddress> ParseCell(std::string_view text) { return refs::ParseCellAddress(text); }
inline std::optional<std::pair<CellAddress, CellAddress>> ParseRange(std::string_view text) {
  return refs::ParseCellRange(text);
}
inline std::string FormatCell(int column, int row) { return refs::FormatCellAddress({column, row}); }
inline std::string FormatRange(CellAddress first, CellAddress last) { return refs::FormatCellRange(first, last); }

}  // namespace spreadsheet::xlsx
