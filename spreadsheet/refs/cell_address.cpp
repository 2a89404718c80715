// A1 cell addresses and column letters.
#include "spreadsheet/refs/cell_address.h"

#include <algorithm>
#include <charconv>

namespace spreadsheet::refs {

// Column numbers are bijective base 26, so each step takes (column - 1). For 28: (27 % 26) gives
// 'B' and column becomes 1, then 0 gives 'A', and the reversed "BA" is written as "AB". The range
// check keeps it to three letters.
size_t WriteColumnLetters(int column, char* out) {
  if (column < 1 || column > kMaxColumn) return 0;
  char reversed[3];
  size_t n = 0;
  for (; column > 0; column = (column - 1) / 26) reversed[n++] = static_cast<char>('A' + (column - 1) % 26);
  for (size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

std::string ColumnLetters(int column) {
  char letters[3];
  // Out of range the length is 0, so the result is empty and the buffer is never read.
  return std::string(letters, WriteColumnLetters(column, letters));
}

std::optional<int> ColumnFromLetters(std::string_view letters) {
  // At most three letters can reach only 18278, so the int cannot overflow before the kMaxColumn
  // check.
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  int column = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    column = column * 26 + (c - 'A' + 1);
  }
  if (column > kMaxColumn) return std::nullopt;
  return column;
}

std::optional<CellAddress> ParseCellAddress(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  const size_t letters_begin = i;
  while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) ++i;
  const auto column = ColumnFromLetters(text.substr(letters_begin, i - letters_begin));
  if (!column) return std::nullopt;
  if (i < text.size() && text[i] == '$') ++i;
  if (i == text.size()) return std::nullopt;
  // The row is checked against kMaxRow after each digit, so the long never overflows; "A0" fails
  // the row < 1 test.
  long row = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    row = row * 10 + (text[i] - '0');
    if (row > kMaxRow) return std::nullopt;
  }
  if (row < 1) return std::nullopt;
  return CellAddress{*column, static_cast<int>(row)};
}

std::optional<std::pair<CellAddress, CellAddress>> ParseCellRange(std::string_view text) {
  // Only the first colon splits, so "A1:B2:C3" fails on its second part. The corners are not
  // reordered.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    const auto cell = ParseCellAddress(text);
    if (!cell) return std::nullopt;
    return std::pair{*cell, *cell};
  }
  const auto first = ParseCellAddress(text.substr(0, colon));
  const auto last = ParseCellAddress(text.substr(colon + 1));
  if (!first || !last) return std::nullopt;
  return std::pair{*first, *last};
}

std::string FormatCellAddress(const CellAddress& address) {
  return ColumnLetters(address.column) + std::to_string(address.row);
}

CellAddressText::CellAddressText(const CellAddress& address) {
  // Three letters plus any int row fit in the 24 bytes; size_ is then taken from the end pointer.
  size_ = WriteColumnLetters(address.column, text_);
  auto [end, ec] = std::to_chars(text_ + size_, text_ + sizeof text_, address.row);
  (void)ec;
  size_ = static_cast<size_t>(end - text_);
}

std::string FormatCellRange(const CellAddress& first, const CellAddress& last) {
  if (first == last) return FormatCellAddress(first);
  return FormatCellAddress(first) + ":" + FormatCellAddress(last);
}

}  // namespace spreadsheet::refs
