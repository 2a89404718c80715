// One column deletion as every part of the package sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/refs/column_shift.h"

namespace spreadsheet::xlsx {

struct ColumnEdit {
  std::vector<std::string> sheet_names;
  int edited_sheet = 0;
  refs::ColumnDeletion deletion{1, 1};

  // The formula text of a cell or object on sheet `host_sheet` (-1: workbook level), adjusted.
  std::string Formula(std::string_view text, int host_sheet) const;
  // True when the formula refers to the edited sheet at all (so that a column edit can matter).
  bool TouchesEditedSheet(std::string_view text, int host_sheet) const;
  // A column of the edited sheet: nullopt when deleted.
  std::optional<int> Column(int column) const;
  std::optional<std::pair<int, int>> Span(int first, int last) const;
  // A space-separated list of ranges on the edited sheet; empty when all are deleted.
  std::string Ranges(std::string_view sqref) const;
  // A 0-based drawing column that must stay somewhere: a deleted one collapses onto the
  // edge where the deleted columns were.
  int ZeroBasedAnchor(int column0) const;
};

}  // namespace spreadsheet::xlsx
