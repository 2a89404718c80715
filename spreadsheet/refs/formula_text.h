// Rewrites A1-style formula text (as stored in workbook XML, without the leading '=').
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/refs/column_shift.h"
#include "spreadsheet/refs/structured_ref.h"

namespace spreadsheet::refs {

struct FormulaSite {
  // Names of all sheets in workbook order (for 3D references such as Sheet1:Sheet3!A1).
  const std::vector<std::string>* sheet_names = nullptr;
  // Index into sheet_names of the sheet whose columns are deleted.
  int edited_sheet = 0;
  // Index of the sheet the formula lives on, or -1 for a workbook-level formula (a defined name
  // without a local sheet, a chart series): then unqualified references point at no sheet.
  int host_sheet = 0;
  // Tables of the edited sheet that lose columns: structured references to them (Sales[Amount])
  // are adjusted wherever they stand. Null or empty: structured references are kept as written.
  const std::vector<TableEdit>* tables = nullptr;
  // The table that holds the formula (a cell inside it, one of its column formulas), which
  // unqualified structured references ([@Amount]) mean; empty when there is none.
  std::string_view host_table = {};
};

// Any A1 formula text goes through here: cell formulas, shared and array formula masters,
// conditional-format and validation formulas, defined names (print areas and titles such as
// Sheet1!$A:$B,Sheet1!$1:$2 included; host_sheet is the name's local sheet or -1) and chart series
// formulas (host_sheet -1). A reference qualified with several sheets (Sheet1:Sheet3!A1) is left
// alone unless both ends name the edited sheet: its one address serves every sheet of the span.
// References into deleted columns become #REF! (a qualified one keeps its sheet: Sheet1!#REF!),
// ranges that straddle them shrink, references to their right move left. Only references that
// point at the edited sheet change. Structured references to the site's tables follow
// AdjustStructuredReference and become #REF! as a whole (so does the bare name of a table that
// goes entirely). Strings, names, functions and external references ([1]Sheet1!A1,
// [1]!Sales[Amount]) are left alone. Text that cannot be parsed is returned unchanged.
std::string AdjustFormulaForColumnDeletion(std::string_view formula, const FormulaSite& site,
                                           const ColumnDeletion& deletion);

// Moves the relative parts of every reference by the given offsets, as when a formula is
// copied (used to expand a shared formula into its cells). Absolute parts stay; a reference
// whose relative part leaves the sheet becomes #REF! (keeping its qualifier).
std::string TranslateFormula(std::string_view formula, int row_offset, int column_offset);

// A space-separated list of A1 ranges on the edited sheet (sqref), e.g. "A1:C3 E5".
// Wholly deleted ranges drop out; the result may be empty.
std::string AdjustRangeList(std::string_view ranges, const ColumnDeletion& deletion);

// One unqualified A1 range or cell on the edited sheet ("A1:C3", "B7", "A:C", "1:3"), as in a
// merge, a table, an autofilter, a hyperlink or a dimension: nullopt when wholly deleted, else the
// adjusted text. Text that is not one such range is returned unchanged.
std::optional<std::string> AdjustRange(std::string_view range, const ColumnDeletion& deletion);

}  // namespace spreadsheet::refs
