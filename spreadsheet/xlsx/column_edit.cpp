// One column deletion as every part of the package sees it.
#include "spreadsheet/xlsx/column_edit.h"

#include "spreadsheet/refs/formula_text.h"
#include "spreadsheet/xlsx/cell_ref.h"

namespace spreadsheet::xlsx {

std::string ColumnEdit::Formula(std::string_view text, int host_sheet) const {
  // Without a sheet qualifier a formula elsewhere cannot point at the edited sheet.
  if (host_sheet != edited_sheet && text.find('!') == std::string_view::npos) return std::string(text);
  refs::FormulaSite site{&sheet_names, edited_sheet, host_sheet};
  return refs::AdjustFormulaForColumnDeletion(text, site, deletion);
}

bool ColumnEdit::TouchesEditedSheet(std::string_view text, int host_sheet) const {
  if (host_sheet != edited_sheet && text.find('!') == std::string_view::npos) return false;
  refs::FormulaSite site{&sheet_names, edited_sheet, host_sheet};
  return refs::AdjustFormulaForColumnDeletion(text, site, refs::ColumnDeletion{1, kMaxColumn}) != text;
}

std::optional<int> ColumnEdit::Column(int column) const { return refs::ShiftColumn(column, deletion); }

std::optional<std::pair<int, int>> ColumnEdit::Span(int first, int last) const {
  return refs::ShiftSpan(first, last, deletion);
}

std::string ColumnEdit::Ranges(std::string_view sqref) const { return refs::AdjustRangeList(sqref, deletion); }

int ColumnEdit::ZeroBasedAnchor(int column0) const {
  int column = column0 + 1;
  if (column < deletion.first) return column0;
  if (column <= deletion.last) return deletion.first - 1;
  return column0 - deletion.count();
}

}  // namespace spreadsheet::xlsx
