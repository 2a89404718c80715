// Reads a written workbook back for tests: cells, formulas, merges, names and raw parts.
#include "xlsx_probe.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/xlsx/opc.h"
#include "spreadsheet/xlsx/package.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::testing {

using namespace spreadsheet::xlsx;

const ProbedSheet& ProbedBook::Sheet(const std::string& name) const {
  for (const auto& s : sheets)
    if (s.name == name) return s;
  throw std::runtime_error("no sheet " + name);
}

namespace {
std::string TextOf(pugi::xml_node si) {
  std::string out;
  ForEachElement(si, "t", [&](pugi::xml_node t) { out += t.text().get(); });
  return out;
}
}  // namespace

ProbedBook Probe(const std::string& path) {
  Package package = Package::Open(path);
  ProbedBook book;
  book.parts = package.PartNames();
  std::string workbook_part;
  for (const auto& rel : ReadRelationships(package, ""))
    if (rel.Is("officeDocument")) workbook_part = rel.target;
  auto rels = ReadRelationships(package, workbook_part);
  std::vector<std::string> strings;
  for (const auto& rel : rels) {
    if (!rel.Is("sharedStrings")) continue;
    pugi::xml_document sst = ParseXml(package.Read(rel.target), rel.target);
    for (pugi::xml_node si = sst.document_element().first_child(); si; si = si.next_sibling())
      if (si.type() == pugi::node_element) strings.push_back(TextOf(si));
  }
  pugi::xml_document wb = ParseXml(package.Read(workbook_part), workbook_part);
  pugi::xml_node root = wb.document_element();
  if (pugi::xml_node view = Child(Child(root, "bookViews"), "workbookView"))
    book.active_tab = Attr(view, "activeTab").as_int(0);
  for (pugi::xml_node s = Child(root, "sheets").first_child(); s; s = s.next_sibling()) {
    if (s.type() != pugi::node_element) continue;
    ProbedSheet sheet;
    sheet.name = Attr(s, "name").value();
    for (const auto& rel : rels)
      if (rel.id == Attr(s, "id").value()) sheet.part = rel.target;
    pugi::xml_document doc = ParseXml(package.Read(sheet.part), sheet.part);
    pugi::xml_node ws = doc.document_element();
    sheet.dimension = Attr(Child(ws, "dimension"), "ref").value();
    std::map<std::string, std::string> arrays;  // master address -> range
    ForEachElement(Child(ws, "sheetData"), "c", [&](pugi::xml_node c) {
      ProbedCell cell;
      std::string_view type = Attr(c, "t").value();
      std::string v = Child(c, "v").text().get();
      if (type == "s" && !v.empty())
        cell.value = strings.at(static_cast<size_t>(std::stoi(v)));
      else if (type == "inlineStr")
        cell.value = TextOf(Child(c, "is"));
      else
        cell.value = v;
      cell.formula = Child(c, "f").text().get();
      if (std::string_view(Attr(Child(c, "f"), "t").value()) == "array")
        arrays[Attr(c, "r").value()] = Attr(Child(c, "f"), "ref").value();
      sheet.cells[Attr(c, "r").value()] = cell;
    });
    // Cells an array formula fills hold results, not contents of their own.
    for (auto& [address, cell] : sheet.cells) {
      auto at = refs::ParseCellAddress(address);
      for (const auto& [master, master_cell] : sheet.cells) {
        (void)master_cell;
        if (!at || master == address) continue;
        auto found = arrays.find(master);
        if (found == arrays.end()) continue;
        auto range = refs::ParseCellRange(found->second);
        if (range && at->column >= range->first.column && at->column <= range->second.column &&
            at->row >= range->first.row && at->row <= range->second.row)
          cell.formula = "(array)";
      }
    }
    ForEachElement(Child(ws, "mergeCells"), "mergeCell",
                   [&](pugi::xml_node m) { sheet.merges.push_back(Attr(m, "ref").value()); });
    book.sheets.push_back(std::move(sheet));
  }
  ForEachElement(Child(root, "definedNames"), "definedName", [&](pugi::xml_node n) {
    std::string key = Attr(n, "name").value();
    if (pugi::xml_attribute local = Attr(n, "localSheetId")) key += std::string("@") + local.value();
    book.names[key] = n.text().get();
  });
  return book;
}

std::string PartText(const std::string& path, const std::string& part) {
  Package package = Package::Open(path);
  return package.Has(part) ? package.Read(part) : std::string();
}

std::vector<std::string> RowValues(const ProbedSheet& sheet, int row) {
  std::vector<std::string> out;
  for (const auto& [address, cell] : sheet.cells) {
    auto at = refs::ParseCellAddress(address);
    if (!at || at->row != row) continue;
    if (static_cast<int>(out.size()) < at->column) out.resize(static_cast<size_t>(at->column));
    out[static_cast<size_t>(at->column - 1)] = cell.value;
  }
  return out;
}

TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/pellarine-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string Fixture(const std::string& name) { return std::string(PELLARINE_FIXTURES) + "/xlsx/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void CopyFile(const std::string& from, const std::string& to) { WriteFile(to, ReadFile(from)); }

}  // namespace spreadsheet::testing
