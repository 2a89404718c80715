// A1-style cell and range addresses as they stand in worksheet XML attributes.
#include "spreadsheet/xlsx/cell_ref.h"

namespace spreadsheet::xlsx {

std::optional<CellAddress> ParseCell(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  int column = 0;
  size_t letters = 0;
  while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
    if (++letters > 3) return std::nullopt;
    column = column * 26 + ((text[i] | 0x20) - 'a' + 1);
    ++i;
  }
  if (i < text.size() && text[i] == '$') ++i;
  int row = 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (++digits > 7) return std::nullopt;
    row = row * 10 + (text[i] - '0');
    ++i;
  }
  if (i != text.size() || letters == 0 || digits == 0) return std::nullopt;
  if (column > kMaxColumn || row < 1 || row > kMaxRow) return std::nullopt;
  return CellAddress{column, row};
}

std::optional<std::pair<CellAddress, CellAddress>> ParseRange(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    auto cell = ParseCell(text);
    if (!cell) return std::nullopt;
    return std::make_pair(*cell, *cell);
  }
  auto a = ParseCell(text.substr(0, colon));
  auto b = ParseCell(text.substr(colon + 1));
  if (!a || !b) return std::nullopt;
  return std::make_pair(*a, *b);
}

std::string ColumnLetters(int column) {
  std::string s;
  while (column > 0) {
    int r = (column - 1) % 26;
    s.insert(s.begin(), static_cast<char>('A' + r));
    column = (column - 1) / 26;
  }
  return s;
}

std::string FormatCell(int column, int row) { return ColumnLetters(column) + std::to_string(row); }

std::string FormatRange(CellAddress first, CellAddress last) {
  if (first.column == last.column && first.row == last.row) return FormatCell(first.column, first.row);
  return FormatCell(first.column, first.row) + ":" + FormatCell(last.column, last.row);
}

}  // namespace spreadsheet::xlsx
