// Table parts (xl/tables/*.xml): range, filter, columns and column formulas.
#include <vector>

#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/xlsx/parts.h"
#include "spreadsheet/xlsx/range_edits.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {
namespace {

// The name formulas use for the table.
std::string_view TableName(pugi::xml_node table) {
  pugi::xml_attribute display = Attr(table, "displayName");
  return display ? display.value() : Attr(table, "name").value();
}

}  // namespace

std::optional<TableColumns> ReadTableColumns(std::string_view xml, const ColumnEdit& edit, std::string_view part_name) {
  pugi::xml_document doc = ParseXml(xml, part_name);
  pugi::xml_node table = doc.document_element();
  auto range = refs::ParseCellRange(Attr(table, "ref").value());
  if (!range) return std::nullopt;
  TableColumns result;
  result.columns.name = TableName(table);
  result.area = {result.columns.name, range->first.column, range->second.column, range->first.row, range->second.row};
  bool any_deleted = false;
  if (pugi::xml_node columns = Child(table, "tableColumns")) {
    // Columns stand in the table's range in the order they are listed, as RewriteTable reads them.
    int position = range->first.column;
    for (pugi::xml_node c = columns.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || LocalName(c) != "tableColumn") continue;
      bool deleted = !edit.Column(position++);
      any_deleted = any_deleted || deleted;
      result.columns.columns.push_back({Attr(c, "name").value(), deleted});
    }
  }
  if (!any_deleted) return std::nullopt;
  return result;
}

TableResult RewriteTable(std::string_view xml, const ColumnEdit& edit, int host_sheet, std::string_view part_name) {
  pugi::xml_document doc = ParseXml(xml, part_name);
  std::string before = SaveXml(doc);
  pugi::xml_node table = doc.document_element();
  TableResult result;
  const std::string name(TableName(table));
  for (std::string_view element : {"calculatedColumnFormula", "totalsRowFormula"}) {
    ForEachElement(table, element,
                   [&](pugi::xml_node f) { f.text().set(edit.Formula(f.text().get(), host_sheet, name).c_str()); });
  }
  if (host_sheet == edit.edited_sheet) {
    pugi::xml_attribute ref = Attr(table, "ref");
    auto range = refs::ParseCellRange(ref.value());
    if (range) {
      int first = range->first.column;
      auto span = edit.Span(first, range->second.column);
      if (!span) {
        result.removed = true;
        return result;
      }
      ref.set_value(refs::FormatCellRange({span->first, range->first.row}, {span->second, range->second.row}).c_str());
      if (pugi::xml_node columns = Child(table, "tableColumns")) {
        std::vector<pugi::xml_node> doomed;
        int position = first;
        for (pugi::xml_node c = columns.first_child(); c; c = c.next_sibling()) {
          if (c.type() != pugi::node_element || LocalName(c) != "tableColumn") continue;
          if (!edit.Column(position)) {
            doomed.push_back(c);
            result.deleted_column_ids.insert(Attr(c, "id").value());
          }
          ++position;
        }
        for (auto& c : doomed) columns.remove_child(c);
        RecountChildren(columns, "tableColumn");
      }
      if (pugi::xml_node filter = Child(table, "autoFilter"))
        if (!AdjustAutoFilter(filter, edit)) table.remove_child(filter);
      if (pugi::xml_node sort = Child(table, "sortState"))
        if (!AdjustSortState(sort, edit)) table.remove_child(sort);
    }
  }
  std::string after = SaveXml(doc);
  if (after != before) result.xml = std::move(after);
  return result;
}

}  // namespace spreadsheet::xlsx
