// Query tables (xl/queryTables/*.xml): their fields follow the columns of the table they fill.
#include <vector>

#include "spreadsheet/xlsx/parts.h"
#include "spreadsheet/xlsx/range_edits.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {

std::optional<std::string> RewriteQueryTable(std::string_view xml, const std::set<std::string>& deleted_column_ids,
                                             std::string_view part_name) {
  if (deleted_column_ids.empty()) return std::nullopt;
  pugi::xml_document doc = ParseXml(xml, part_name);
  pugi::xml_node refresh = Child(doc.document_element(), "queryTableRefresh");
  pugi::xml_node fields = Child(refresh, "queryTableFields");
  if (!fields) return std::nullopt;
  std::vector<pugi::xml_node> doomed, kept;
  for (pugi::xml_node f = fields.first_child(); f; f = f.next_sibling()) {
    if (f.type() != pugi::node_element || LocalName(f) != "queryTableField") continue;
    pugi::xml_attribute column = Attr(f, "tableColumnId");
    (column && deleted_column_ids.count(column.value()) ? doomed : kept).push_back(f);
  }
  if (doomed.empty()) return std::nullopt;
  // A deleted column that the query fills is remembered as deleted, so a refresh does not bring it back.
  std::string prefix(std::string_view(fields.name()).substr(0, std::string_view(fields.name()).find(':') + 1));
  if (prefix.find(':') == std::string::npos) prefix.clear();
  pugi::xml_node deleted = Child(refresh, "queryTableDeletedFields");
  for (auto& f : doomed) {
    std::string_view name = Attr(f, "name").value();
    bool bound = std::string_view(Attr(f, "dataBound").value()) != "0" &&
                 std::string_view(Attr(f, "dataBound").value()) != "false";
    if (bound && !name.empty()) {
      if (!deleted) {
        deleted = refresh.insert_child_after((prefix + "queryTableDeletedFields").c_str(), fields);
        deleted.append_attribute("count");
      }
      deleted.append_child((prefix + "deletedField").c_str())
          .append_attribute("name")
          .set_value(std::string(name).c_str());
    }
    fields.remove_child(f);
  }
  if (deleted) RecountChildren(deleted, "deletedField");
  RecountChildren(fields, "queryTableField");
  // Unbound columns at either edge are counted separately.
  auto unbound = [](const pugi::xml_node& f) { return std::string_view(Attr(f, "dataBound").value()) == "0"; };
  int left = 0, right = 0;
  const int total = static_cast<int>(kept.size());
  while (right < total && unbound(kept[static_cast<size_t>(total - 1 - right)])) ++right;
  while (left < total - right && unbound(kept[static_cast<size_t>(left)])) ++left;
  if (pugi::xml_attribute a = Attr(refresh, "unboundColumnsLeft")) a.set_value(left);
  if (pugi::xml_attribute a = Attr(refresh, "unboundColumnsRight")) a.set_value(right);
  return SaveXml(doc);
}

}  // namespace spreadsheet::xlsx
