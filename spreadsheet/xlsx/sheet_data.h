// Streaming rewrite of a worksheet's cell table (<sheetData>), which can be far too large for a DOM.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "spreadsheet/xlsx/column_edit.h"
#include "spreadsheet/xlsx/metadata.h"

namespace spreadsheet::xlsx {

struct SheetDataJob {
  const ColumnEdit& edit;
  int host_sheet;           // the sheet this cell table belongs to
  std::string_view prefix;  // namespace prefix of the cell table's elements, e.g. "" or "x:"
  // Tells dynamic-array formulas (spilled results, cut freely) from legacy arrays; none: all legacy.
  const CellMetadata* metadata = nullptr;
};

// Rewrites the content between <sheetData> and </sheetData>: on the edited sheet cells in
// deleted columns are dropped and the rest move left; on every sheet formulas are adjusted.
// `changed` is false when nothing changes (the content is then of no use). Throws core::Error when
// the edit is refused (part of a legacy array formula or data table) or the XML is damaged. A
// dynamic-array formula is never refused: its range shrinks to what survives of its spill.
struct SheetDataResult {
  bool changed = false;
  std::string content;
};
// The rewritten content is appended to `lead`, so that a caller can place it behind the text
// that precedes it without copying it once more.
SheetDataResult RewriteSheetData(std::string_view content, const SheetDataJob& job, std::string lead = {});

// The same rewrite over a cell table that is read and written in pieces, so that memory stays
// the same whatever the size of the table. The result is the text RewriteSheetData gives, byte
// for byte, and so are its errors.
class PieceReader {
 public:
  virtual ~PieceReader() = default;
  // Up to `room` further bytes into `to`; 0 at the end.
  virtual std::size_t Read(char* to, std::size_t room) = 0;
  // Starts again from the first byte (a table that needs a first pass is read twice more).
  virtual void Rewind() = 0;
};
class PieceWriter {
 public:
  virtual ~PieceWriter() = default;
  virtual void Write(std::string piece) = 0;
  // Forgets everything written so far.
  virtual void Rewind() = 0;
};
struct StreamedSheetData {
  bool changed = false;
  bool closed = false;  // the reader held the cell table's end tag
  std::string tail;     // when closed: the end tag and everything after it
};
// Reads the content that follows <sheetData> up to its end tag, or to the end of the reader.
// `piece_size` is how much is read at a time.
StreamedSheetData RewriteSheetData(PieceReader& in, const SheetDataJob& job, PieceWriter& out,
                                   std::size_t piece_size = std::size_t{1} << 20);
// Reads as far as the first change: a sheet that is not edited changes only where its formulas
// name the edited one. `changed` false: the whole table was read, nothing changes, and `closed`
// and `tail` are what RewriteSheetData gives. Errors count as changes: the rewrite that follows
// reports them.
StreamedSheetData ProbeSheetData(PieceReader& in, const SheetDataJob& job,
                                 std::size_t piece_size = std::size_t{1} << 20);

}  // namespace spreadsheet::xlsx
