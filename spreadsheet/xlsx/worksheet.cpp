// The worksheet part: its cell table streamed, everything around it edited as XML.
#include "spreadsheet/xlsx/worksheet.h"

#include <exception>
#include <vector>

#include "core/error.h"
#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/xlsx/range_edits.h"
#include "spreadsheet/xlsx/sheet_data.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {
namespace {

constexpr std::string_view kMarker = "pellarineCellTable";

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

std::string ShiftCellText(std::string_view cell, const ColumnEdit& edit) {
  auto parsed = refs::ParseCellAddress(cell);
  if (!parsed) return std::string(cell);
  auto moved = edit.Column(parsed->column);
  // A deleted cell is replaced by the one that moves into its place.
  return refs::FormatCellAddress({moved ? *moved : edit.deletion.Landing(refs::kMaxColumn), parsed->row});
}

void EditSheetViews(pugi::xml_node root, const ColumnEdit& edit) {
  pugi::xml_node views = Child(root, "sheetViews");
  if (!views) return;
  for (pugi::xml_node view = views.first_child(); view; view = view.next_sibling()) {
    if (view.type() != pugi::node_element || LocalName(view) != "sheetView") continue;
    if (pugi::xml_attribute top = Attr(view, "topLeftCell")) top.set_value(ShiftCellText(top.value(), edit).c_str());
    bool drop_selections = false;
    if (pugi::xml_node pane = Child(view, "pane")) {
      std::string_view state = Attr(pane, "state").value();
      pugi::xml_attribute x_split = Attr(pane, "xSplit");
      if (x_split && (state == "frozen" || state == "frozenSplit")) {
        int frozen = x_split.as_int();
        frozen -= edit.deletion.LostBefore(frozen + 1);
        if (frozen > 0) {
          x_split.set_value(frozen);
        } else {
          pane.remove_attribute(x_split);
          if (Attr(pane, "ySplit").as_double() > 0) {
            SetAttr(pane, "activePane", "bottomLeft");
            drop_selections = true;
          } else {
            view.remove_child(pane);
            pane = {};
            drop_selections = true;
          }
        }
      }
      if (pane) {
        if (pugi::xml_attribute top = Attr(pane, "topLeftCell")) {
          std::string cell = ShiftCellText(top.value(), edit);
          if (auto parsed = refs::ParseCellAddress(cell);
              parsed && Attr(pane, "xSplit") && (state == "frozen" || state == "frozenSplit"))
            if (parsed->column <= Attr(pane, "xSplit").as_int())
              cell = refs::FormatCellAddress({Attr(pane, "xSplit").as_int() + 1, parsed->row});
          top.set_value(cell.c_str());
        }
      }
    }
    std::vector<pugi::xml_node> doomed;
    for (pugi::xml_node sel = view.first_child(); sel; sel = sel.next_sibling()) {
      if (sel.type() != pugi::node_element || LocalName(sel) != "selection") continue;
      // Selections of panes that no longer exist would make the view invalid.
      if (drop_selections) {
        doomed.push_back(sel);
        continue;
      }
      pugi::xml_attribute active = Attr(sel, "activeCell");
      if (active) active.set_value(ShiftCellText(active.value(), edit).c_str());
      if (pugi::xml_attribute sqref = Attr(sel, "sqref")) {
        std::string shifted = edit.Ranges(sqref.value());
        if (shifted.empty()) shifted = active ? active.value() : "A1";
        sqref.set_value(shifted.c_str());
      }
    }
    for (auto& sel : doomed) view.remove_child(sel);
  }
}

void EditCols(pugi::xml_node root, const ColumnEdit& edit) {
  pugi::xml_node cols = Child(root, "cols");
  if (!cols) return;
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node col = cols.first_child(); col; col = col.next_sibling()) {
    if (col.type() != pugi::node_element || LocalName(col) != "col") continue;
    int min = Attr(col, "min").as_int(), max = Attr(col, "max").as_int();
    if (min < 1 || max < min) continue;
    auto span = edit.Span(min, max);
    if (!span) {
      doomed.push_back(col);
      continue;
    }
    SetAttr(col, "min", std::to_string(span->first));
    SetAttr(col, "max", std::to_string(span->second));
  }
  for (auto& col : doomed) cols.remove_child(col);
  RemoveIfEmpty(cols);
}

