// What every record family of an edited worksheet shares: the deleted columns as BIFF counts them, and Ref8U range
// lists.
#include "spreadsheet/xls/sheet_records.h"

#include <algorithm>

namespace spreadsheet::xls {

// Builds on the 3D context and adds plain references, which on this sheet also move. Relative
// offsets count from `base_column`.
RefContext SheetColumns::Formulas(int base_column, int base_column_after) const {
  RefContext refs = ThreeDFormulas();
  refs.plain_refs_on_edited_sheet = true;
  refs.base_column = base_column;
  refs.base_column_after = base_column_after;
  return refs;
}

// Leaves plain references unmarked, so only 3D references through the edited sheet's XTI entries
// move.
RefContext SheetColumns::ThreeDFormulas() const {
  RefContext refs;
  refs.deletion = columns.deletion;
  refs.xti_on_edited_sheet = xti_on_edited_sheet;
  return refs;
}

// The 16-bit token length sits at `cce_at`, and the tokens follow it. With body size 10, `cce_at`
// 4 and cce 6, only 4 bytes remain, so the result is empty.
MutableBytes TokensAt(MutableBytes body, std::size_t cce_at) {
  if (body.size() < cce_at + 2) return {};
  const std::size_t cce = U16(body, cce_at);
  if (body.size() - cce_at - 2 < cce) return {};
  return body.subspan(cce_at + 2, cce);
}

// Returns a copy with only that field rewritten. The input is left as it is.
std::optional<Bytes> MoveColumnField(ByteView data, std::size_t at, const SheetColumns& columns) {
  const auto column = columns.Shift(U16(data, at));
  if (!column) return std::nullopt;
  Bytes body = Copy(data);
  PutU16(body, at, static_cast<std::uint16_t>(*column));
  return body;
}

// Each range has four 16-bit fields: row first, row last, column first, column last. Three ranges
// read at 0 set `*end` to 26.
std::vector<Range> ReadRanges(ByteView body, std::size_t at, std::size_t* end) {
  const std::size_t count = U16(body, at);
  std::vector<Range> ranges;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = at + 2 + 8 * i;
    ranges.push_back({U16(body, p), U16(body, p + 2), U16(body, p + 4), U16(body, p + 6)});
  }
  *end = at + 2 + 8 * count;
  return ranges;
}

void AppendRanges(Bytes& out, const std::vector<Range>& ranges) {
  AppendU16(out, static_cast<std::uint16_t>(ranges.size()));
  for (const Range& r : ranges) {
    AppendU16(out, static_cast<std::uint16_t>(r.row_first));
    AppendU16(out, static_cast<std::uint16_t>(r.row_last));
    AppendU16(out, static_cast<std::uint16_t>(r.col_first));
    AppendU16(out, static_cast<std::uint16_t>(r.col_last));
  }
}

// Rows are kept as they are. Only the column span shrinks and moves.
std::vector<Range> ShiftRanges(const std::vector<Range>& ranges, const SheetColumns& columns) {
  std::vector<Range> kept;
  for (const Range& r : ranges) {
    if (const auto span = columns.Span(r.col_first, r.col_last))
      kept.push_back({r.row_first, r.row_last, span->first, span->second});
  }
  return kept;
}

// The caller must pass a non-empty list, because the fold starts from `front()`.
Range Bounds(const std::vector<Range>& ranges) {
  Range bound = ranges.front();
  for (const Range& r : ranges) {
    bound.row_first = std::min(bound.row_first, r.row_first);
    bound.row_last = std::max(bound.row_last, r.row_last);
    bound.col_first = std::min(bound.col_first, r.col_first);
    bound.col_last = std::max(bound.col_last, r.col_last);
  }
  return bound;
}

}  // namespace spreadsheet::xls
