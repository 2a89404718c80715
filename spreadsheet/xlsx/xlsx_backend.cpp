// The XLSX workbook: opens the package, runs a column edit over every affected part, writes.
#include <map>
#include <set>
#include <utility>

#include "core/error.h"
#include "core/paths.h"
#include "spreadsheet/backend.h"
#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/xlsx/column_widths.h"
#include "spreadsheet/xlsx/metadata.h"
#include "spreadsheet/xlsx/opc.h"
#include "spreadsheet/xlsx/package.h"
#include "spreadsheet/xlsx/parts.h"
#include "spreadsheet/xlsx/worksheet.h"
#include "spreadsheet/xlsx/worksheet_stream.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet {
namespace {

using namespace xlsx;

// Opens a zip package as an XLSX workbook and deletes columns from one of its worksheets.
// OpenXlsxBackend finds the main document through the package's officeDocument relationship and
// refuses packages that are not spreadsheets. It also refuses any XML, rels or VML part that
// carries a DOCTYPE, then hands the package to XlsxBackend, which reads the sheet list once.
// DeleteColumns builds one ColumnEdit and rewrites tables, query tables, comments, drawings, pivot
// tables, worksheets, charts, pivot caches and the workbook part into staging maps. Only when
// every rewrite has succeeded are parts replaced or removed, and WriteTo saves the result.
bool Contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

class XlsxBackend : public WorkbookBackend {
 public:
  // The sheet list is read once here; a workbook with no sheets is refused, so every other method
  // may assume at least one sheet.
  XlsxBackend(Package package, std::string workbook_part)
      : package_(std::move(package)), workbook_part_(std::move(workbook_part)) {
    info_ =
        ReadWorkbookInfo(package_.Read(workbook_part_), workbook_part_, ReadRelationships(package_, workbook_part_));
    if (info_.sheets.empty()) throw core::Error("The workbook has no sheets");
  }

  int SheetCount() const override { return static_cast<int>(info_.sheets.size()); }
  // at() throws std::out_of_range rather than core::Error for an index outside the sheet list.
  std::string SheetName(int index) const override { return info_.sheets.at(static_cast<size_t>(index)).name; }
  int ActiveSheetIndex() const override { return info_.active_tab; }
  int MaxColumns() const override { return refs::kMaxColumn; }

