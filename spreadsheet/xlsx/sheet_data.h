// Streaming rewrite of a worksheet's cell table (<sheetData>), which can be far too large for a DOM.
#pragma once

#include <string>
#include <string_view>

#include "spreadsheet/xlsx/column_edit.h"
#include "spreadsheet/xlsx/metadata.h"

namespace spreadsheet::xlsx {

struct SheetDataJob {
  const ColumnEdit& edit;
  int host_sheet;            // the sheet this cell table belongs to
  std::string_view prefix;   // namespace prefix of the cell table's elements, e.g. "" or "x:"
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

}  // namespace spreadsheet::xlsx
