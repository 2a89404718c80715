// The workbook's metadata part (xl/metadata.xml): which cell marks make a formula a dynamic array.
#pragma once

#include <string_view>
#include <vector>

namespace spreadsheet::xlsx {

// A cell's `cm` attribute numbers a cell-metadata record (from 1); a record that points at
// dynamic-array properties with fDynamic set makes the cell's array formula a dynamic array: its
// range is a spilled result, not a legacy array that must be edited as a whole.
class CellMetadata {
 public:
  CellMetadata() = default;
  // An unreadable metadata part marks nothing, so every array formula stays a legacy one.
  static CellMetadata Read(std::string_view xml);

  bool IsDynamicArray(std::string_view cm) const;

 private:
  std::vector<bool> dynamic_;  // by cm - 1
};

}  // namespace spreadsheet::xlsx
