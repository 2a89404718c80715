// Comment parts: legacy comments and threaded comments, both keyed by cell.
#include <vector>

#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/xlsx/parts.h"
#include "spreadsheet/xlsx/range_edits.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {

std::optional<std::string> RewriteComments(std::string_view xml, const ColumnEdit& edit, std::string_view part_name) {
  pugi::xml_document doc = ParseXml(xml, part_name);
  bool changed = false;
  for (std::string_view kind : {"comment", "threadedComment"}) {
    std::vector<pugi::xml_node> doomed;
    ForEachElement(doc.document_element(), kind, [&](pugi::xml_node c) {
      pugi::xml_attribute ref = Attr(c, "ref");
      if (!ref) return;
      std::string shifted = ShiftRange(ref.value(), edit);
      if (shifted == ref.value()) return;
      changed = true;
      if (shifted.empty())
        doomed.push_back(c);
      else
        ref.set_value(shifted.c_str());
    });
    for (auto& c : doomed) c.parent().remove_child(c);
  }
  if (!changed) return std::nullopt;
  return SaveXml(doc);
}

}  // namespace spreadsheet::xlsx
