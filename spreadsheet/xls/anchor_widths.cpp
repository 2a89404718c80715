// Column widths of a BIFF8 sheet, for placing drawing anchors by position rather than by cell.
#include "spreadsheet/xls/anchor_widths.h"

#include <algorithm>

namespace spreadsheet::xls {
namespace {

constexpr int kColumns = 256;
constexpr std::uint16_t kHidden = 0x0001;
// DEFCOLWIDTH counts characters without the cell padding an application adds (about 5/7 of one).
constexpr long long kPadding256 = 256 * 5 / 7;

}  // namespace

AnchorWidths::AnchorWidths() : default_width_(8LL * 256 + kPadding256) { widths_.fill(0); }

void AnchorWidths::DefaultCharacters(int characters) {
  if (!standard_) default_width_ = static_cast<long long>(characters) * 256 + kPadding256;
}

void AnchorWidths::StandardWidth(int width256) {
  default_width_ = width256;
  standard_ = true;
}

void AnchorWidths::Columns(ByteView colinfo) {
  if (colinfo.size() < 10) return;
  const int first = U16(colinfo, 0), last = std::min<int>(U16(colinfo, 2), kColumns - 1);
  const long long width = (U16(colinfo, 8) & kHidden) ? 0 : U16(colinfo, 4);
  for (int c = first; c <= last; ++c) {
    widths_[static_cast<std::size_t>(c)] = width;
    set_[static_cast<std::size_t>(c)] = true;
  }
}

long long AnchorWidths::Width(int column) const {
  if (column < 0 || column >= kColumns) return default_width_;
  return set_[static_cast<std::size_t>(column)] ? widths_[static_cast<std::size_t>(column)] : default_width_;
}

long long AnchorWidths::WidthAfter(int column, const refs::ColumnDeletion& deletion) const {
  return Width(refs::ZeroBasedColumns{deletion}.Origin(column));
}

long long AnchorWidths::PositionBefore(const AnchorEdge& edge) const {
  long long x = 0;
  for (int c = 0; c < std::min(edge.column, kColumns); ++c) x += Width(c);
  return x + Width(edge.column) * std::clamp(edge.offset, 0, 1024) / 1024;
}

long long AnchorWidths::PositionAfter(const AnchorEdge& edge, const refs::ColumnDeletion& deletion) const {
  long long x = 0;
  for (int c = 0; c < std::min(edge.column, kColumns); ++c) x += WidthAfter(c, deletion);
  return x + WidthAfter(edge.column, deletion) * std::clamp(edge.offset, 0, 1024) / 1024;
}

AnchorEdge AnchorWidths::EdgeAfter(long long position, const refs::ColumnDeletion& deletion) const {
  AnchorEdge edge;
  long long left = std::max(position, 0LL);
  while (edge.column < kColumns - 1) {
    const long long width = WidthAfter(edge.column, deletion);
    if (left < width) break;
    left -= width;
    ++edge.column;
  }
  const long long width = WidthAfter(edge.column, deletion);
  edge.offset = width > 0 ? static_cast<int>(std::min<long long>(1023, left * 1024 / width)) : 0;
  return edge;
}

}  // namespace spreadsheet::xls
