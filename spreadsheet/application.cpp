// Our spreadsheet application's object model: Application, Workbooks, Workbook, Worksheet.
#include "spreadsheet/application.h"

#include <sys/stat.h>

#include "core/atomic_file.h"
#include "core/error.h"
#include "spreadsheet/open_workbook.h"

namespace spreadsheet {

void ColumnRange::Delete(int shift) const {
  WorkbookBackend& backend = workbook_->Backend();
  if (shift != kShiftToLeft)
    throw core::Error("Delete method of Range class failed: only a shift to the left is supported");
  const int max = backend.MaxColumns();
  for (int column : {first_, last_}) {
    if (column < 1 || column > max)
      throw core::Error("Column " + std::to_string(column) + " does not exist: columns are numbered 1 to " +
                        std::to_string(max));
  }
  if (first_ > last_) return;
  backend.DeleteColumns(sheet_, first_, last_);
}

std::string Worksheet::Name() const { return workbook_->Backend().SheetName(index_); }

int Worksheet::ColumnLimit() const { return workbook_->Backend().MaxColumns(); }

Workbook::Workbook(const Application& app, std::string path, std::unique_ptr<WorkbookBackend> backend)
    : app_(app), path_(std::move(path)), backend_(std::move(backend)) {}

WorkbookBackend& Workbook::Backend() const {
  if (!backend_) throw core::Error("The workbook has been closed");
  return *backend_;
}

Worksheet Workbook::ActiveSheet() { return Worksheet(this, Backend().ActiveSheetIndex()); }

void Workbook::SaveAs(const std::string& path) {
  WorkbookBackend& backend = Backend();
  if (path.empty()) throw core::Error("SaveAs needs a file name");
  struct stat st {};
  // With alerts on the application would ask before replacing; we cannot ask, so we refuse.
  if (app_.DisplayAlerts() && ::stat(path.c_str(), &st) == 0)
    throw core::Error("A file named '" + path + "' already exists");
  core::WriteFileAtomically(path, [&](const std::string& temp) { backend.WriteTo(temp); });
  path_ = path;
}

void Workbook::Save() {
  WorkbookBackend& backend = Backend();
  core::WriteFileAtomically(path_, [&](const std::string& temp) { backend.WriteTo(temp); });
}

void Workbook::Close() { backend_.reset(); }

Workbook& Workbooks::Open(std::string_view path) {
  if (app_.HasQuit()) throw core::Error("The application has quit");
  std::string file(path);
  auto backend = OpenWorkbookFile(file);
  books_.push_back(std::make_unique<Workbook>(app_, file, std::move(backend)));
  return *books_.back();
}

Workbook& Workbooks::Item(int index) {
  if (index < 1 || index > count()) throw core::Error("Subscript out of range");
  return *books_[static_cast<size_t>(index - 1)];
}

void Workbooks::CloseAll() {
  for (auto& book : books_) book->Close();
}

spreadsheet::Workbooks& Application::Workbooks() {
  if (quit_) throw core::Error("The application has quit");
  return workbooks_;
}

void Application::Quit() {
  workbooks_.CloseAll();
  quit_ = true;
}

}  // namespace spreadsheet
