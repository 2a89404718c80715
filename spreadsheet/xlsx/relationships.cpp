// Relationship parts (.rels) of an OPC package.
#include "spreadsheet/xlsx/opc.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {

bool Relationship::Is(std::string_view kind) const {
  return type.size() > kind.size() && type.compare(type.size() - kind.size(), kind.size(), kind) == 0 &&
         type[type.size() - kind.size() - 1] == '/';
}

std::string RelationshipsPartOf(std::string_view source_part) {
  auto slash = source_part.rfind('/');
  std::string_view folder = slash == std::string_view::npos ? std::string_view() : source_part.substr(0, slash + 1);
  std::string_view name = slash == std::string_view::npos ? source_part : source_part.substr(slash + 1);
  return std::string(folder) + "_rels/" + std::string(name) + ".rels";
}

std::string ResolveTarget(std::string_view source_part, std::string_view target) {
  std::string path;
  if (!target.empty() && target[0] == '/') {
    path = std::string(target.substr(1));
  } else {
    auto slash = source_part.rfind('/');
    if (slash != std::string_view::npos) path = std::string(source_part.substr(0, slash + 1));
    path += target;
  }
  // Percent-encoded names are rare in workbooks; a space is the one worth decoding.
  for (size_t p; (p = path.find("%20")) != std::string::npos;) path.replace(p, 3, " ");
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (segments.empty()) return {};
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& s : segments) {
    if (!out.empty()) out += '/';
    out += s;
  }
  return out;
}

std::vector<Relationship> ReadRelationships(const Package& package, std::string_view source_part) {
  std::string rels_part = RelationshipsPartOf(source_part);
  std::vector<Relationship> out;
  if (!package.Has(rels_part)) return out;
  pugi::xml_document doc = ParseXml(package.Read(rels_part), rels_part);
  pugi::xml_node root = doc.document_element();
  for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
    if (r.type() != pugi::node_element || LocalName(r) != "Relationship") continue;
    Relationship rel;
    rel.id = r.attribute("Id").value();
    rel.type = r.attribute("Type").value();
    rel.external = std::string_view(r.attribute("TargetMode").value()) == "External";
    if (!rel.external) rel.target = ResolveTarget(source_part, r.attribute("Target").value());
    out.push_back(std::move(rel));
  }
  return out;
}

void RemoveRelationshipsTo(Package& package, std::string_view source_part, std::string_view target_part) {
  std::string rels_part = RelationshipsPartOf(source_part);
  if (!package.Has(rels_part)) return;
  pugi::xml_document doc = ParseXml(package.Read(rels_part), rels_part);
  pugi::xml_node root = doc.document_element();
  bool changed = false;
  std::string wanted = PartKey(target_part);
  for (pugi::xml_node r = root.first_child(); r;) {
    pugi::xml_node next = r.next_sibling();
    if (r.type() == pugi::node_element && LocalName(r) == "Relationship" &&
        std::string_view(r.attribute("TargetMode").value()) != "External" &&
        PartKey(ResolveTarget(source_part, r.attribute("Target").value())) == wanted) {
      root.remove_child(r);
      changed = true;
    }
    r = next;
  }
  if (changed) package.Replace(rels_part, SaveXml(doc));
}

}  // namespace spreadsheet::xlsx
