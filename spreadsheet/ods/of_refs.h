// OpenFormula references ([.A1], [$'Other sheet'.B2:.C9]) and ODF cell address lists, moved for a column deletion.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/refs/column_shift.h"

namespace spreadsheet::ods {

struct RefSite {
  // Names of all sheets in document order.
  const std::vector<std::string>* sheet_names = nullptr;
  // Index of the sheet whose columns are deleted.
  int edited_sheet = 0;
  // The sheet unqualified references (".A1") point at; -1 when there is none (then they are kept).
  int host_sheet = -1;
};

// One address as ODF writes it: [$][sheet].[$]COL[$]ROW, either part optional, or #REF! in place.
struct OdfAddress {
  std::string prefix;                // as written up to and with the '.', quotes and '$' kept
  std::optional<std::string> sheet;  // the sheet name, unquoted; nullopt when unqualified
  int column = 0;                    // 0: none written (a row range)
  int row = 0;                       // 0: none written (a column range)
  bool column_absolute = false, row_absolute = false;
  bool column_error = false;  // #REF! stands where the column would be
};

// Parses one address; nullopt unless the whole text is one.
std::optional<OdfAddress> ParseOdfAddress(std::string_view text);
std::string FormatOdfAddress(const OdfAddress& address);

// Formula text as an attribute holds it, XML escapes resolved ("of:=SUM([.A1:.B3])", a condition
// "cell-content()>[.B1]"): every bracketed reference to the edited sheet is adjusted. Text in string
// literals and external references (['file:///x.ods'#$Sheet1.A1]) stay as written. A reference to
// deleted columns becomes [#REF!] as a whole, its sheet dropped as well; ranges straddling
// the deletion shrink, references to its right move left.
std::string AdjustFormula(std::string_view formula, const RefSite& site, const refs::ColumnDeletion& deletion);

// What becomes of a reference in an address list that the deletion removes entirely.
enum class WhenDeleted { kDrop, kError };

// A space-separated list of addresses and ranges as in table:cell-range-address or
// table:print-ranges ("Sheet1.A1:Sheet1.C5 $'My sheet'.B2"). The result may be empty (kDrop).
// Text that does not parse comes back as written.
std::string AdjustAddressList(std::string_view list, const RefSite& site, const refs::ColumnDeletion& deletion,
                              WhenDeleted when_deleted);

// A single cell address that must stay a cell (a base cell, a shape's end cell): one in a deleted
// column moves to the first column after the deletion, as the content there now stands in its place.
std::string AdjustAnchorAddress(std::string_view address, const RefSite& site, const refs::ColumnDeletion& deletion);

}  // namespace spreadsheet::ods