void EditMerges(pugi::xml_node root, const ColumnEdit& edit) {
  pugi::xml_node merges = Child(root, "mergeCells");
  if (!merges) return;
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node m = merges.first_child(); m; m = m.next_sibling()) {
    if (m.type() != pugi::node_element || LocalName(m) != "mergeCell") continue;
    pugi::xml_attribute ref = Attr(m, "ref");
    std::string shifted = ShiftRange(ref.value(), edit);
    // A merge that shrinks to one cell merges nothing.
    if (shifted.empty() || shifted.find(':') == std::string::npos)
      doomed.push_back(m);
    else
      ref.set_value(shifted.c_str());
  }
  for (auto& m : doomed) merges.remove_child(m);
  RecountChildren(merges, "mergeCell");
  RemoveIfEmpty(merges);
}

// Conditional formats, data validations and the extension lists that hold their newer forms.
void EditRuleFormulas(pugi::xml_node owner, const AnchoredRanges* ranges, const ColumnEdit& edit, int host) {
  ForEachElement(owner, "formula", [&](pugi::xml_node f) {
    std::string text = ranges ? ranges->Formula(f.text().get()) : edit.Formula(f.text().get(), host);
    f.text().set(text.c_str());
  });
  for (std::string_view name : {"formula1", "formula2", "f"}) {
    ForEachElement(owner, name, [&](pugi::xml_node f) {
      // formula1/formula2 of newer validations wrap the text in an xm:f child.
      if (pugi::xml_node inner = Child(f, "f")) f = inner;
      std::string text = ranges ? ranges->Formula(f.text().get()) : edit.Formula(f.text().get(), host);
      f.text().set(text.c_str());
    });
  }
}

void EditConditionalFormats(pugi::xml_node root, const ColumnEdit& edit, bool on_edited, int host) {
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node cf = root.first_child(); cf; cf = cf.next_sibling()) {
    if (cf.type() != pugi::node_element || LocalName(cf) != "conditionalFormatting") continue;
    if (!on_edited) {
      EditRuleFormulas(cf, nullptr, edit, host);
      continue;
    }
    AnchoredRanges ranges(Attr(cf, "sqref").value(), edit);
    if (ranges.empty()) {
      doomed.push_back(cf);
      continue;
    }
    SetAttr(cf, "sqref", ranges.sqref());
    EditRuleFormulas(cf, &ranges, edit, host);
  }
  for (auto& cf : doomed) root.remove_child(cf);
}

void EditValidations(pugi::xml_node root, const ColumnEdit& edit, bool on_edited, int host) {
  pugi::xml_node list = Child(root, "dataValidations");
  if (!list) return;
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node dv = list.first_child(); dv; dv = dv.next_sibling()) {
    if (dv.type() != pugi::node_element || LocalName(dv) != "dataValidation") continue;
    if (!on_edited) {
      EditRuleFormulas(dv, nullptr, edit, host);
      continue;
    }
    AnchoredRanges ranges(Attr(dv, "sqref").value(), edit);
    if (ranges.empty()) {
      doomed.push_back(dv);
      continue;
    }
    SetAttr(dv, "sqref", ranges.sqref());
    EditRuleFormulas(dv, &ranges, edit, host);
  }
  for (auto& dv : doomed) list.remove_child(dv);
  RecountChildren(list, "dataValidation");
  RemoveIfEmpty(list);
}

// Elements of a list whose one range attribute is shifted; those wholly deleted go.
void EditRangeList(pugi::xml_node root, std::string_view list_name, std::string_view item_name,
                   std::string_view attr_name, bool is_sqref, const ColumnEdit& edit) {
  pugi::xml_node list = Child(root, list_name);
  if (!list) return;
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node item = list.first_child(); item; item = item.next_sibling()) {
    if (item.type() != pugi::node_element || LocalName(item) != item_name) continue;
    pugi::xml_attribute attr = Attr(item, attr_name);
    if (!attr) continue;
    std::string shifted = is_sqref ? edit.Ranges(attr.value()) : ShiftRange(attr.value(), edit);
    if (shifted.empty())
      doomed.push_back(item);
    else
      attr.set_value(shifted.c_str());
  }
  for (auto& item : doomed) list.remove_child(item);
  RecountChildren(list, item_name);
  RemoveIfEmpty(list);
}

void EditColumnBreaks(pugi::xml_node root, const ColumnEdit& edit) {
  pugi::xml_node breaks = Child(root, "colBreaks");
  if (!breaks) return;
  std::vector<pugi::xml_node> doomed;
  int previous = 0;
  for (pugi::xml_node brk = breaks.first_child(); brk; brk = brk.next_sibling()) {
    if (brk.type() != pugi::node_element || LocalName(brk) != "brk") continue;
    // A break after column `id` stays after the last remaining column at or before it.
    int id = Attr(brk, "id").as_int();
    int moved = id - edit.deletion.LostBefore(id + 1);
    if (moved <= 0 || moved == previous) {
      doomed.push_back(brk);
      continue;
    }
    previous = moved;
    SetAttr(brk, "id", std::to_string(moved));
  }
  for (auto& b : doomed) breaks.remove_child(b);
  RecountChildren(breaks, "brk");
  int manual = 0;
  for (pugi::xml_node b = breaks.first_child(); b; b = b.next_sibling())
    if (b.type() == pugi::node_element && Attr(b, "man").as_bool()) ++manual;
  if (pugi::xml_attribute m = Attr(breaks, "manualBreakCount")) m.set_value(manual);
  RemoveIfEmpty(breaks);
}

