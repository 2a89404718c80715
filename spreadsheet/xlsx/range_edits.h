// Edits shared by the parts that hold ranges of the edited sheet (worksheets and tables).
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

#include "spreadsheet/xlsx/column_edit.h"

namespace spreadsheet::xlsx {

// A range list (sqref) and the formulas written relative to its first cell, adjusted
// together: when the first cell is deleted the formulas are re-anchored on the cell that
// becomes first, so each remaining cell keeps its rule.
class AnchoredRanges {
 public:
  AnchoredRanges(std::string_view sqref, const ColumnEdit& edit);
  const std::string& sqref() const { return sqref_; }
  bool empty() const { return sqref_.empty(); }
  std::string Formula(std::string_view text) const;

 private:
  const ColumnEdit& edit_;
  std::string sqref_;
  int row_offset_ = 0;
  int column_offset_ = 0;
};

// "B2:D9" -> the range with its columns moved; empty when all its columns are deleted.
// Text that is no range is returned unchanged.
std::string ShiftRange(std::string_view range, const ColumnEdit& edit);

// Adjusts an autoFilter element (ref, filterColumn colId, sortState); false when the whole
// filtered range was deleted and the element should go.
bool AdjustAutoFilter(pugi::xml_node auto_filter, const ColumnEdit& edit);
// Adjusts a sortState element; false when nothing of it remains.
bool AdjustSortState(pugi::xml_node sort_state, const ColumnEdit& edit);

// Sets attribute `local` (whatever its prefix) to value.
void SetAttr(pugi::xml_node node, std::string_view local, const std::string& value);

// Rewrites the count attribute to the number of element children with the given local name.
void RecountChildren(pugi::xml_node node, std::string_view child_local, std::string_view count_attr = "count");

// Removes the element when it has no element children left; true when removed.
bool RemoveIfEmpty(pugi::xml_node node);

}  // namespace spreadsheet::xlsx
