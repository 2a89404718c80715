// The workbook's metadata part (xl/metadata.xml): which cell marks make a formula a dynamic array.
#include "spreadsheet/xlsx/metadata.h"

#include <charconv>
#include <string>

#include "core/error.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {
namespace {

constexpr std::string_view kDynamicArrayType = "XLDAPR";

// The element children of `parent` with one local name, in order.
std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view local) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && LocalName(n) == local) out.push_back(n);
  return out;
}

bool IsTrue(pugi::xml_attribute a) {
  std::string_view v = a.value();
  return v == "1" || v == "true";
}

// Whether each block of the dynamic-array future metadata says fDynamic.
std::vector<bool> DynamicBlocks(pugi::xml_node root) {
  std::vector<bool> blocks;
  for (pugi::xml_node future : Children(root, "futureMetadata")) {
    if (std::string_view(Attr(future, "name").value()) != kDynamicArrayType) continue;
    for (pugi::xml_node bk : Children(future, "bk")) {
      bool dynamic = false;
      ForEachElement(bk, "dynamicArrayProperties",
                     [&](pugi::xml_node p) { dynamic = dynamic || IsTrue(Attr(p, "fDynamic")); });
      blocks.push_back(dynamic);
    }
  }
  return blocks;
}

}  // namespace

CellMetadata CellMetadata::Read(std::string_view xml) {
  CellMetadata metadata;
  pugi::xml_document doc;
  try {
    doc = ParseXml(xml, "metadata");
  } catch (const core::Error&) {
    return metadata;
  }
  pugi::xml_node root = doc.document_element();
  // Record types are numbered from 1 in the order the types are listed.
  int dynamic_type = 0;
  if (pugi::xml_node types = Child(root, "metadataTypes")) {
    int index = 0;
    for (pugi::xml_node t : Children(types, "metadataType")) {
      ++index;
      if (std::string_view(Attr(t, "name").value()) == kDynamicArrayType && dynamic_type == 0) dynamic_type = index;
    }
  }
  const std::vector<bool> blocks = DynamicBlocks(root);
  pugi::xml_node cells = Child(root, "cellMetadata");
  if (!cells) return metadata;
  for (pugi::xml_node bk : Children(cells, "bk")) {
    bool dynamic = false;
    for (pugi::xml_node rc : Children(bk, "rc")) {
      int type = Attr(rc, "t").as_int(0);
      int value = Attr(rc, "v").as_int(-1);
      if (dynamic_type != 0 && type == dynamic_type && value >= 0 && static_cast<size_t>(value) < blocks.size())
        dynamic = dynamic || blocks[static_cast<size_t>(value)];
    }
    metadata.dynamic_.push_back(dynamic);
  }
  return metadata;
}

bool CellMetadata::IsDynamicArray(std::string_view cm) const {
  size_t index = 0;
  auto [end, ec] = std::from_chars(cm.data(), cm.data() + cm.size(), index);
  if (ec != std::errc() || end != cm.data() + cm.size() || index < 1 || index > dynamic_.size()) return false;
  return dynamic_[index - 1];
}

}  // namespace spreadsheet::xlsx
