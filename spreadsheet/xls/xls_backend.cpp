// The XLS (BIFF8) workbook backend: the Workbook stream held in memory, edited, and written back into its compound
// file.
#include <memory>
#include <string>

#include "core/error.h"
#include "spreadsheet/backend.h"
#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/xls/ole_container.h"
#include "spreadsheet/xls/workbook_edit.h"
#include "spreadsheet/xls/workbook_globals.h"

namespace spreadsheet {

namespace {

class XlsBackend : public WorkbookBackend {
 public:
  explicit XlsBackend(const std::string& path) : source_(path), stream_(xls::ReadWorkbookStream(path)) { Summarise(); }

  int SheetCount() const override { return static_cast<int>(names_.size()); }
  std::string SheetName(int index) const override {
    if (index < 0 || index >= SheetCount()) throw core::Error("The workbook has no such sheet.");
    return names_[static_cast<std::size_t>(index)];
  }
  int ActiveSheetIndex() const override { return active_; }
  int MaxColumns() const override { return refs::kBiffColumns; }

  void DeleteColumns(int sheet, int first, int last) override {
    xls::Bytes edited = xls::DeleteColumnsInStream(stream_, sheet, first, last);
    stream_ = std::move(edited);
  }

  void WriteTo(const std::string& path) override { xls::WriteCompoundFileWithWorkbook(source_, path, stream_); }

 private:
  void Summarise() {
    const xls::WorkbookGlobals globals = xls::ParseGlobals(stream_);
    if (globals.sheets.empty()) throw core::Error("The workbook is damaged: it lists no sheets.");
    for (const xls::SheetEntry& sheet : globals.sheets) names_.push_back(sheet.name);
    active_ = globals.active_sheet;
  }

  std::string source_;
  xls::Bytes stream_;
  std::vector<std::string> names_;
  int active_ = 0;
};

}  // namespace

Recognition RecognizeXls(const std::string& path, std::string_view head) {
  if (head.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return Recognition::kOtherFormat;
  return xls::HoldsEncryptedPackage(path) ? Recognition::kEncrypted : Recognition::kWorkbook;
}

std::unique_ptr<WorkbookBackend> OpenXlsBackend(const std::string& path) { return std::make_unique<XlsBackend>(path); }

}  // namespace spreadsheet
