// pugixml loading and saving for package parts, and small helpers for namespaced names.
#include "spreadsheet/xlsx/xml.h"

#include <cstdint>

#include "core/error.h"

namespace spreadsheet::xlsx {

// A DOCTYPE can only stand before the root element, so the prologue is all we look at.
bool HasDoctype(std::string_view text) {
  // Walks the prologue one '<' at a time: processing instructions and comments are skipped to
  // their ends, any other '<!' counts as a document type, and the first element start ends the
  // search with false. For "<?xml?><!-- c --><!DOCTYPE x>" the declaration and comment are
  // skipped, and '<!D' returns true.
  size_t pos = 0;
  while (true) {
    pos = text.find('<', pos);
    // Text with no '<', or ending in a lone '<', has no DOCTYPE.
    if (pos == std::string_view::npos || pos + 1 >= text.size()) return false;
    char next = text[pos + 1];
    if (next == '?') {
      pos = text.find("?>", pos);
    } else if (text.compare(pos, 4, "<!--") == 0) {
      pos = text.find("-->", pos);
    } else if (next == '!') {
      return true;
    } else {
      return false;
    }
    // An instruction or comment that never ends gives false.
    if (pos == std::string_view::npos) return false;
  }
}

namespace {

struct StringWriter : pugi::xml_writer {
  std::string out;
  // pugixml may hand the output over in several chunks, and each is appended in order.
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

}  // namespace

pugi::xml_document ParseXml(std::string_view text, std::string_view part_name) {
  if (HasDoctype(text))
    throw core::Error("The workbook is damaged: part '" + std::string(part_name) + "' carries a DOCTYPE");
  pugi::xml_document doc;
  // parse_ws_pcdata keeps whitespace-only text nodes, and declarations, comments and processing
  // instructions are kept too, so SaveXml can write the layout back as it was.
  unsigned options =
      pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;
  pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
  if (!result) {
    throw core::Error("The workbook is damaged: part '" + std::string(part_name) + "' is not well-formed XML (" +
                      result.description() + ")");
  }
  // The text is written back as UTF-8 whatever it was read as.
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_declaration) {
      // Only an existing encoding attribute is rewritten; a declaration without one is left alone.
      if (pugi::xml_attribute enc = n.attribute("encoding")) enc.set_value("UTF-8");
    }
  }
  return doc;
}

std::string SaveXml(const pugi::xml_document& doc) {
  StringWriter writer;
  // format_raw adds no indentation, so the kept whitespace nodes supply the layout;
  // format_no_declaration only stops pugixml adding a declaration, and a parsed one is still
  // written.
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(writer.out);
}

// Splits at the first colon only, and a name without a colon is returned whole. The view points
// into the node's name, so it lasts only as long as that name does.
std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view LocalName(const pugi::xml_attribute& attr) {
  std::string_view name = attr.name();
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view local) {
  // Text, comment and other non-element children are skipped, and prefixes are ignored, so
  // "x:sheet" and "sheet" both match "sheet".
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == local) return c;
  return {};
}

pugi::xml_attribute Attr(const pugi::xml_node& node, std::string_view local) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (LocalName(a) == local) return a;
  return {};
}

}  // namespace spreadsheet::xlsx
