// One column deletion as every part of the package sees it.
#include "spreadsheet/xlsx/column_edit.h"

#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/refs/formula_text.h"

namespace spreadsheet::xlsx {

namespace {

// True when a formula might name one of the tables: a structured reference, or the bare name of
// a table that goes entirely.
bool MayNameTable(std::string_view text, const std::vector<refs::TableEdit>& tables) {
  if (tables.empty()) return false;
  if (text.find('[') != std::string_view::npos) return true;
  for (const auto& table : tables)
    if (table.WhollyDeleted()) return true;
  return false;
}

}  // namespace

std::string ColumnEdit::Formula(std::string_view text, int host_sheet, std::string_view host_table) const {
  // Without a sheet qualifier or a table a formula elsewhere cannot point at the edited sheet.
  if (host_sheet != edited_sheet && text.find('!') == std::string_view::npos && !MayNameTable(text, tables))
    return std::string(text);
  refs::FormulaSite site{&sheet_names, edited_sheet, host_sheet, &tables, host_table};
  return refs::AdjustFormulaForColumnDeletion(text, site, deletion);
}

std::string_view ColumnEdit::TableAt(int host_sheet, int row, int column) const {
  if (host_sheet != edited_sheet) return {};
  for (const auto& area : table_areas) {
    if (column >= area.first_column && column <= area.last_column && row >= area.first_row && row <= area.last_row)
      return area.name;
  }
  return {};
}

bool ColumnEdit::TouchesEditedSheet(std::string_view text, int host_sheet) const {
  if (host_sheet != edited_sheet && text.find('!') == std::string_view::npos) return false;
  refs::FormulaSite site{&sheet_names, edited_sheet, host_sheet};
  return refs::AdjustFormulaForColumnDeletion(text, site, refs::ColumnDeletion{1, refs::kMaxColumn}) != text;
}

std::optional<int> ColumnEdit::Column(int column) const { return deletion.Shift(column); }

std::optional<std::pair<int, int>> ColumnEdit::Span(int first, int last) const { return deletion.Span(first, last); }

std::string ColumnEdit::Ranges(std::string_view sqref) const { return refs::AdjustRangeList(sqref, deletion); }

int ColumnEdit::ZeroBasedAnchor(int column0) const { return refs::ZeroBasedColumns{deletion}.Collapse(column0); }

}  // namespace spreadsheet::xlsx
