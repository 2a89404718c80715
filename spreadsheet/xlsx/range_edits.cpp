// Edits shared by the parts that hold ranges of the edited sheet (worksheets and tables).
#include "spreadsheet/xlsx/range_edits.h"

#include <vector>

#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/refs/formula_text.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {

AnchoredRanges::AnchoredRanges(std::string_view sqref, const ColumnEdit& edit) : edit_(edit) {
  // Rule formulas are relative to the top-left corner of all the ranges together.
  const auto& del = edit.deletion;
  bool any_old = false, any_new = false;
  refs::CellAddress old_anchor{refs::kMaxColumn + 1, refs::kMaxRow + 1},
      new_anchor{refs::kMaxColumn + 1, refs::kMaxRow + 1};
  size_t i = 0;
  while (i < sqref.size()) {
    size_t j = sqref.find(' ', i);
    if (j == std::string_view::npos) j = sqref.size();
    std::string_view item = sqref.substr(i, j - i);
    i = j + 1;
    if (item.empty()) continue;
    auto range = refs::ParseCellRange(item);
    if (!range) {
      if (!sqref_.empty()) sqref_ += ' ';
      sqref_ += item;
      continue;
    }
    refs::CellAddress a{std::min(range->first.column, range->second.column),
                        std::min(range->first.row, range->second.row)};
    refs::CellAddress b{std::max(range->first.column, range->second.column),
                        std::max(range->first.row, range->second.row)};
    any_old = true;
    old_anchor = {std::min(old_anchor.column, a.column), std::min(old_anchor.row, a.row)};
    auto span = edit.Span(a.column, b.column);
    if (!span) continue;
    any_new = true;
    new_anchor = {std::min(new_anchor.column, span->first), std::min(new_anchor.row, a.row)};
    if (!sqref_.empty()) sqref_ += ' ';
    sqref_ += refs::FormatCellRange({span->first, a.row}, {span->second, b.row});
  }
  if (any_old && any_new) {
    // Where the new corner stood before the edit.
    int before = new_anchor.column < del.first ? new_anchor.column : new_anchor.column + del.count();
    row_offset_ = new_anchor.row - old_anchor.row;
    column_offset_ = before - old_anchor.column;
  }
}

std::string AnchoredRanges::Formula(std::string_view text) const {
  if (row_offset_ == 0 && column_offset_ == 0) return edit_.Formula(text, edit_.edited_sheet);
  return edit_.Formula(refs::TranslateFormula(text, row_offset_, column_offset_), edit_.edited_sheet);
}

std::string ShiftRange(std::string_view range, const ColumnEdit& edit) {
  auto parsed = refs::ParseCellRange(range);
  if (!parsed) return std::string(range);
  auto span = edit.Span(std::min(parsed->first.column, parsed->second.column),
                        std::max(parsed->first.column, parsed->second.column));
  if (!span) return {};
  return refs::FormatCellRange({span->first, std::min(parsed->first.row, parsed->second.row)},
                               {span->second, std::max(parsed->first.row, parsed->second.row)});
}

void SetAttr(pugi::xml_node node, std::string_view local, const std::string& value) {
  pugi::xml_attribute a = Attr(node, local);
  if (!a) a = node.append_attribute(std::string(local).c_str());
  a.set_value(value.c_str());
}

void RecountChildren(pugi::xml_node node, std::string_view child_local, std::string_view count_attr) {
  pugi::xml_attribute count = Attr(node, count_attr);
  if (!count) return;
  int n = 0;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LocalName(c) == child_local) ++n;
  count.set_value(n);
}

bool RemoveIfEmpty(pugi::xml_node node) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return false;
  node.parent().remove_child(node);
  return true;
}

bool AdjustSortState(pugi::xml_node sort_state, const ColumnEdit& edit) {
  if (pugi::xml_attribute ref = Attr(sort_state, "ref")) {
    std::string shifted = ShiftRange(ref.value(), edit);
    if (shifted.empty()) return false;
    ref.set_value(shifted.c_str());
  }
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node c = sort_state.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || LocalName(c) != "sortCondition") continue;
    pugi::xml_attribute ref = Attr(c, "ref");
    if (!ref) continue;
    std::string shifted = ShiftRange(ref.value(), edit);
    if (shifted.empty())
      doomed.push_back(c);
    else
      ref.set_value(shifted.c_str());
  }
  for (auto& c : doomed) sort_state.remove_child(c);
  return static_cast<bool>(Child(sort_state, "sortCondition"));
}

bool AdjustAutoFilter(pugi::xml_node auto_filter, const ColumnEdit& edit) {
  pugi::xml_attribute ref = Attr(auto_filter, "ref");
  if (!ref) return true;
  auto range = refs::ParseCellRange(ref.value());
  if (!range) return true;
  int first = range->first.column;
  auto span = edit.Span(first, range->second.column);
  if (!span) return false;
  ref.set_value(refs::FormatCellRange({span->first, range->first.row}, {span->second, range->second.row}).c_str());
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node c = auto_filter.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (LocalName(c) == "filterColumn") {
      pugi::xml_attribute id = Attr(c, "colId");
      auto moved = edit.Column(first + id.as_int());
      if (!moved)
        doomed.push_back(c);
      else
        id.set_value(*moved - span->first);
    } else if (LocalName(c) == "sortState") {
      if (!AdjustSortState(c, edit)) doomed.push_back(c);
    }
  }
  for (auto& c : doomed) auto_filter.remove_child(c);
  return true;
}

}  // namespace spreadsheet::xlsx
