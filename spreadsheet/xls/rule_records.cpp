// Rule records of an edited worksheet: conditional formats (CONDFMT, CF, CONDFMT12, CF12, CFEX) and data validation
// (DVAL, DV).
#include "spreadsheet/xls/rule_records.h"

#include <utility>
#include <vector>

namespace spreadsheet::xls {

// CONDFMT (and CONDFMT12 after its 12-byte header): rule count, id, bounding range, ranges.
std::optional<Bytes> RuleRecords::CondFmt(const Bytes& data, std::uint16_t type, std::size_t header) {
  // Counts the CF or CF12 records that follow this header. When the header goes, Cf and Cf12 drop
  // exactly that many through drop_rules_.
  const std::size_t rules = U16(data, header);
  // The id is read without its lowest bit. CfEx matches it against the value at offset 16 of a
  // CFEX.
  const std::uint16_t id = U16(data, header + 2) >> 1;
  std::size_t end = 0;
  // The range list starts after the count, the id and the 8-byte bounding range. `end` comes back
  // just past the list, so whatever follows it is copied unchanged below.
  const std::vector<Range> ranges = ReadRanges(data, header + 12, &end);
  const std::vector<Range> kept = ShiftRanges(ranges, columns_);
  // With no range left, the header and its rules go. Only a CONDFMT's id is remembered, so that
  // CfEx drops the CFEX records naming it.
  if (kept.empty()) {
    drop_rules_ = rules;
    if (type == rt::kCondFmt) dropped_ids_.insert(id);
    return std::nullopt;
  }
  // A kept header must clear a count left by an earlier dropped header, or its own rules would be
  // dropped.
  drop_rules_ = 0;
  const Range old_bound =
      Range{U16(data, header + 4), U16(data, header + 6), U16(data, header + 8), U16(data, header + 10)};
  const Range bound = Bounds(kept);
  // Offset references in the rules count from the bounding range's first column. E.g. if the old
  // bound starts at 5 and one column to its left goes, the new bound starts at 4, so rules adjust
  // from 5 before to 4 after.
  rule_base_ = old_bound.col_first;
  rule_base_after_ = bound.col_first;
  if (type == rt::kCondFmt) kept_bounds_[id] = bound;
  Bytes body(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(header + 4));
  if (header >= 12) {  // the future-record header repeats the bounding range
    // Only the columns of the repeated range are rewritten; its rows stay as they were.
    PutU16(body, 8, static_cast<std::uint16_t>(bound.col_first));
    PutU16(body, 10, static_cast<std::uint16_t>(bound.col_last));
  }
  AppendU16(body, static_cast<std::uint16_t>(bound.row_first));
  AppendU16(body, static_cast<std::uint16_t>(bound.row_last));
  AppendU16(body, static_cast<std::uint16_t>(bound.col_first));
  AppendU16(body, static_cast<std::uint16_t>(bound.col_last));
  AppendRanges(body, kept);
  body.insert(body.end(), data.begin() + static_cast<std::ptrdiff_t>(end), data.end());
  return body;
}

std::optional<Bytes> RuleRecords::Cf(Bytes body) {
  if (drop_rules_ > 0) {
    --drop_rules_;
    return std::nullopt;
  }
  // The two formulas fill the tail of the body. E.g. a 40-byte body with lengths 7 and 3 holds
  // them at 30..37 and 37..40. Lengths that do not fit leave the body untouched.
  const std::size_t first_length = U16(body, 2);
  const std::size_t second_length = U16(body, 4);
  if (first_length + second_length + 6 <= body.size()) {
    const std::size_t at = body.size() - first_length - second_length;
    const RefContext refs = columns_.Formulas(rule_base_, rule_base_after_);
    AdjustTokens(MutableBytes(body).subspan(at, first_length), refs);
    AdjustTokens(MutableBytes(body).subspan(at + first_length, second_length), refs);
  }
  return body;
}

// CF12: a newer rule. Its formulas (two for the comparison, one for when it applies) follow a
// formatting block whose length it states.
std::optional<Bytes> RuleRecords::Cf12(Bytes body) {
  // One rule is dropped per call, whether the count from a dropped CONDFMT12 or the flag from a
  // dropped CFEX asked for it. The flag is cleared either way.
  if (drop_rules_ > 0 || drop_next_cf12_) {
    drop_next_cf12_ = false;
    if (drop_rules_ > 0) --drop_rules_;
    return std::nullopt;
  }
  if (body.size() >= 22) {
    const std::size_t first_length = U16(body, 14);
    const std::size_t second_length = U16(body, 16);
    const std::size_t format_length = U32(body, 18);
    // The formatting block starts at 22 and takes at least 2 bytes. A length of 0 puts the
    // formulas at 24, and a length of 30 puts them at 52.
    const std::size_t at = 22 + (format_length == 0 ? 2 : format_length);
    const RefContext refs = columns_.Formulas(rule_base_, rule_base_after_);
    // The extra 2 bytes cover the length field of the third formula, which TokensAt reads right
    // after the second.
    if (format_length < body.size() && at + first_length + second_length + 2 <= body.size()) {
      AdjustTokens(MutableBytes(body).subspan(at, first_length), refs);
      AdjustTokens(MutableBytes(body).subspan(at + first_length, second_length), refs);
      const MutableBytes active = TokensAt(body, at + first_length + second_length);
      if (!active.empty()) AdjustTokens(active, refs);
    }
  }
  return body;
}

// CFEX extends the rules of a CONDFMT, repeating its bounding range; when it extends a CF12,
// that rule follows it and goes with it.
std::optional<Bytes> RuleRecords::CfEx(ByteView data) {
  // A body too short to hold the id is copied as is.
  if (data.size() < 18) return Copy(data);
  const std::uint16_t id = U16(data, 16);
  if (dropped_ids_.count(id)) {
    drop_next_cf12_ = U32(data, 12) != 0;
    return std::nullopt;
  }
  Bytes body = Copy(data);
  // A CFEX of a kept CONDFMT takes that header's new bounding range. A CFEX whose id is in neither
  // set is copied unchanged.
  if (const auto bound = kept_bounds_.find(id); bound != kept_bounds_.end()) {
    PutU16(body, 4, static_cast<std::uint16_t>(bound->second.row_first));
    PutU16(body, 6, static_cast<std::uint16_t>(bound->second.row_last));
    PutU16(body, 8, static_cast<std::uint16_t>(bound->second.col_first));
    PutU16(body, 10, static_cast<std::uint16_t>(bound->second.col_last));
  }
  return body;
}

// DV: flags, four strings, two formulas, then the ranges it covers.
std::optional<Bytes> RuleRecords::Dv(Bytes data) {
  // Skips the flags and the four strings. Each string has a 2-byte character count, then a flags
  // byte whose bit 0 selects two-byte characters, so 5 characters take 8 bytes or 13.
  std::size_t at = 4;
  for (int i = 0; i < 4; ++i) {
    const std::size_t chars = U16(data, at);
    const bool high = U8(data, at + 2) & 1;
    at += 3 + chars * (high ? 2 : 1);
  }
  std::vector<std::pair<std::size_t, std::size_t>> formulas;
  for (int i = 0; i < 2; ++i) {
    // The tokens of each formula start 4 bytes after its length field.
    const std::size_t cce = U16(data, at);
    if (data.size() < at + 4 + cce) ThrowDamaged("a validation formula is cut short");
    formulas.emplace_back(at + 4, cce);
    at += 4 + cce;
  }
  std::size_t end = 0;
  const std::vector<Range> ranges = ReadRanges(data, at, &end);
  const std::vector<Range> kept = ShiftRanges(ranges, columns_);
  // A validation with no range left goes and is not counted for DVAL.
  if (kept.empty()) return std::nullopt;
  // The tokens are adjusted inside `data` before its head is copied into `body`.
  const RefContext refs = columns_.Formulas(ranges.front().col_first, kept.front().col_first);
  for (const auto& [offset, length] : formulas) AdjustTokens(MutableBytes(data).subspan(offset, length), refs);
  Bytes body(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(at));
  AppendRanges(body, kept);
  body.insert(body.end(), data.begin() + static_cast<std::ptrdiff_t>(end), data.end());
  ++validations_kept_;
  return body;
}

void RuleRecords::CountValidations(MutableBytes dval_body) const {
  // A DVAL shorter than 18 bytes keeps its count.
  if (dval_body.size() >= 18) PutU32(dval_body, 14, static_cast<std::uint32_t>(validations_kept_));
}

}  // namespace spreadsheet::xls
