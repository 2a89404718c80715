// What a workbook file format provides to the object model.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace spreadsheet {

class WorkbookBackend {
 public:
  virtual ~WorkbookBackend() = default;

  virtual int SheetCount() const = 0;
  virtual std::string SheetName(int index) const = 0;  // 0-based
  // The sheet the workbook opens on (0-based), hidden sheets counted.
  virtual int ActiveSheetIndex() const = 0;
  // Highest valid column number of the format (16384 for XLSX, 256 for XLS).
  virtual int MaxColumns() const = 0;

  // Deletes columns first..last (1-based, inclusive, first <= last) of one sheet, cells
  // shifting left, and adjusts every reference the way a spreadsheet application does.
  // Throws core::Error (and changes nothing) when the deletion is refused.
  virtual void DeleteColumns(int sheet, int first, int last) = 0;

  // Writes the whole workbook, in its own format, to a new file at `path`.
  // Throws core::Error on failure.
  virtual void WriteTo(const std::string& path) = 0;
};

// What a backend makes of a file, from its first bytes and, where its container needs it, the
// file itself.
enum class Recognition {
  kOtherFormat,  // not this backend's container
  kWorkbook,     // this backend opens it
  kEncrypted,    // this backend's container, holding an encrypted workbook no backend opens
};
Recognition RecognizeXlsx(const std::string& path, std::string_view head);
Recognition RecognizeXls(const std::string& path, std::string_view head);
// A zip package whose "mimetype" entry names an OpenDocument spreadsheet (or its template).
Recognition RecognizeOds(const std::string& path, std::string_view head);

// Opened by content, not by extension. Each throws core::Error whose text says what the file
// is when it cannot be opened (missing, not a workbook, encrypted, damaged, old format).
std::unique_ptr<WorkbookBackend> OpenXlsxBackend(const std::string& path);
std::unique_ptr<WorkbookBackend> OpenXlsBackend(const std::string& path);
std::unique_ptr<WorkbookBackend> OpenOdsBackend(const std::string& path);

}  // namespace spreadsheet