  void DeleteColumns(int sheet, int first, int last) override {
    // `sheet` is zero-based, but the message counts from one, so a bad sheet 3 is reported as
    // "sheet number 4".
    if (sheet < 0 || sheet >= SheetCount()) throw core::Error("There is no sheet number " + std::to_string(sheet + 1));
    const SheetEntry& target = info_.sheets[static_cast<size_t>(sheet)];
    if (target.kind != "worksheet")
      throw core::Error("The sheet '" + target.name + "' is a " + Describe(target.kind) +
                        " and has no columns to delete");
    if (target.part.empty() || !package_.Has(target.part))
      throw core::Error("The workbook is damaged: the sheet '" + target.name + "' has no content");

    ColumnEdit edit;
    // Names go in workbook order, so loop index i below always matches edit.sheet_names[i].
    for (const auto& s : info_.sheets) edit.sheet_names.push_back(s.name);
    edit.edited_sheet = sheet;
    edit.deletion = {first, last};
    // Structured references name table columns, so the columns that go must be known by name
    // before any part changes.
    for (const auto& rel : ReadRelationships(package_, target.part)) {
      if (rel.external || !rel.Is("table") || !package_.Has(rel.target)) continue;
      // Areas and columns are pushed together, so entry k of edit.tables and of edit.table_areas
      // describe the same table.
      if (auto table = ReadTableColumns(package_.Read(rel.target), edit, rel.target)) {
        edit.tables.push_back(std::move(table->columns));
        edit.table_areas.push_back(std::move(table->area));
      }
    }

    // Read once and passed by address to every worksheet rewrite; it is empty when the workbook
    // has no sheetMetadata relationship.
    const CellMetadata metadata = ReadCellMetadata();
    // A sheet too large to hold is checked for protection once its stream has seen what follows
    // its cells; nothing is committed before then.
    const bool target_streamed =
        package_.Size(target.part) >= kStreamedWorksheetSize && !package_.HeldInMemory(target.part);
    // The text read here is moved into the sheet loop by std::exchange, so a held target is read
    // only once.
    std::string target_xml = target_streamed ? std::string() : package_.Read(target.part);
    if (!target_streamed) CheckSheetProtection(target_xml, StylesXml(), edit);
    // Column widths come from the elements before the cell data.
    const ColumnWidths widths =
        ColumnWidths::FromWorksheet(target_streamed ? package_.ReadHead(target.part, kWorksheetHeadLimit) : target_xml);

    // Everything is computed first and committed at the end, so a refusal changes nothing.
    std::map<std::string, std::string> staged;
    std::map<std::string, StreamedPart> streamed;  // large worksheets, never held whole
    std::set<std::string> removed;
    std::vector<std::pair<std::string, std::string>> unlinked;  // sheet part, table part

    // Every worksheet is passed through the edit with its own index as host_sheet, not only the
    // target, because a sheet other than the edited one may still change.
    for (int i = 0; i < SheetCount(); ++i) {
      const SheetEntry& s = info_.sheets[static_cast<size_t>(i)];
      if (s.kind != "worksheet" || s.part.empty() || !package_.Has(s.part)) continue;
      auto rels = ReadRelationships(package_, s.part);
      std::set<std::string> dropped_tables;
      for (const auto& rel : rels) {
        if (rel.external || !package_.Has(rel.target)) continue;
        if (rel.Is("table")) {
          TableResult table = RewriteTable(package_.Read(rel.target), edit, i, rel.target);
          // A dropped table's relationship id goes to this sheet's rewrite, which takes the table
          // out of the sheet; its part and relationship are removed only at commit.
          if (table.removed) {
            dropped_tables.insert(rel.id);
            removed.insert(rel.target);
            unlinked.emplace_back(s.part, rel.target);
          } else {
            if (table.xml) staged[rel.target] = std::move(*table.xml);
            // Query tables are rewritten only for tables that stay, using the ids of the columns
            // the table lost.
            for (const auto& query : ReadRelationships(package_, rel.target)) {
              if (query.external || !query.Is("queryTable") || !package_.Has(query.target)) continue;
              if (auto xml = RewriteQueryTable(package_.Read(query.target), table.deleted_column_ids, query.target))
                staged[query.target] = std::move(*xml);
            }
          }
        } else if (i == sheet && (rel.Is("comments") || rel.Is("threadedComment"))) {
          if (auto xml = RewriteComments(package_.Read(rel.target), edit, rel.target))
            staged[rel.target] = std::move(*xml);
        } else if (i == sheet && rel.Is("vmlDrawing")) {
          if (auto vml = RewriteVmlDrawing(package_.Read(rel.target), edit)) staged[rel.target] = std::move(*vml);
        } else if (i == sheet && rel.Is("pivotTable")) {
          if (auto xml = RewritePivotTable(package_.Read(rel.target), edit, rel.target))
            staged[rel.target] = std::move(*xml);
        } else if (i == sheet && rel.Is("drawing")) {
          if (auto xml = RewriteDrawing(package_.Read(rel.target), edit, rel.target, widths))
            staged[rel.target] = std::move(*xml);
        }
      }
      // This is the same test as target_streamed, so the target takes the path chosen above and
      // its empty target_xml is never used.
      if (package_.Size(s.part) >= kStreamedWorksheetSize && !package_.HeldInMemory(s.part)) {
        bool protection = false;
        // nullopt means the part does not change, so nothing is recorded for it.
        if (auto part = StreamWorksheet(package_, s.part, edit, i, dropped_tables, &metadata, &protection))
          streamed.insert_or_assign(s.part, std::move(*part));
        // The whole part is read only when the stream reports that the XML after the cells may
        // hold a protection; a refusal thrown here comes before any commit.
        if (i == sheet && protection) CheckSheetProtection(package_.Read(s.part), StylesXml(), edit);
      } else {
        std::string xml = i == sheet ? std::exchange(target_xml, {}) : package_.Read(s.part);
        if (auto rewritten = RewriteWorksheet(xml, edit, i, s.part, dropped_tables, &metadata))
          staged[s.part] = std::move(*rewritten);
      }
    }

    for (const auto& part : package_.PartNames()) {
      // For example, a part keyed xl/charts/chart1.xml passes, while xl/charts/chart1.xml.rels is
      // skipped for containing ".rels".
      if (PartKey(part).rfind("xl/charts/chart", 0) != 0 || !Contains(part, ".xml") || Contains(part, ".rels"))
        continue;
      if (auto xml = RewriteChart(package_.Read(part), edit, part)) staged[part] = std::move(*xml);
    }

    for (const auto& rel : ReadRelationships(package_, workbook_part_)) {
      if (rel.external || !rel.Is("pivotCacheDefinition") || !package_.Has(rel.target)) continue;
      if (auto xml = RewritePivotCache(package_.Read(rel.target), edit, rel.target))
        staged[rel.target] = std::move(*xml);
    }

    // The workbook part is always staged, whether or not its rewrite changed anything.
    staged[workbook_part_] = RewriteWorkbook(package_.Read(workbook_part_), edit, workbook_part_);

    // Commit.
    for (auto& [part, xml] : staged) package_.Replace(part, std::move(xml));
    for (auto& [part, content] : streamed) package_.Replace(part, std::move(content));
    for (const auto& [sheet_part, table_part] : unlinked) RemoveRelationshipsTo(package_, sheet_part, table_part);
    for (const auto& part : removed) {
      RemovePart(package_, part);
      std::string rels = RelationshipsPartOf(part);
      // A removed table's own relationships part, which holds its query-table links, goes with it.
      if (package_.Has(rels)) package_.Remove(rels);
    }
    // Runs last, after all edited parts are in place.
    DropCalculationChain();
  }

  void WriteTo(const std::string& path) override { package_.WriteTo(path); }

