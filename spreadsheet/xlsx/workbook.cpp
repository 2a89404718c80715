// The workbook part: sheet list, active tab, defined names and calculation settings.
#include "spreadsheet/xlsx/opc.h"
#include "spreadsheet/xlsx/parts.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {
namespace {

// Splits a name's formula at top-level commas (outside quotes, parentheses and the brackets of
// structured references, inside which ' escapes the next character).
std::vector<std::string> SplitUnion(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  int depth = 0;
  int brackets = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (brackets > 0) {
      if (c == '\'' && i + 1 < text.size()) {
        current += c;
        c = text[++i];
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++brackets;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == ',' && depth == 0) {
      parts.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  parts.push_back(current);
  return parts;
}

}  // namespace

WorkbookInfo ReadWorkbookInfo(std::string_view workbook_xml, std::string_view part_name,
                              const std::vector<Relationship>& rels) {
  pugi::xml_document doc = ParseXml(workbook_xml, part_name);
  pugi::xml_node root = doc.document_element();
  WorkbookInfo info;
  if (pugi::xml_node sheets = Child(root, "sheets")) {
    for (pugi::xml_node s = sheets.first_child(); s; s = s.next_sibling()) {
      if (s.type() != pugi::node_element || LocalName(s) != "sheet") continue;
      SheetEntry entry;
      entry.name = Attr(s, "name").value();
      std::string_view id = Attr(s, "id").value();
      for (const auto& rel : rels) {
        if (rel.id != id) continue;
        entry.part = rel.target;
        auto slash = rel.type.rfind('/');
        entry.kind = slash == std::string::npos ? rel.type : rel.type.substr(slash + 1);
      }
      info.sheets.push_back(std::move(entry));
    }
  }
  if (pugi::xml_node views = Child(root, "bookViews"))
    if (pugi::xml_node view = Child(views, "workbookView")) info.active_tab = Attr(view, "activeTab").as_int(0);
  if (info.active_tab < 0 || info.active_tab >= static_cast<int>(info.sheets.size())) info.active_tab = 0;
  return info;
}

std::string RewriteWorkbook(std::string_view xml, const ColumnEdit& edit, std::string_view part_name) {
  pugi::xml_document doc = ParseXml(xml, part_name);
  pugi::xml_node root = doc.document_element();
  std::string_view root_name = root.name();
  std::string prefix(root_name.substr(0, root_name.find(':') == std::string_view::npos ? 0 : root_name.find(':') + 1));

  if (pugi::xml_node names = Child(root, "definedNames")) {
    std::vector<pugi::xml_node> doomed;
    for (pugi::xml_node n = names.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element || LocalName(n) != "definedName") continue;
      pugi::xml_attribute local = Attr(n, "localSheetId");
      int host = local ? local.as_int() : -1;
      const std::string original = n.text().get();
      std::string text = edit.Formula(original, host);
      if (text == original) continue;  // a name the edit does not touch stays as it was, #REF! and all
      std::string_view name = Attr(n, "name").value();
      // Print areas, print titles and filter ranges lose the parts the edit deletes, as in the
      // application; a part that was #REF! already stays.
      if (name.substr(0, 6) == "_xlnm." && text.find("#REF!") != std::string::npos) {
        const std::vector<std::string> was = SplitUnion(original);
        const std::vector<std::string> now = SplitUnion(text);
        std::string kept;
        bool any = false;
        for (size_t i = 0; i < now.size(); ++i) {
          bool lost_now = now[i].find("#REF!") != std::string::npos &&
                          (was.size() != now.size() || was[i].find("#REF!") == std::string::npos);
          if (lost_now) continue;
          if (any) kept += ',';
          kept += now[i];
          any = true;
        }
        if (!any) {
          doomed.push_back(n);
          continue;
        }
        text = kept;
      }
      n.text().set(text.c_str());
    }
    for (auto& n : doomed) names.remove_child(n);
    if (!Child(names, "definedName")) root.remove_child(names);
  }

  pugi::xml_node calc = Child(root, "calcPr");
  if (!calc) {
    pugi::xml_node after;
    for (std::string_view before : {"sheets", "functionGroups", "externalReferences", "definedNames"})
      if (pugi::xml_node n = Child(root, before)) after = n;
    std::string name = prefix + "calcPr";
    calc = after ? root.insert_child_after(name.c_str(), after) : root.append_child(name.c_str());
  }
  pugi::xml_attribute full = Attr(calc, "fullCalcOnLoad");
  if (!full) full = calc.append_attribute("fullCalcOnLoad");
  full.set_value("1");
  return SaveXml(doc);
}

}  // namespace spreadsheet::xlsx
