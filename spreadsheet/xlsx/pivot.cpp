// Pivot tables on the edited sheet and pivot caches whose source range lies on it.
#include "core/error.h"
#include "spreadsheet/refs/formula_text.h"
#include "spreadsheet/xlsx/cell_ref.h"
#include "spreadsheet/xlsx/parts.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {

std::optional<std::string> RewritePivotTable(std::string_view xml, const ColumnEdit& edit, std::string_view part_name) {
  pugi::xml_document doc = ParseXml(xml, part_name);
  pugi::xml_node table = doc.document_element();
  pugi::xml_attribute ref = Attr(Child(table, "location"), "ref");
  auto range = ParseRange(ref.value());
  if (!range) return std::nullopt;
  const auto& del = edit.deletion;
  int first = range->first.column, last = range->second.column;
  if (last < del.first) return std::nullopt;
  if (first <= del.last) {
    throw core::Error("Cannot change part of a PivotTable report (" + std::string(Attr(table, "name").value()) +
                      " at " + ref.value() + "): the columns to delete run through it");
  }
  auto moved = refs::AdjustRange(ref.value(), del);
  if (!moved) return std::nullopt;
  ref.set_value(moved->c_str());
  return SaveXml(doc);
}

std::optional<std::string> RewritePivotCache(std::string_view xml, const ColumnEdit& edit, std::string_view part_name) {
  if (xml.find("worksheetSource") == std::string_view::npos) return std::nullopt;
  pugi::xml_document doc = ParseXml(xml, part_name);
  pugi::xml_node source = Child(Child(doc.document_element(), "cacheSource"), "worksheetSource");
  // A source in another workbook (r:id) or given by a name or table follows that name instead.
  if (!source || Attr(source, "id") || !Attr(source, "ref")) return std::nullopt;
  if (Attr(source, "sheet").value() != edit.sheet_names.at(static_cast<size_t>(edit.edited_sheet))) return std::nullopt;
  pugi::xml_attribute ref = Attr(source, "ref");
  auto moved = refs::AdjustRange(ref.value(), edit.deletion);
  // A source wholly deleted has nothing left to point at; the application then reports it on refresh.
  std::string text = moved ? *moved : std::string("#REF!");
  if (text == ref.value()) return std::nullopt;
  ref.set_value(text.c_str());
  return SaveXml(doc);
}

}  // namespace spreadsheet::xlsx
