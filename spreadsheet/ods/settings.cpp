// settings.xml: the sheet the document opens on, and the view of the edited sheet after a deletion.
#include "spreadsheet/ods/settings.h"

#include <pugixml.hpp>

#include <sstream>

#include "core/error.h"
#include "spreadsheet/refs/column_run.h"

namespace spreadsheet::ods {
namespace {

pugi::xml_document Parse(std::string_view xml) {
  // Only the first 4096 bytes are searched, for either spelling, before pugixml parses anything.
  if (HasDoctype(xml.substr(0, 4096)))
    throw core::Error("The spreadsheet is damaged: its settings carry a document type declaration");
  pugi::xml_document doc;
  // parse_declaration keeps the document's own XML declaration in the tree for save to write back.
  auto result = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_declaration);
  if (!result) throw core::Error("The spreadsheet is damaged: its settings cannot be read");
  return doc;
}

// Strips any namespace prefix, so an element or attribute matches by its local name whatever
// prefix it carries.
std::string_view Local(const char* name) {
  std::string_view n(name);
  size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

std::string_view ConfigName(const pugi::xml_node& node) {
  // Returns the first attribute whose local name is "name", or an empty view when there is none.
  for (auto a : node.attributes())
    if (Local(a.name()) == "name") return a.value();
  return {};
}

// The first element below `root` with this local name and config:name.
pugi::xml_node FindNamed(const pugi::xml_node& root, std::string_view local, std::string_view name) {
  // Depth first: each element is tested before its children, and the first match in document order
  // wins.
  for (auto n : root.children()) {
    if (n.type() != pugi::node_element) continue;
    if (Local(n.name()) == local && ConfigName(n) == name) return n;
    if (auto found = FindNamed(n, local, name)) return found;
  }
  return {};
}

pugi::xml_node Item(const pugi::xml_node& entry, std::string_view name) {
  for (auto n : entry.children())
    if (Local(n.name()) == "config-item" && ConfigName(n) == name) return n;
  return {};
}

std::optional<int> IntOf(const pugi::xml_node& item) {
  if (!item) return std::nullopt;
  try {
    // nullopt for a missing item, for text stoi rejects, or for text out of int range. stoi reads
    // a leading number and ignores what follows it.
    return std::stoi(item.text().get());
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

bool HasDoctype(std::string_view head) {
  return head.find("<!DOCTYPE") != std::string_view::npos || head.find("<!doctype") != std::string_view::npos;
}

std::string ActiveTableName(std::string_view settings_xml) {
  pugi::xml_document doc = Parse(settings_xml);
  pugi::xml_node views = FindNamed(doc, "config-item-map-indexed", "Views");
  // ActiveTable is looked for under Views when that map exists, and anywhere in the document
  // otherwise.
  pugi::xml_node item = FindNamed(views ? views : doc.root(), "config-item", "ActiveTable");
  return item ? item.text().get() : "";
}

std::optional<std::string> AdjustViewSettings(std::string_view settings_xml, std::string_view sheet,
                                              const refs::ColumnDeletion& deletion) {
  pugi::xml_document doc = Parse(settings_xml);
  pugi::xml_node views = FindNamed(doc, "config-item-map-indexed", "Views");
  if (!views) return std::nullopt;
  bool changed = false;
  // Every view of the document keeps its own entry per sheet.
  for (auto view : views.children()) {
    pugi::xml_node tables = FindNamed(view, "config-item-map-named", "Tables");
    if (!tables) continue;
    pugi::xml_node entry = FindNamed(tables, "config-item-map-entry", sheet);
    if (!entry) continue;
    auto set = [&](pugi::xml_node item, int value) {
      // Only a real change is written, so a view that already matches leaves `changed` false and
      // the result is nullopt.
      if (IntOf(item) == value) return;
      item.text().set(std::to_string(value).c_str());
      changed = true;
    };
    // 0-based column positions: a deleted one gives way to the column that moves into its place.
    auto move_column = [&](std::string_view name) {
      pugi::xml_node item = Item(entry, name);
      auto column = IntOf(item);
      // Missing, unreadable or negative positions are left as written. Otherwise the 0-based value
      // is made 1-based for Shift and back again. A column Shift yields nothing for falls back to
      // deletion.first.
      if (!column || *column < 0) return;
      set(item, deletion.Shift(*column + 1).value_or(deletion.first) - 1);
    };
    move_column("CursorPositionX");
    move_column("PositionLeft");
    move_column("PositionRight");
    // Frozen panes count the columns they hold; a split in pixels stays where it is.
    if (IntOf(Item(entry, "HorizontalSplitMode")) == 2) {
      pugi::xml_node item = Item(entry, "HorizontalSplitPosition");
      if (auto frozen = IntOf(item); frozen && *frozen > 0) {
        int kept = refs::SurvivingColumns(1, *frozen, deletion);
        set(item, kept);
        if (kept == 0) set(Item(entry, "HorizontalSplitMode"), 0);
      }
    }
  }
  if (!changed) return std::nullopt;
  std::ostringstream out;
  // Saved raw and in UTF-8: no indentation is added.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

}  // namespace spreadsheet::ods
