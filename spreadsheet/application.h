// Our spreadsheet application's object model: Application, Workbooks, Workbook, Worksheet.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/backend.h"

namespace spreadsheet {

// The shift argument of a column delete: cells move to the left.
inline constexpr int kShiftToLeft = -4159;

class Application;
class Workbook;

// Columns first..last (1-based) of one sheet, as Worksheet::Columns hands them out.
class ColumnRange {
 public:
  // Deletes the columns, the cells to their right moving left. Throws core::Error when a
  // column number lies outside the sheet, the shift is not to the left, the workbook is
  // closed, or the format refuses the edit (nothing changes then).
  void Delete(int shift = kShiftToLeft) const;

 private:
  friend class Worksheet;
  ColumnRange(Workbook* workbook, int sheet, int first, int last)
      : workbook_(workbook), sheet_(sheet), first_(first), last_(last) {}
  Workbook* workbook_;
  int sheet_;
  int first_;
  int last_;
};

// A handle on one sheet of an open workbook.
class Worksheet {
 public:
  ColumnRange Columns(int index) const { return ColumnRange(workbook_, index_, index, index); }
  // Columns first..last in one edit; the result equals deleting column `first` that many times.
  ColumnRange Columns(int first, int last) const { return ColumnRange(workbook_, index_, first, last); }
  std::string Name() const;
  // The highest column number of the workbook's format.
  int ColumnLimit() const;
  int Index() const { return index_; }  // 0-based position among the workbook's sheets

 private:
  friend class Workbook;
  Worksheet(Workbook* workbook, int index) : workbook_(workbook), index_(index) {}
  Workbook* workbook_;
  int index_;
};

class Workbook {
 public:
  Workbook(const Application& app, std::string path, std::unique_ptr<WorkbookBackend> backend);

  // The sheet the workbook opened on.
  Worksheet ActiveSheet();
  // Writes the workbook to `path` in its own format, atomically; from then on the workbook is
  // that file. With alerts on, an existing file at `path` is not replaced (core::Error).
  void SaveAs(const std::string& path);
  // Writes the workbook over its own file, atomically.
  void Save();
  void Close();
  bool IsOpen() const { return backend_ != nullptr; }
  const std::string& FullName() const { return path_; }

 private:
  friend class ColumnRange;
  friend class Worksheet;
  WorkbookBackend& Backend() const;

  const Application& app_;
  std::string path_;
  std::unique_ptr<WorkbookBackend> backend_;
};

class Workbooks {
 public:
  explicit Workbooks(const Application& app) : app_(app) {}
  // Opens the file at `path`, recognising its format by content; the workbook becomes the
  // last member. core::Error saying what the file is when it cannot be opened.
  Workbook& Open(std::string_view path);
  int count() const { return static_cast<int>(books_.size()); }
  // Member by 1-based index.
  Workbook& Item(int index);
  void CloseAll();

 private:
  const Application& app_;
  std::vector<std::unique_ptr<Workbook>> books_;
};

// One instance per workbook, as an automation server instance would be.
class Application {
 public:
  Application() : workbooks_(*this) {}
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  spreadsheet::Workbooks& Workbooks();
  bool DisplayAlerts() const { return display_alerts_; }
  void SetDisplayAlerts(bool on) { display_alerts_ = on; }
  // Closes every workbook without saving; the instance can do nothing afterwards.
  void Quit();
  bool HasQuit() const { return quit_; }

 private:
  spreadsheet::Workbooks workbooks_;
  bool display_alerts_ = true;
  bool quit_ = false;
};

}  // namespace spreadsheet
