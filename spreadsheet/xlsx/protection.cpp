// Sheet protection: a protected sheet loses columns only where its protection allows it.
#include <algorithm>
#include <map>
#include <vector>

#include "core/error.h"
#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/xlsx/parts.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {
namespace {

bool IsTrue(const pugi::xml_attribute& a) {
  std::string_view v = a.value();
  return v == "1" || v == "true";
}

bool IsFalse(const pugi::xml_attribute& a) {
  std::string_view v = a.value();
  return v == "0" || v == "false";
}

// Which cell formats (cellXfs, by index) lock their cells; a format locks unless it says not to.
std::vector<bool> LockingFormats(std::string_view styles_xml) {
  std::vector<bool> locking;
  if (styles_xml.empty()) return locking;
  pugi::xml_document doc = ParseXml(styles_xml, "styles");
  pugi::xml_node xfs = Child(doc.document_element(), "cellXfs");
  for (pugi::xml_node xf = xfs.first_child(); xf; xf = xf.next_sibling()) {
    if (xf.type() != pugi::node_element || LocalName(xf) != "xf") continue;
    pugi::xml_node protection = Child(xf, "protection");
    locking.push_back(!(protection && IsFalse(Attr(protection, "locked"))));
  }
  return locking;
}

}  // namespace

void CheckSheetProtection(std::string_view sheet_xml, std::string_view styles_xml, const ColumnEdit& edit) {
  // The protection element follows the cell data; only the short tail after it is searched.
  const size_t data_end = sheet_xml.rfind("sheetData");
  const std::string_view tail = data_end == std::string_view::npos ? sheet_xml : sheet_xml.substr(data_end);
  if (tail.find("sheetProtection") == std::string_view::npos) return;
  pugi::xml_document doc = ParseXml(sheet_xml, "worksheet");
  pugi::xml_node sheet = doc.document_element();
  pugi::xml_node protection = Child(sheet, "sheetProtection");
  if (!protection || !IsTrue(Attr(protection, "sheet"))) return;
  const std::string& name = edit.sheet_names.at(static_cast<size_t>(edit.edited_sheet));
  // The attribute protects the action when true, and is true by default.
  if (!IsFalse(Attr(protection, "deleteColumns")))
    throw core::Error("The sheet '" + name + "' is protected: its protection does not allow deleting columns");

  const std::vector<bool> locking = LockingFormats(styles_xml);
  auto locks = [&](const pugi::xml_attribute& style) {
    size_t index = style ? style.as_uint() : 0;
    return index >= locking.size() || locking[index];
  };
  const auto& del = edit.deletion;
  auto refuse = [&](const std::string& where) {
    throw core::Error("The sheet '" + name + "' is protected: the columns to delete hold locked cells (" + where + ")");
  };
  // Empty cells take their column's format, so every deleted column must be unlocked as a whole.
  std::map<int, bool> column_locks;
  if (pugi::xml_node cols = Child(sheet, "cols")) {
    for (pugi::xml_node c = cols.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || LocalName(c) != "col") continue;
      int min = Attr(c, "min").as_int(), max = Attr(c, "max").as_int();
      for (int col = std::max(min, del.first); col <= std::min(max, del.last); ++col)
        column_locks[col] = locks(Attr(c, "style"));
    }
  }
  for (int col = del.first; col <= del.last; ++col) {
    auto found = column_locks.find(col);
    if (found == column_locks.end() ? locks(pugi::xml_attribute()) : found->second)
      refuse("column " + refs::ColumnLetters(col));
  }
  pugi::xml_node data = Child(sheet, "sheetData");
  for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
    if (row.type() != pugi::node_element || LocalName(row) != "row") continue;
    if (IsTrue(Attr(row, "customFormat")) && locks(Attr(row, "s")))
      refuse("row " + std::string(Attr(row, "r").value()));
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || LocalName(c) != "c") continue;
      auto at = refs::ParseCellAddress(Attr(c, "r").value());
      if (at && !del.Shift(at->column) && locks(Attr(c, "s"))) refuse(Attr(c, "r").value());
    }
  }
}

}  // namespace spreadsheet::xlsx