// Newer rule forms (x14 conditional formats, validations, sparklines) keep an xm:sqref child.
void EditExtensions(pugi::xml_node root, const ColumnEdit& edit, bool on_edited, int host) {
  pugi::xml_node ext_list = Child(root, "extLst");
  if (!ext_list) return;
  if (!on_edited) {
    ForEachElement(ext_list, "f", [&](pugi::xml_node f) { f.text().set(edit.Formula(f.text().get(), host).c_str()); });
    return;
  }
  std::vector<pugi::xml_node> owners;
  ForEachElement(ext_list, "sqref", [&](pugi::xml_node sqref) { owners.push_back(sqref.parent()); });
  for (pugi::xml_node owner : owners) {
    pugi::xml_node sqref = Child(owner, "sqref");
    AnchoredRanges ranges(sqref.text().get(), edit);
    if (ranges.empty()) {
      pugi::xml_node list = owner.parent();
      list.remove_child(owner);
      // A list of sparklines, rules or validations must not be left empty.
      if (LocalName(list) == "sparklines") {
        pugi::xml_node group = list.parent();
        if (RemoveIfEmpty(list)) group.parent().remove_child(group);
      } else {
        RecountChildren(list, LocalName(owner));
      }
      continue;
    }
    sqref.text().set(ranges.sqref().c_str());
    bool sparkline = LocalName(owner) == "sparkline";
    ForEachElement(owner, "f", [&](pugi::xml_node f) {
      std::string text = sparkline ? edit.Formula(f.text().get(), host) : ranges.Formula(f.text().get());
      f.text().set(text.c_str());
    });
  }
  // Empty containers left behind by removed owners.
  for (std::string_view name : {"sparklineGroups", "conditionalFormattings", "dataValidations"}) {
    std::vector<pugi::xml_node> lists;
    ForEachElement(ext_list, name, [&](pugi::xml_node n) { lists.push_back(n); });
    for (auto& l : lists) {
      pugi::xml_node ext = l.parent();
      if (RemoveIfEmpty(l)) RemoveIfEmpty(ext);
    }
  }
  RemoveIfEmpty(ext_list);
}

void EditAroundCells(pugi::xml_node root, const ColumnEdit& edit, int host) {
  bool on_edited = host == edit.edited_sheet;
  EditConditionalFormats(root, edit, on_edited, host);
  EditValidations(root, edit, on_edited, host);
  EditExtensions(root, edit, on_edited, host);
  if (!on_edited) return;
  if (pugi::xml_node dim = Child(root, "dimension")) {
    pugi::xml_attribute ref = Attr(dim, "ref");
    std::string shifted = ShiftRange(ref.value(), edit);
    ref.set_value(shifted.empty() ? "A1" : shifted.c_str());
  }
  EditSheetViews(root, edit);
  EditCols(root, edit);
  EditMerges(root, edit);
  EditRangeList(root, "hyperlinks", "hyperlink", "ref", false, edit);
  EditRangeList(root, "protectedRanges", "protectedRange", "sqref", true, edit);
  EditRangeList(root, "ignoredErrors", "ignoredError", "sqref", true, edit);
  EditRangeList(root, "cellWatches", "cellWatch", "r", false, edit);
  EditColumnBreaks(root, edit);
  if (pugi::xml_node filter = Child(root, "autoFilter"))
    if (!AdjustAutoFilter(filter, edit)) root.remove_child(filter);
  if (pugi::xml_node sort = Child(root, "sortState"))
    if (!AdjustSortState(sort, edit)) root.remove_child(sort);
}

void DropTableParts(pugi::xml_node root, const std::set<std::string>& rel_ids) {
  pugi::xml_node list = Child(root, "tableParts");
  if (!list) return;
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node p = list.first_child(); p; p = p.next_sibling())
    if (p.type() == pugi::node_element && rel_ids.count(Attr(p, "id").value())) doomed.push_back(p);
  for (auto& p : doomed) list.remove_child(p);
  RecountChildren(list, "tablePart");
  RemoveIfEmpty(list);
}

}  // namespace

