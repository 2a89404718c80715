// Cell records of an edited worksheet: values, FORMULA with its STRING, shared-formula expansion, ARRAY, TABLE, MULRK
// and MULBLANK.
#include "spreadsheet/xls/cell_records.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error.h"

namespace spreadsheet::xls {

namespace {

constexpr std::uint16_t kFormulaAlwaysCalc = 0x0001;
constexpr std::uint16_t kFormulaShared = 0x0008;
constexpr std::size_t kSharedTokens = 10;  // where a SHRFMLA record's tokens start

// A FORMULA's cached result is text when it says so and a STRING record follows with the text.
bool HasTextResult(ByteView body) { return body[6] == 0x00 && body[12] == 0xFF && body[13] == 0xFF; }

// The cached result #REF!, so that no stale value is believed before the recalculation.
void ShowRefError(MutableBytes body) {
  const std::uint8_t error_value[8] = {0x02, 0x00, 0x17, 0x00, 0x00, 0x00, 0xFF, 0xFF};
  std::copy(std::begin(error_value), std::end(error_value), body.begin() + 6);
}

// A formula whose references changed is recalculated on load; one that lost a reference
// already shows #REF!. True when the cached text result (a STRING record after the formula) no
// longer applies.
bool MarkRecalculated(Bytes& body, bool reference_lost) {
  PutU16(body, 14, static_cast<std::uint16_t>(U16(body, 14) | kFormulaAlwaysCalc));
  if (!reference_lost) return false;
  const bool had_string = HasTextResult(body);
  ShowRefError(body);
  return had_string;
}

// The cell's own formula: the shared tokens as seen from the cell, then adjusted.
FormulaCell ExpandShared(Bytes cell, ByteView shared, int row, int old_column, const SheetColumns& columns) {
  if (shared.size() < kSharedTokens) return {std::move(cell)};
  const std::size_t cce = U16(shared, 8);
  if (shared.size() - kSharedTokens < cce) return {std::move(cell)};
  Bytes tokens = ExpandSharedTokens(shared.subspan(kSharedTokens, cce), row, old_column);
  const AdjustOutcome outcome = AdjustTokens(tokens, columns.Formulas());
  Bytes body(cell.begin(), cell.begin() + 20);
  PutU16(body, 14, static_cast<std::uint16_t>(U16(body, 14) & ~kFormulaShared));
  AppendU16(body, static_cast<std::uint16_t>(tokens.size()));
  body.insert(body.end(), tokens.begin(), tokens.end());
  const ByteView extra = shared.subspan(kSharedTokens + cce);
  body.insert(body.end(), extra.begin(), extra.end());
  FormulaCell edited;
  if (outcome.changed) edited.drop_string = MarkRecalculated(body, outcome.reference_lost);
  edited.body = std::move(body);
  return edited;
}

}  // namespace

std::optional<Bytes> EditValueCell(ByteView data, const SheetColumns& columns) {
  return MoveColumnField(data, 2, columns);
}

FormulaCell EditFormula(ByteView data, const FormulaMasters& masters, const SheetColumns& columns) {
  const int row = U16(data, 0);
  const int old_column = U16(data, 2);
  const auto column = columns.Shift(old_column);
  if (!column) return {std::nullopt, true};
  Bytes body = Copy(data);
  PutU16(body, 2, static_cast<std::uint16_t>(*column));
  const MutableBytes tokens = TokensAt(body, 20);
  bool drop_string = false;
  if (tokens.size() == 5 && (tokens[0] == ptg::kExp || tokens[0] == ptg::kTbl)) {
    const int master_row = U16(tokens, 1);
    const int master_column = U16(tokens, 3);
    const auto master = masters.find(Key(master_row, master_column));
    if (master != masters.end() && master->second.type == rt::kShrFmla && tokens[0] == ptg::kExp) {
      return ExpandShared(std::move(body), master->second.record, row, old_column, columns);
    }
    if (const auto moved = columns.Shift(master_column)) PutU16(tokens, 3, static_cast<std::uint16_t>(*moved));
  } else if (!tokens.empty()) {
    const AdjustOutcome outcome = AdjustTokens(tokens, columns.Formulas());
    if (outcome.changed) drop_string = MarkRecalculated(body, outcome.reference_lost);
  }
  return {std::move(body), drop_string};
}

void EditOtherSheetFormula(MutableBytes body, const SheetColumns& columns) {
  const MutableBytes tokens = TokensAt(body, 20);
  if (tokens.empty()) return;
  const AdjustOutcome outcome = AdjustTokens(tokens, columns.ThreeDFormulas());
  if (!outcome.changed) return;
  PutU16(body, 14, static_cast<std::uint16_t>(U16(body, 14) | kFormulaAlwaysCalc));
  // A lost reference shows #REF! at once, as on the edited sheet; a text result stays until the
  // recalculation, because its STRING record cannot leave a sheet copied in place.
  if (outcome.reference_lost && !HasTextResult(body)) ShowRefError(body);
}

std::optional<Bytes> EditArray(Bytes body, const SheetColumns& columns) {
  const auto span = columns.Span(U8(body, 4), U8(body, 5));
  if (!span) return std::nullopt;
  body[4] = static_cast<std::uint8_t>(span->first);
  body[5] = static_cast<std::uint8_t>(span->second);
  const MutableBytes tokens = TokensAt(body, 12);
  if (!tokens.empty()) AdjustTokens(tokens, columns.Formulas());
  return body;
}

std::optional<Bytes> EditTable(ByteView data, const SheetColumns& columns) {
  Bytes body = Copy(data);
  const auto span = columns.Span(U8(body, 4), U8(body, 5));
  if (!span) return std::nullopt;
  body[4] = static_cast<std::uint8_t>(span->first);
  body[5] = static_cast<std::uint8_t>(span->second);
  for (std::size_t at : {std::size_t{10}, std::size_t{14}}) {
    if (body.size() < at + 2) continue;
    if (const auto moved = columns.Shift(U16(body, at) & 0xFF)) PutU16(body, at, static_cast<std::uint16_t>(*moved));
  }
  return body;
}

std::optional<CellRecord> EditMultiple(std::uint16_t type, ByteView data, const SheetColumns& columns) {
  const std::uint16_t single_type = type == rt::kMulRk ? rt::kRk : rt::kBlank;
  const std::size_t cell_size = type == rt::kMulRk ? 6 : 2;
  if (data.size() < 6 + cell_size) ThrowDamaged("a multiple-cell record is cut short");
  const std::size_t count = (data.size() - 6) / cell_size;
  const int first = U16(data, 2);
  std::vector<std::size_t> kept;
  int new_first = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const auto column = columns.Shift(first + static_cast<int>(i));
    if (!column) continue;
    if (new_first < 0) new_first = *column;
    kept.push_back(i);
  }
  if (kept.empty()) return std::nullopt;
  Bytes body;
  AppendU16(body, U16(data, 0));
  AppendU16(body, static_cast<std::uint16_t>(new_first));
  for (std::size_t i : kept) {
    const auto cell = data.subspan(4 + i * cell_size, cell_size);
    body.insert(body.end(), cell.begin(), cell.end());
  }
  if (kept.size() == 1) return CellRecord{single_type, std::move(body)};
  AppendU16(body, static_cast<std::uint16_t>(new_first + kept.size() - 1));
  return CellRecord{type, std::move(body)};
}

bool IsEarlierFormula(std::uint16_t type) { return type == 0x0206 || type == 0x0406; }

std::uint16_t CellRecordType(std::uint16_t type) {
  if (IsEarlierFormula(type)) return rt::kFormula;
  // BIFF2 BLANK, INTEGER, NUMBER, LABEL, BOOLERR and ARRAY.
  if ((type >= 0x0001 && type <= 0x0005) || type == 0x0021) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", type);
    throw core::Error(std::string("The sheet holds cells in a record this editor does not know (type ") + hex +
                      "); its columns cannot be deleted safely.");
  }
  return type;
}

}  // namespace spreadsheet::xls
