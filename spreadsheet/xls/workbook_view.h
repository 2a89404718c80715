// A read-only view of an XLS workbook's contents and structure, for checking what the backend wrote.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

struct CellRange {
  int row_first = 0, row_last = 0, col_first = 0, col_last = 0;  // 0-based, inclusive
  bool operator==(const CellRange&) const = default;
};

struct CellEntry {
  std::string value;    // shown value: number, text, TRUE/FALSE, #REF!, or a formula's cached result
  std::string formula;  // A1 text without '=', empty for constants
};

struct RuleView {
  std::vector<CellRange> ranges;
  std::vector<std::string> formulas;
};

struct SheetView {
  std::string name;
  std::map<std::pair<int, int>, CellEntry> cells;  // by (row, column), 0-based
  std::array<int, 4> dimensions{};                 // first row, last row + 1, first column, last column + 1
  std::vector<CellRange> merges;
  std::vector<std::array<int, 3>> column_infos;  // first, last, width
  std::vector<CellRange> hyperlinks;
  std::vector<RuleView> conditional_formats;
  std::vector<RuleView> validations;
  std::vector<std::pair<int, int>> notes;                 // (row, column)
  std::map<std::pair<int, int>, std::string> note_texts;  // comment text by (row, column)
  std::vector<std::pair<int, int>> anchors;               // drawing anchors: (left column, right column)
  std::vector<std::string> object_formulas;               // OBJ records' links, list sources and picture formulas
  std::vector<CellRange> selection;
  int pane_columns = 0;                        // frozen columns, when the panes are frozen
  std::vector<std::pair<int, int>> row_spans;  // ROW records: (first column, last column + 1)
  int filter_arrows = -1;                      // AutoFilter columns (AUTOFILTERINFO), -1 without
  std::vector<int> filter_criteria;            // AUTOFILTER columns, within the filter range
};

struct NameView {
  std::string name;
  int sheet = 0;  // 1-based sheet of a local name, 0 for a workbook name
  std::string formula;
};

struct WorkbookView {
  std::vector<SheetView> sheets;
  int active_sheet = 0;
  std::vector<NameView> names;
  // Structural faults an application would trip over: positions that do not point where they
  // must (BOUNDSHEET, INDEX, DBCELL), cells given twice. Empty for a sound stream.
  std::vector<std::string> problems;
};

WorkbookView ViewWorkbookStream(ByteView stream);
WorkbookView ViewWorkbookFile(const std::string& path);

}  // namespace spreadsheet::xls
