// Reads what an .ods file holds, for tests: parts, and each sheet as a grid of cell texts.
#include "ods/ods_probe.h"

#include <pugixml.hpp>
#include <zip.h>

#include <memory>

namespace spreadsheet::testing {

// Returns an empty string on every failure (the archive cannot be opened, the entry is missing,
// the read is short), so a missing part and an empty one look the same; zip_discard closes without
// writing anything.
std::string ReadZipPart(const std::string& path, const std::string& part) {
  int code = 0;
  std::unique_ptr<zip_t, void (*)(zip_t*)> zip(zip_open(path.c_str(), ZIP_RDONLY, &code), zip_discard);
  if (!zip) return {};
  zip_stat_t st;
  if (zip_stat(zip.get(), part.c_str(), 0, &st) != 0) return {};
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen(zip.get(), part.c_str(), 0), zip_fclose);
  // The buffer is sized from the entry's uncompressed size and filled by a single zip_fread, which
  // must return exactly that many bytes.
  std::string out(st.size, '\0');
  if (!file || zip_fread(file.get(), out.data(), out.size()) != static_cast<zip_int64_t>(out.size())) return {};
  return out;
}

std::vector<std::string> ZipEntryNames(const std::string& path) {
  int code = 0;
  std::unique_ptr<zip_t, void (*)(zip_t*)> zip(zip_open(path.c_str(), ZIP_RDONLY, &code), zip_discard);
  std::vector<std::string> names;
  if (!zip) return names;
  // Index order is the order entries were stored in the archive.
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip.get(), 0); ++i) names.push_back(zip_get_name(zip.get(), i, 0));
  return names;
}

namespace {

// Paragraphs are joined with '\n'; inside a paragraph, text nodes are taken whole and each child
// element adds only its first direct text child, so text nested two levels deep and space elements
// add nothing.
std::string TextOf(const pugi::xml_node& cell) {
  std::string text;
  for (auto p : cell.children("text:p")) {
    if (!text.empty()) text += '\n';
    for (auto part : p.children()) text += part.type() == pugi::node_pcdata ? part.value() : part.text().get();
  }
  return text;
}

// A missing or unparsable attribute gives 1; the result is clamped to [1, cap], so a repeat of
// 1024 with cap 64 gives 64.
int Repeat(const pugi::xml_node& node, const char* attribute, int cap) {
  int n = node.attribute(attribute).as_int(1);
  return n < 1 ? 1 : (n > cap ? cap : n);
}

// Recurses into column groups and header columns so nested definitions are listed in document
// order.
void Columns(const pugi::xml_node& parent, OdsSheet& sheet) {
  for (auto n : parent.children()) {
    std::string name = n.name();
    if (name == "table:table-column") {
      // The cap of 64 keeps a huge trailing repeat from producing a list of every column.
      for (int i = Repeat(n, "table:number-columns-repeated", 64); i > 0; --i)
        sheet.column_styles.push_back(n.attribute("table:style-name").value());
    } else if (name == "table:table-column-group" || name == "table:table-header-columns" ||
               name == "table:table-columns") {
      Columns(n, sheet);
    }
  }
}

// Walks the rows the same way as Columns, recursing into row groups and header rows.
void Rows(const pugi::xml_node& parent, OdsSheet& sheet) {
  for (auto n : parent.children()) {
    std::string name = n.name();
    if (name == "table:table-row-group" || name == "table:table-header-rows" || name == "table:table-rows") {
      Rows(n, sheet);
      continue;
    }
    if (name != "table:table-row") continue;
    std::vector<std::string> row;
    for (auto c : n.children()) {
      std::string kind = c.name();
      if (kind != "table:table-cell" && kind != "table:covered-table-cell") continue;
      // A covered cell shows "~"; a formula then replaces whatever text was chosen.
      std::string text = kind == "table:covered-table-cell" ? "~" : TextOf(c);
      if (auto f = c.attribute("table:formula")) text = f.value();
      if (auto span = c.attribute("table:number-columns-spanned"))
        text += "{" + std::string(span.value()) + "x" + c.attribute("table:number-rows-spanned").value() + "}";
      for (int i = Repeat(c, "table:number-columns-repeated", 64); i > 0; --i) row.push_back(text);
    }
    while (!row.empty() && row.back().empty()) row.pop_back();
    for (int i = Repeat(n, "table:number-rows-repeated", 8); i > 0; --i) sheet.rows.push_back(row);
  }
  while (!sheet.rows.empty() && sheet.rows.back().empty()) sheet.rows.pop_back();
}

}  // namespace

// Returns no sheets when content.xml is missing or does not parse; otherwise one OdsSheet per
// table, in document order.
std::vector<OdsSheet> ProbeOds(const std::string& path) {
  std::vector<OdsSheet> sheets;
  std::string xml = ReadZipPart(path, "content.xml");
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return sheets;
  auto spreadsheet = doc.child("office:document-content").child("office:body").child("office:spreadsheet");
  for (auto table : spreadsheet.children("table:table")) {
    OdsSheet sheet;
    sheet.name = table.attribute("table:name").value();
    Columns(table, sheet);
    Rows(table, sheet);
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

}  // namespace spreadsheet::testing
