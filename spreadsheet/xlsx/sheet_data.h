// Streaming rewrite of a worksheet's cell table (<sheetData>), which can be far too large for a DOM.
#pragma once

#include <string>
#include <string_view>

#include "spreadsheet/xlsx/column_edit.h"

namespace spreadsheet::xlsx {

struct SheetDataJob {
  const ColumnEdit& edit;
  int host_sheet;            // the sheet this cell table belongs to
  std::string_view prefix;   // namespace prefix of the cell table's elements, e.g. "" or "x:"
};

// Rewrites the content between <sheetData> and </sheetData>: on the edited sheet cells in
// deleted columns are dropped and the rest move left; on every sheet formulas are adjusted.
// Returns nullopt-like empty optional when nothing changes. Throws core::Error when the edit is
// refused (part of an array formula or data table) or the XML is damaged.
struct SheetDataResult {
  bool changed = false;
  std::string content;
};
SheetDataResult RewriteSheetData(std::string_view content, const SheetDataJob& job);

}  // namespace spreadsheet::xlsx
