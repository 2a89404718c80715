// Drawing parts anchored on a worksheet: pictures, shapes and chart frames.
#include <algorithm>
#include <vector>

#include "spreadsheet/xlsx/column_widths.h"
#include "spreadsheet/xlsx/parts.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {
namespace {

struct Marker {
  pugi::xml_node col, col_off;
  int Column() const { return col.text().as_int(); }
  long long Offset() const { return col_off.text().as_llong(); }
  ColumnPoint Point() const { return {Column(), Offset()}; }
  void Set(const ColumnPoint& point) const {
    col.text().set(point.column);
    if (col_off) col_off.text().set(point.offset);
  }
};

Marker MarkerOf(pugi::xml_node anchor, std::string_view which) {
  pugi::xml_node m = Child(anchor, which);
  return Marker{Child(m, "col"), Child(m, "colOff")};
}

// Moves one marker; a marker inside the deleted columns lands on their left edge.
void MoveMarker(const Marker& m, const ColumnEdit& edit) {
  if (!m.col) return;
  int column0 = m.Column();
  if (!edit.Column(column0 + 1) && m.col_off) m.col_off.text().set("0");
  m.col.text().set(edit.ZeroBasedAnchor(column0));
}

// Removes the anchor, or the alternate-content wrapper it stands in.
void RemoveAnchor(pugi::xml_node anchor) {
  pugi::xml_node target = anchor;
  for (pugi::xml_node p = anchor.parent(); p; p = p.parent()) {
    if (LocalName(p) == "AlternateContent") target = p;
    if (LocalName(p) == "wsDr") break;
  }
  target.parent().remove_child(target);
}

}  // namespace

std::optional<std::string> RewriteDrawing(std::string_view xml, const ColumnEdit& edit, std::string_view part_name,
                                          const ColumnWidths& widths) {
  pugi::xml_document doc = ParseXml(xml, part_name);
  std::string before = SaveXml(doc);
  std::vector<pugi::xml_node> doomed;
  auto visit = [&](pugi::xml_node anchor, bool two_cell) {
    Marker from = MarkerOf(anchor, "from");
    if (!from.col) return;
    std::string_view edit_as = Attr(anchor, "editAs").value();
    if (two_cell && edit_as != "oneCell" && edit_as != "absolute") {
      Marker to = MarkerOf(anchor, "to");
      if (!to.col) return;
      bool touched = !edit.Column(from.Column() + 1) || !edit.Column(to.Column() + 1) ||
                     (from.Column() + 1 < edit.deletion.first && to.Column() + 1 > edit.deletion.last);
      MoveMarker(from, edit);
      MoveMarker(to, edit);
      // An object that was wholly inside the deleted columns has no width left.
      if (touched && (to.Column() < from.Column() || (to.Column() == from.Column() && to.Offset() <= from.Offset())))
        doomed.push_back(anchor);
      return;
    }
    if (edit_as == "absolute") {
      // Neither moves nor sizes with cells: it keeps its place on the page.
      Marker to = MarkerOf(anchor, "to");
      if (!to.col) return;
      ColumnPoint left = widths.PointAfter(widths.PositionBefore(from.Point()), edit.deletion);
      ColumnPoint right = widths.PointAfter(widths.PositionBefore(to.Point()), edit.deletion);
      from.Set(left);
      to.Set(right);
      return;
    }
    // Moves with its top-left cell (to where the deleted columns began if that cell went) and
    // keeps its size, which a one-cell anchor holds in its extent and a two-cell one in its end.
    long long width = 0;
    Marker to = MarkerOf(anchor, "to");
    if (two_cell && to.col) width = widths.PositionBefore(to.Point()) - widths.PositionBefore(from.Point());
    MoveMarker(from, edit);
    if (two_cell && to.col) {
      long long left = widths.PositionAfter(from.Point(), edit.deletion);
      to.Set(widths.PointAfter(left + std::max(width, 0LL), edit.deletion));
    }
  };
  ForEachElement(doc.document_element(), "twoCellAnchor", [&](pugi::xml_node a) { visit(a, true); });
  ForEachElement(doc.document_element(), "oneCellAnchor", [&](pugi::xml_node a) { visit(a, false); });
  for (auto& a : doomed) RemoveAnchor(a);
  std::string after = SaveXml(doc);
  if (after == before) return std::nullopt;
  return after;
}

std::optional<std::string> RewriteChart(std::string_view xml, const ColumnEdit& edit, std::string_view part_name) {
  // Series formulas are always sheet-qualified, so most charts need no parse at all.
  if (xml.find('!') == std::string_view::npos) return std::nullopt;
  pugi::xml_document doc = ParseXml(xml, part_name);
  bool changed = false;
  ForEachElement(doc.document_element(), "f", [&](pugi::xml_node f) {
    std::string text = edit.Formula(f.text().get(), -1);
    if (text != f.text().get()) {
      f.text().set(text.c_str());
      changed = true;
    }
  });
  if (!changed) return std::nullopt;
  return SaveXml(doc);
}

}  // namespace spreadsheet::xlsx
