// Sheet protection in a BIFF8 workbook: whether a protected sheet lets the deletion happen.
#include "spreadsheet/xls/sheet_protection.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "spreadsheet/xls/cell_records.h"

namespace spreadsheet::xls {
namespace {

constexpr std::uint16_t kProtect = 0x0012, kXf = 0x00E0, kFeatHeader = 0x0867;
constexpr std::uint16_t kFeatureProtection = 0x0002;   // FEATHEADR isf of enhanced protection
// Bit of the 32-bit permission field read at offset 19 of the enhanced-protection FEATHEADR that
// lets a protected sheet delete columns.
constexpr std::uint32_t kAllowDeleteColumns = 0x0100;  // EnhancedProtection iprotDeleteColumns
constexpr std::uint16_t kXfLocked = 0x0001;
// Only when this ROW flag is set does the 12-bit format index at offset 14 apply to the row's
// empty cells.
constexpr std::uint16_t kRowHasFormat = 0x0080;  // ROW fGhostDirty: ixfe formats the row
// Format index checked for every column that no COLINFO record covers.
constexpr int kDefaultCellFormat = 15;

// Which cell formats (XF records, by index) lock their cells.
std::vector<bool> LockingFormats(ByteView stream, std::size_t globals_end) {
  // The vector index is the XF record's position in the globals. Bit 0 of the 16-bit field at
  // offset 4 gives that format's locked flag.
  std::vector<bool> locking;
  RecordCursor cursor(stream.first(globals_end), 0);
  while (!cursor.AtEnd()) {
    const Record record = cursor.Next();
    if (record.type == kXf && record.data.size() >= 6) locking.push_back(U16(record.data, 4) & kXfLocked);
  }
  return locking;
}

// Joins the locking table with the deletion, so each cell, row or column check refuses through one
// message.
class LockCheck {
 public:
  LockCheck(std::vector<bool> locking, const refs::ColumnDeletion& deletion, std::string_view sheet_name)
      : locking_(std::move(locking)), columns_{deletion}, name_(sheet_name) {}

  // A column is deleted exactly when the shift has no place for it.
  bool Deleted(int column) const { return !columns_.Shift(column); }
  // A format index outside the table counts as locking, so an unknown format refuses rather than
  // lets the deletion through.
  bool Locks(int xf) const {
    return xf < 0 || static_cast<std::size_t>(xf) >= locking_.size() || locking_[static_cast<std::size_t>(xf)];
  }

  // Row and column appear 1-based in the message: a cell at 0-based row 4, column 2 reads "cell
  // 5:3".
  void Cell(int row, int column, int xf) const {
    if (Deleted(column) && Locks(xf)) Refuse("cell " + std::to_string(row + 1) + ":" + std::to_string(column + 1));
  }
  [[noreturn]] void Refuse(const std::string& where) const {
    throw core::Error("The sheet '" + name_ + "' is protected: the columns to delete hold locked cells (" + where +
                      ").");
  }

 private:
  std::vector<bool> locking_;
  refs::ZeroBasedColumns columns_;
  std::string name_;
};

}  // namespace

// Runs two passes over the substream: one finds whether protection is on and what it allows, the
// other checks cell, row and column formats.
void CheckSheetProtection(ByteView stream, std::size_t globals_end, std::size_t begin, std::size_t end,
                          const refs::ColumnDeletion& deletion, std::string_view sheet_name) {
  bool locked = false;
  std::uint32_t allowed = 0;  // without enhanced protection only selecting cells is allowed
  {
    RecordCursor cursor(stream.first(end), begin);
    // The depth counts BOF/EOF nesting, so records of substreams nested inside the sheet are
    // ignored. The loop stops at the EOF that closes the sheet's own BOF.
    int depth = 0;
    while (!cursor.AtEnd()) {
      const Record record = cursor.Next();
      if (record.type == rt::kBof) ++depth;
      // A later PROTECT record overrides an earlier one.
      if (depth == 1 && record.type == kProtect && record.data.size() >= 2) locked = U16(record.data, 0) != 0;
      if (depth == 1 && record.type == kFeatHeader && record.data.size() >= 23 &&
          U16(record.data, 12) == kFeatureProtection)
        allowed = U32(record.data, 19);
      if (record.type == rt::kEof && --depth <= 0) break;
    }
  }
  // An unprotected sheet needs no checks.
  if (!locked) return;
  const std::string name(sheet_name);
  // With no protection FEATHEADR, `allowed` stays 0, so every protected sheet without enhanced
  // protection refuses here.
  if (!(allowed & kAllowDeleteColumns))
    throw core::Error("The sheet '" + name + "' is protected: its protection does not allow deleting columns.");

  // Empty cells take their row's or column's format, so those must be unlocked as well.
  const LockCheck check(LockingFormats(stream, globals_end), deletion, sheet_name);
  // Starts every one of the 256 columns with the default format, then COLINFO records overwrite
  // it.
  std::vector<int> column_formats(256, kDefaultCellFormat);
  RecordCursor cursor(stream.first(end), begin);
  int depth = 0;
  while (!cursor.AtEnd()) {
    const Record record = cursor.Next();
    if (record.type == rt::kBof) ++depth;
    if (depth == 1) {
      const ByteView d = record.data;
      // Earlier formula record types are folded into kFormula so that one case handles them all.
      switch (IsEarlierFormula(record.type) ? rt::kFormula : record.type) {
        case rt::kColInfo:
          // The COLINFO range is clamped to 255 to fit the table: first 10, last 300 fills
          // 10..255, and a first column above 255 fills nothing.
          if (d.size() >= 8)
            for (int c = U16(d, 0); c <= std::min<int>(U16(d, 2), 255); ++c)
              column_formats[static_cast<std::size_t>(c)] = U16(d, 6);
          break;
        case rt::kRow:
          // Refuses for any formatted row whose format locks, whatever its columns, because its
          // empty cells in the deleted columns take that format.
          if (d.size() >= 16 && (U16(d, 12) & kRowHasFormat) && check.Locks(U16(d, 14) & 0x0FFF))
            check.Refuse("row " + std::to_string(U16(d, 0) + 1));
          break;
        case rt::kBlank:
        case rt::kNumber:
        case rt::kLabel:
        case rt::kBoolErr:
        case rt::kRk:
        case rt::kLabelSst:
        case rt::kRString:
        case rt::kFormula:
          // Every single-cell record stores its row at 0, its column at 2 and its XF at 4.
          if (d.size() >= 6) check.Cell(U16(d, 0), U16(d, 2), U16(d, 4));
          break;
        case rt::kMulRk:
        case rt::kMulBlank: {
          // Each MULRK entry is an XF plus a 4-byte RK value, and each MULBLANK entry is a bare
          // XF. The record's last 2 bytes hold the last column. A 10-byte MULBLANK therefore has
          // XFs at 4 and 6, for `column` and `column`+1.
          const std::size_t step = record.type == rt::kMulRk ? 6 : 2;
          if (d.size() < 6) break;
          const int row = U16(d, 0);
          int column = U16(d, 2);
          for (std::size_t at = 4; at + step <= d.size() - 2; at += step) check.Cell(row, column++, U16(d, at));
          break;
        }
        default: break;
      }
    }
    if (record.type == rt::kEof && --depth <= 0) break;
  }
  // After the scan, a deleted column still refuses when its own format (COLINFO or default) locks,
  // because its empty cells take that format.
  for (int c = 0; c < 256; ++c)
    if (check.Deleted(c) && check.Locks(column_formats[static_cast<std::size_t>(c)]))
      check.Refuse("column " + std::to_string(c + 1));
}

}  // namespace spreadsheet::xls
