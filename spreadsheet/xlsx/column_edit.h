// One column deletion as every part of the package sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/refs/column_shift.h"
#include "spreadsheet/refs/structured_ref.h"

namespace spreadsheet::xlsx {

// Where a table of the edited sheet stands before the edit.
struct TableArea {
  std::string name;
  int first_column = 0;
  int last_column = 0;
  int first_row = 0;
  int last_row = 0;
};

struct ColumnEdit {
  std::vector<std::string> sheet_names;
  int edited_sheet = 0;
  refs::ColumnDeletion deletion{1, 1};
  // Tables of the edited sheet that lose columns, read before the edit: structured references
  // to them anywhere in the workbook follow. The areas tell which table holds a cell.
  std::vector<refs::TableEdit> tables;
  std::vector<TableArea> table_areas;

  // The formula text of a cell or object on sheet `host_sheet` (-1: workbook level), adjusted.
  // `host_table` is the table the formula stands in, which unqualified structured references mean.
  std::string Formula(std::string_view text, int host_sheet, std::string_view host_table = {}) const;
  // The name of the table (among those losing columns) that holds a cell of `host_sheet`, as
  // addressed before the edit; empty when none does.
  std::string_view TableAt(int host_sheet, int row, int column) const;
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
