// A1 cell addresses and column letters, with the sheet limits of the XLSX format.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spreadsheet::refs {

inline constexpr int kMaxColumn = 16384;   // XFD
inline constexpr int kMaxRow = 1048576;

// 1 -> "A", 27 -> "AA", 16384 -> "XFD"; empty outside 1..kMaxColumn.
std::string ColumnLetters(int column);

// "A" -> 1, case-insensitive; nullopt for anything that is not 1..3 letters within 1..kMaxColumn.
std::optional<int> ColumnFromLetters(std::string_view letters);

struct CellAddress {
  int row = 0;
  int column = 0;
  bool operator==(const CellAddress&) const = default;
};

// "B7" or "$B$7" (as in a cell's r attribute); nullopt when it is not exactly one valid address.
std::optional<CellAddress> ParseCellAddress(std::string_view text);

// CellAddress{7, 2} -> "B7".
std::string FormatCellAddress(const CellAddress& address);

}  // namespace spreadsheet::refs
