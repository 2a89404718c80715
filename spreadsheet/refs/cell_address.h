// A1 cell addresses, column letters and the sheet limits of each workbook format.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace spreadsheet::refs {

inline constexpr int kMaxColumn = 16384;  // XFD: the XLSX limit, and the most A1 text can name
inline constexpr int kMaxRow = 1048576;
inline constexpr int kBiffColumns = 256;  // IV: the XLS limit

// 1 -> "A", 27 -> "AA", 16384 -> "XFD"; empty outside 1..kMaxColumn.
std::string ColumnLetters(int column);

// "A" -> 1, case-insensitive; nullopt for anything that is not 1..3 letters within 1..kMaxColumn.
std::optional<int> ColumnFromLetters(std::string_view letters);

struct CellAddress {
  int column = 0;  // 1-based
  int row = 0;     // 1-based
  bool operator==(const CellAddress&) const = default;
};

// "B7" or "$B$7" (as in a cell's r attribute) -> {2, 7}; nullopt when it is not exactly one
// valid address.
std::optional<CellAddress> ParseCellAddress(std::string_view text);

// "B7" or "B7:D9" -> its two corners as written (one cell gives the same corner twice).
std::optional<std::pair<CellAddress, CellAddress>> ParseCellRange(std::string_view text);

// CellAddress{2, 7} -> "B7".
std::string FormatCellAddress(const CellAddress& address);

// The letters of a column within 1..kMaxColumn into `out` (room for 3); returns how many (0
// outside).
size_t WriteColumnLetters(int column, char* out);

// The same text as FormatCellAddress, written into a buffer of its own: for loops over millions
// of cells that must not allocate.
class CellAddressText {
 public:
  explicit CellAddressText(const CellAddress& address);
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[24];
  size_t size_ = 0;
};

// "B7:D9", or "B7" when both corners are the same cell.
std::string FormatCellRange(const CellAddress& first, const CellAddress& last);

}  // namespace spreadsheet::refs