 private:
  // Used only to word the refusal for sheets that are not worksheets.
  static std::string Describe(const std::string& kind) {
    if (kind == "chartsheet") return "chart sheet";
    if (kind == "dialogsheet") return "dialog sheet";
    if (kind == "xlMacrosheet" || kind == "xlIntlMacrosheet") return "macro sheet";
    return "sheet of an unknown kind";
  }

  // The first sheetMetadata relationship whose target exists wins.
  CellMetadata ReadCellMetadata() const {
    for (const auto& rel : ReadRelationships(package_, workbook_part_))
      if (!rel.external && rel.Is("sheetMetadata") && package_.Has(rel.target))
        return CellMetadata::Read(package_.Read(rel.target));
    return {};
  }

  std::string StylesXml() const {
    for (const auto& rel : ReadRelationships(package_, workbook_part_))
      if (!rel.external && rel.Is("styles") && package_.Has(rel.target)) return package_.Read(rel.target);
    return {};
  }

  // The chain lists formula cells by address; after a column edit it would point at wrong
  // cells, and the workbook recalculates fully on load anyway.
  void DropCalculationChain() {
    // Every calcChain relationship is unlinked, even one whose target part is missing from the
    // package.
    for (const auto& rel : ReadRelationships(package_, workbook_part_)) {
      if (!rel.Is("calcChain") || rel.target.empty()) continue;
      RemoveRelationshipsTo(package_, workbook_part_, rel.target);
      if (package_.Has(rel.target)) RemovePart(package_, rel.target);
    }
  }

  Package package_;
  std::string workbook_part_;
  WorkbookInfo info_;
};

// What the main document of a zip package is, when it is not a workbook.
std::string NotAWorkbook(const Package& package, const std::string& content_type) {
  if (Contains(content_type, "wordprocessingml")) return "a Word document, not a workbook";
  if (Contains(content_type, "presentationml")) return "a PowerPoint presentation, not a workbook";
  if (Contains(content_type, "sheet.binary")) return "a binary workbook (.xlsb), which is not supported";
  // This check covers packages with no spreadsheet content type, such as OpenDocument files, which
  // name their kind in a "mimetype" entry.
  if (package.Has("mimetype")) {
    std::string mime = package.Read("mimetype");
    // Spreadsheets are tested before the broader "opendocument" match, which would also catch
    // them.
    if (Contains(mime, "opendocument.spreadsheet")) return "an OpenDocument spreadsheet, which is not supported";
    if (Contains(mime, "opendocument")) return "an OpenDocument file, not a workbook";
  }
  return "a zip archive, not a workbook";
}

}  // namespace

// The path is ignored. A head shorter than four bytes yields a shorter signature that matches
// neither form and gives kOtherFormat.
Recognition RecognizeXlsx(const std::string&, std::string_view head) {
  // A zip package: a local file header, or the end record of an empty archive.
  const std::string_view signature = head.substr(0, 4);
  const bool zip = signature == std::string_view("PK\x03\x04", 4) || signature == std::string_view("PK\x05\x06", 4);
  return zip ? Recognition::kWorkbook : Recognition::kOtherFormat;
}

std::unique_ptr<WorkbookBackend> OpenXlsxBackend(const std::string& path) {
  const std::string name = core::GetFileName(path);
  try {
    Package package = Package::Open(path);
    std::string workbook_part;
    std::string content_type;
    // The first officeDocument relationship with a non-empty target decides both the workbook part
    // and its content type.
    for (const auto& rel : ReadRelationships(package, "")) {
      if (!rel.Is("officeDocument") || rel.target.empty()) continue;
      workbook_part = rel.target;
      content_type = ContentTypeOf(package, workbook_part);
      break;
    }
    // Plain, macro-enabled, template and add-in workbooks are accepted; an empty content type
    // matches none of them.
    bool spreadsheet =
        Contains(content_type, "spreadsheetml") || Contains(content_type, "ms-excel.sheet.macroEnabled") ||
        Contains(content_type, "ms-excel.template.macroEnabled") || Contains(content_type, "ms-excel.addin");
    if (workbook_part.empty() || !spreadsheet || !package.Has(workbook_part))
      throw core::Error("'" + name + "' is " + NotAWorkbook(package, content_type));
    // Parts are copied on unread, so a document type anywhere would travel into our output.
    for (const auto& part : package.PartNames()) {
      std::string key = PartKey(part);
      // Only the first 4096 bytes of each such part are checked, and a key of four characters or
      // fewer is never treated as XML.
      bool xml = key.size() > 4 && (key.ends_with(".xml") || key.ends_with(".rels") || key.ends_with(".vml"));
      if (xml && HasDoctype(package.ReadHead(part, 4096)))
        throw core::Error("The workbook is damaged: part '" + part +
                          "' carries a DOCTYPE, which workbooks may not use");
    }
    return std::make_unique<XlsxBackend>(std::move(package), workbook_part);
  } catch (const core::Error& e) {
    std::string what = e.what();
    // Messages that already start with the quoted file name, such as the "is not a workbook"
    // refusal above, pass unchanged; others become "Cannot open 'name': ...".
    if (what.rfind("'" + name + "'", 0) == 0) throw;
    throw core::Error("Cannot open '" + name + "': " + what);
  }
}

}  // namespace spreadsheet
