// Print titles and print areas that lost a part to the deletion drop that part, as in XLSX.
#include "spreadsheet/xls/print_titles.h"

#include <optional>

#include "spreadsheet/xls/ptg.h"
#include "spreadsheet/xls/workbook_globals.h"

namespace spreadsheet::xls {
namespace {

constexpr std::uint16_t kBuiltIn = 0x0020;
constexpr std::uint8_t kPrintArea = 0x06, kPrintTitles = 0x07;
constexpr std::uint8_t kMemFunc = 0x29, kUnion = 0x10, kParen = 0x15;

bool IsLost(std::uint8_t id) { return ptg::Base(id) == ptg::kAreaErr3d || ptg::Base(id) == ptg::kRefErr3d; }

// The tokens of a union of 3D ranges (optionally inside ptgMemFunc, and optionally in
// parentheses, which only show how the formula is written) without the members that became
// #REF! (those that were #REF! before, in `before`, stay): empty when every member went, nullopt
// when the formula has another shape or loses nothing.
std::optional<Bytes> WithoutLostParts(ByteView rgce, ByteView before) {
  if (before.size() != rgce.size()) return std::nullopt;
  std::size_t pos = 0;
  std::size_t end = rgce.size();  // of the union; parentheses may follow a ptgMemFunc's
  const bool mem_func = !rgce.empty() && ptg::Base(rgce[0]) == ptg::Base(kMemFunc);
  if (mem_func) {
    if (rgce.size() < 3 || U16(rgce, 1) > rgce.size() - 3) return std::nullopt;
    pos = 3;
    end = 3 + U16(rgce, 1);
  }
  std::vector<ByteView> kept;
  std::size_t operands = 0, unions = 0, lost = 0;
  bool inner_parens = false;
  while (pos < end) {
    const std::uint8_t id = rgce[pos];
    if (id == kUnion || id == kParen) {
      if (id == kUnion) ++unions;
      inner_parens = inner_parens || id == kParen;
      ++pos;
      continue;
    }
    const std::uint8_t base = ptg::Base(id);
    std::size_t size = 0;
    if (base == ptg::kArea3d || base == ptg::kAreaErr3d)
      size = 11;
    else if (base == ptg::kRef3d || base == ptg::kRefErr3d)
      size = 7;
    else
      return std::nullopt;
    if (end - pos < size) return std::nullopt;
    ++operands;
    if (IsLost(id) && !IsLost(before[pos]))
      ++lost;
    else
      kept.push_back(rgce.subspan(pos, size));
    pos += size;
  }
  for (std::size_t at = end; at < rgce.size(); ++at)
    if (rgce[at] != kParen) return std::nullopt;
  if (operands == 0 || unions + 1 != operands || lost == 0) return std::nullopt;
  if (kept.empty()) return Bytes{};
  Bytes body;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    body.insert(body.end(), kept[i].begin(), kept[i].end());
    if (i > 0) body.push_back(kUnion);
  }
  const bool several = kept.size() > 1;  // a single range needs no parentheses
  if (inner_parens && several) body.push_back(kParen);
  Bytes out;
  if (mem_func) {
    out.push_back(rgce[0]);
    AppendU16(out, static_cast<std::uint16_t>(body.size()));
  }
  out.insert(out.end(), body.begin(), body.end());
  if (several) out.insert(out.end(), rgce.begin() + static_cast<std::ptrdiff_t>(end), rgce.end());
  return out;
}

}  // namespace

LostPrintParts DropLostPrintParts(Bytes stream, ByteView original, const std::vector<std::size_t>& name_offsets) {
  LostPrintParts result;
  // From the last name back, so that the offsets of those before stay right.
  for (std::size_t number = name_offsets.size(); number-- > 0;) {
    const std::size_t offset = name_offsets[number];
    if (offset + 4 > stream.size()) continue;
    const std::size_t length = U16(stream, offset + 2);
    if (offset + 4 + length > stream.size()) continue;
    const ByteView body = ByteView(stream).subspan(offset + 4, length);
    if (body.size() < 16 || !(U16(body, 0) & kBuiltIn) || U8(body, 3) != 1 || (U8(body, 14) & 1)) continue;
    if (U8(body, 15) != kPrintTitles && U8(body, 15) != kPrintArea) continue;
    const std::size_t cce = U16(body, 4);
    constexpr std::size_t kTokensAt = 16;
    if (body.size() < kTokensAt + cce) continue;
    if (offset + 4 + length > original.size()) continue;
    const auto tokens = WithoutLostParts(body.subspan(kTokensAt, cce), original.subspan(offset + 4 + kTokensAt, cce));
    if (!tokens) continue;
    if (tokens->empty()) {
      result.emptied.push_back(number);
      continue;
    }
    Bytes record(body.begin(), body.begin() + kTokensAt);
    PutU16(record, 4, static_cast<std::uint16_t>(tokens->size()));
    record.insert(record.end(), tokens->begin(), tokens->end());
    record.insert(record.end(), body.begin() + static_cast<std::ptrdiff_t>(kTokensAt + cce), body.end());
    Bytes replacement;
    AppendRecord(replacement, rt::kName, record);
    const std::size_t end = offset + 4 + length;
    const std::int64_t delta = static_cast<std::int64_t>(replacement.size()) - static_cast<std::int64_t>(4 + length);
    stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(offset),
                 stream.begin() + static_cast<std::ptrdiff_t>(end));
    stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(offset), replacement.begin(), replacement.end());
    ShiftStreamPositions(stream, end, delta);
  }
  result.stream = std::move(stream);
  return result;
}

}  // namespace spreadsheet::xls
