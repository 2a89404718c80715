// pugixml loading and saving for package parts, and small helpers for namespaced names.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace spreadsheet::xlsx {

// Parses a part; a DOCTYPE or malformed XML is a core::Error naming the part. Whitespace and
// declarations are kept so that an edited part differs from the original only where edited.
pugi::xml_document ParseXml(std::string_view text, std::string_view part_name);

// True when the XML prologue declares a document type (which could define entities).
bool HasDoctype(std::string_view text);

// Serialises a document parsed by ParseXml back to text (UTF-8, original layout).
std::string SaveXml(const pugi::xml_document& doc);

// The name without its namespace prefix ("x:row" -> "row").
std::string_view LocalName(const pugi::xml_node& node);
std::string_view LocalName(const pugi::xml_attribute& attr);

// The first child / attribute with the given local name.
pugi::xml_node Child(const pugi::xml_node& node, std::string_view local);
pugi::xml_attribute Attr(const pugi::xml_node& node, std::string_view local);

// Every element below `root` (depth first) with the given local name.
template <class F>
void ForEachElement(const pugi::xml_node& root, std::string_view local, F&& fn) {
  for (pugi::xml_node n = root.first_child(); n;) {
    pugi::xml_node next = n.next_sibling();
    if (n.type() == pugi::node_element) {
      if (LocalName(n) == local) {
        fn(n);
      } else {
        ForEachElement(n, local, fn);
      }
    }
    n = next;
  }
}

}  // namespace spreadsheet::xlsx
