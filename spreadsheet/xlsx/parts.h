// Column-edit rewrites of the smaller part kinds around a worksheet.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/xlsx/column_edit.h"

namespace spreadsheet::xlsx {

// workbook.xml ------------------------------------------------------------------------------
struct SheetEntry {
  std::string name;
  std::string part;  // resolved part name; empty when the relationship is missing or external
  std::string kind;  // relationship kind: "worksheet", "chartsheet", "dialogsheet", "xlMacrosheet", ...
};
struct WorkbookInfo {
  std::vector<SheetEntry> sheets;
  int active_tab = 0;
};
WorkbookInfo ReadWorkbookInfo(std::string_view workbook_xml, std::string_view part_name,
                              const std::vector<struct Relationship>& rels);
// Defined names adjusted (print areas and titles lose deleted parts) and a full recalculation
// requested on load, since the cached values and the calculation chain are no longer right.
std::string RewriteWorkbook(std::string_view xml, const ColumnEdit& edit, std::string_view part_name);

// Tables (xl/tables/*.xml) -------------------------------------------------------------------
struct TableResult {
  bool removed = false;                      // every column of the table was deleted
  std::optional<std::string> xml;            // the new text when changed
  std::set<std::string> deleted_column_ids;  // tableColumn ids of the columns the edit deleted
};
TableResult RewriteTable(std::string_view xml, const ColumnEdit& edit, int host_sheet, std::string_view part_name);
// A table of the edited sheet, read before the edit: its columns (which ones the edit deletes) and
// where it stands. nullopt when the edit deletes none of its columns.
struct TableColumns {
  refs::TableEdit columns;
  TableArea area;
};
std::optional<TableColumns> ReadTableColumns(std::string_view xml, const ColumnEdit& edit, std::string_view part_name);

// The query table that fills a table: fields of deleted table columns go (a data-bound one is
// listed as deleted so that a refresh does not bring it back).
std::optional<std::string> RewriteQueryTable(std::string_view xml, const std::set<std::string>& deleted_column_ids,
                                             std::string_view part_name);

// Pivot tables ---------------------------------------------------------------------------------
// A pivot table on the edited sheet: moved left when it stands right of the deleted columns; a
// deletion that reaches into it is refused (core::Error), as the application refuses it.
std::optional<std::string> RewritePivotTable(std::string_view xml, const ColumnEdit& edit, std::string_view part_name);
// A pivot cache whose source range is on the edited sheet: the range follows its columns.
std::optional<std::string> RewritePivotCache(std::string_view xml, const ColumnEdit& edit, std::string_view part_name);

// Sheet protection -----------------------------------------------------------------------------
// Refuses (core::Error) the deletion on a protected sheet unless its protection allows deleting
// columns and no cell of the deleted columns is locked. `styles_xml` is the styles part (may be empty).
void CheckSheetProtection(std::string_view sheet_xml, std::string_view styles_xml, const ColumnEdit& edit);

// Comments, threaded comments ----------------------------------------------------------------
std::optional<std::string> RewriteComments(std::string_view xml, const ColumnEdit& edit, std::string_view part_name);
// The legacy VML drawing that positions comment boxes and form controls.
std::optional<std::string> RewriteVmlDrawing(std::string_view vml, const ColumnEdit& edit);

// Drawings anchored on the edited sheet; charts anywhere ----------------------------------------
// Objects that move and size with cells follow their cells; those that only move keep their size
// (measured with the sheet's column widths); those that do neither keep their place on the page.
std::optional<std::string> RewriteDrawing(std::string_view xml, const ColumnEdit& edit, std::string_view part_name,
                                          const class ColumnWidths& widths);
std::optional<std::string> RewriteChart(std::string_view xml, const ColumnEdit& edit, std::string_view part_name);

}  // namespace spreadsheet::xlsx
