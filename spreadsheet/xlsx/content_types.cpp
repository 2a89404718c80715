// The content-type part ([Content_Types].xml) of an OPC package.
#include "spreadsheet/xlsx/opc.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {
namespace {
constexpr std::string_view kContentTypes = "[Content_Types].xml";
}

std::string ContentTypeOf(const Package& package, std::string_view part) {
  if (!package.Has(kContentTypes)) return {};
  pugi::xml_document doc = ParseXml(package.Read(kContentTypes), kContentTypes);
  std::string key = PartKey(part);
  auto dot = key.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : key.substr(dot + 1);
  std::string by_default;
  for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (LocalName(n) == "Override") {
      std::string_view name = n.attribute("PartName").value();
      if (!name.empty() && name[0] == '/') name.remove_prefix(1);
      if (PartKey(name) == key) return n.attribute("ContentType").value();
    } else if (LocalName(n) == "Default" && PartKey(n.attribute("Extension").value()) == extension) {
      by_default = n.attribute("ContentType").value();
    }
  }
  return by_default;
}

void RemovePart(Package& package, std::string_view part) {
  package.Remove(part);
  if (!package.Has(kContentTypes)) return;
  pugi::xml_document doc = ParseXml(package.Read(kContentTypes), kContentTypes);
  std::string key = PartKey(part);
  bool changed = false;
  pugi::xml_node root = doc.document_element();
  for (pugi::xml_node n = root.first_child(); n;) {
    pugi::xml_node next = n.next_sibling();
    if (n.type() == pugi::node_element && LocalName(n) == "Override") {
      std::string_view name = n.attribute("PartName").value();
      if (!name.empty() && name[0] == '/') name.remove_prefix(1);
      if (PartKey(name) == key) {
        root.remove_child(n);
        changed = true;
      }
    }
    n = next;
  }
  if (changed) package.Replace(kContentTypes, SaveXml(doc));
}

}  // namespace spreadsheet::xlsx
