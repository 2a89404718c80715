// A1-style cell and range addresses as they stand in worksheet XML attributes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spreadsheet::xlsx {

inline constexpr int kMaxColumn = 16384;
inline constexpr int kMaxRow = 1048576;

struct CellAddress {
  int column = 0;  // 1-based; 0 when the text names no column
  int row = 0;     // 1-based; 0 when the text names no row
};

// "B7", "$B$7" -> {2, 7}; nullopt for anything else.
std::optional<CellAddress> ParseCell(std::string_view text);
// "B7" or "B7:D9" -> the two corners (one cell gives the same corner twice).
std::optional<std::pair<CellAddress, CellAddress>> ParseRange(std::string_view text);

std::string ColumnLetters(int column);
std::string FormatCell(int column, int row);
std::string FormatRange(CellAddress first, CellAddress last);

}  // namespace spreadsheet::xlsx