std::string RootPrefix(std::string_view xml) {
  size_t pos = 0;
  while ((pos = xml.find('<', pos)) != std::string_view::npos) {
    if (pos + 1 < xml.size() && xml[pos + 1] != '?' && xml[pos + 1] != '!') break;
    ++pos;
  }
  if (pos == std::string_view::npos) return {};
  size_t end = pos + 1;
  while (end < xml.size() && !IsNameEnd(xml[end])) ++end;
  std::string_view name = xml.substr(pos + 1, end - pos - 1);
  auto colon = name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

size_t FindElement(std::string_view xml, std::string_view qualified) {
  std::string open = "<" + std::string(qualified);
  size_t at = 0;
  while ((at = xml.find(open, at)) != std::string_view::npos) {
    size_t after = at + open.size();
    if (after < xml.size() && IsNameEnd(xml[after])) return at;
    at = after;
  }
  return std::string_view::npos;
}

EditedAround EditAroundCellTable(std::string_view head, std::string_view tail, bool has_table, const ColumnEdit& edit,
                                 int host_sheet, std::string_view part_name,
                                 const std::set<std::string>& dropped_tables) {
  std::string around(head);
  if (has_table) {
    around += '<';
    around += kMarker;
    around += "/>";
  }
  around += tail;
  pugi::xml_document doc = ParseXml(around, part_name);
  EditAroundCells(doc.document_element(), edit, host_sheet);
  if (!dropped_tables.empty()) DropTableParts(doc.document_element(), dropped_tables);
  EditedAround result;
  std::string edited = SaveXml(doc);
  // Comparing the re-serialised original tells whether the XML around the cells changed.
  pugi::xml_document original = ParseXml(around, part_name);
  result.changed = SaveXml(original) != edited;
  if (!has_table) {
    result.before = std::move(edited);
    return result;
  }
  size_t at = edited.find("<" + std::string(kMarker));
  size_t end = at == std::string::npos ? at : edited.find('>', at);
  if (end == std::string::npos)
    throw core::Error("The workbook is damaged: part '" + std::string(part_name) +
                      "' cannot be edited around its cells");
  result.before = edited.substr(0, at);
  result.after = edited.substr(end + 1);
  return result;
}

std::optional<std::string> RewriteWorksheet(std::string_view xml, const ColumnEdit& edit, int host_sheet,
                                            std::string_view part_name, const std::set<std::string>& dropped_tables,
                                            const CellMetadata* metadata) {
  std::string prefix = RootPrefix(xml);
  size_t open = FindElement(xml, prefix + "sheetData");
  std::string_view head = xml, tail, open_tag, close_tag, cells;
  if (open != std::string_view::npos) {
    size_t open_end = xml.find('>', open);
    if (open_end == std::string_view::npos)
      throw core::Error("The workbook is damaged: part '" + std::string(part_name) + "' is cut off");
    ++open_end;
    head = xml.substr(0, open);
    if (xml[open_end - 2] == '/') {
      open_tag = xml.substr(open, open_end - open);
      tail = xml.substr(open_end);
    } else {
      std::string close = "</" + prefix + "sheetData>";
      size_t close_at = xml.rfind(close);
      if (close_at == std::string_view::npos || close_at < open_end)
        throw core::Error("The workbook is damaged: part '" + std::string(part_name) + "' has no end to its cells");
      open_tag = xml.substr(open, open_end - open);
      cells = xml.substr(open_end, close_at - open_end);
      close_tag = xml.substr(close_at, close.size());
      tail = xml.substr(close_at + close.size());
    }
  }

  // The XML around the cells is edited first so that the rewritten cells can be written straight
  // after it: a large sheet then exists in memory twice (read and written), not three times.
  // Errors keep their precedence: the cells' own come before those of the surrounding XML.
  EditedAround around;
  std::exception_ptr around_error;
  try {
    around =
        EditAroundCellTable(head, tail, open != std::string_view::npos, edit, host_sheet, part_name, dropped_tables);
  } catch (const core::Error&) {
    around_error = std::current_exception();
  }

  SheetDataResult rewritten;
  if (!cells.empty()) {
    std::string lead;
    if (!around_error) {
      lead.reserve(around.before.size() + open_tag.size());
      lead += around.before;
      lead += open_tag;
    }
    rewritten = RewriteSheetData(cells, SheetDataJob{edit, host_sheet, prefix, metadata}, std::move(lead));
  }
  if (around_error) std::rethrow_exception(around_error);
  if (!rewritten.changed && !around.changed) return std::nullopt;

  if (open == std::string_view::npos) return std::move(around.before);
  std::string out;
  if (rewritten.changed) {
    out = std::move(rewritten.content);
  } else {
    out.reserve(around.before.size() + xml.size());
    out += around.before;
    out += open_tag;
    out += cells;
  }
  out += close_tag;
  out += around.after;
  return out;
}

}  // namespace spreadsheet::xlsx
