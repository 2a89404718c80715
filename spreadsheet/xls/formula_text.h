// Formula tokens shown as A1 text, for inspecting workbooks (tests, the corpus driver).
#pragma once

#include <string>
#include <vector>

#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

struct FormulaNames {
  std::vector<std::string> xti_sheets;     // per EXTERNSHEET entry: "Sheet1", "Sheet1:Sheet3" or ""
  std::vector<std::string> defined_names;  // NAME records in order (ptgName is 1-based)
};

// "SUM(A1:B2)+Sheet2!$C$3"; references into deleted cells show as #REF!. Offset references
// (ptgRefN/ptgAreaN) are shown relative to the cell (row, column), 0-based. Tokens it does not
// know show as "?".
std::string FormulaText(ByteView rgce, const FormulaNames& names, int row = 0, int column = 0);

// "A1", "$B$7" from 0-based coordinates.
std::string CellText(int row, int column, bool row_relative = true, bool column_relative = true);

}  // namespace spreadsheet::xls
