// Print titles and print areas that lost a part to the deletion drop that part, as in XLSX.
#include "spreadsheet/xls/print_titles.h"

#include <algorithm>
#include <optional>

#include "spreadsheet/xls/ptg.h"

namespace spreadsheet::xls {
namespace {

constexpr std::uint16_t kBuiltIn = 0x0020;
constexpr std::uint8_t kPrintArea = 0x06, kPrintTitles = 0x07;
constexpr std::uint16_t kExtSst = 0x00FF;
constexpr std::uint8_t kMemFunc = 0x29, kUnion = 0x10;

bool IsLost(std::uint8_t id) { return ptg::Base(id) == ptg::kAreaErr3d || ptg::Base(id) == ptg::kRefErr3d; }

// The tokens of a union of 3D ranges (optionally inside ptgMemFunc) without the members that
// became #REF! (those that were #REF! before, in `before`, stay); nullopt when the formula has
// another shape, loses nothing, or would lose everything.
std::optional<Bytes> WithoutLostParts(ByteView rgce, ByteView before) {
  if (before.size() != rgce.size()) return std::nullopt;
  std::size_t pos = 0;
  const bool mem_func = !rgce.empty() && ptg::Base(rgce[0]) == ptg::Base(kMemFunc);
  if (mem_func) {
    if (rgce.size() < 3 || U16(rgce, 1) != rgce.size() - 3) return std::nullopt;
    pos = 3;
  }
  std::vector<ByteView> kept;
  std::size_t operands = 0, unions = 0, lost = 0;
  while (pos < rgce.size()) {
    const std::uint8_t id = rgce[pos];
    if (id == kUnion) {
      ++unions;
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
    if (rgce.size() - pos < size) return std::nullopt;
    ++operands;
    if (IsLost(id) && !IsLost(before[pos]))
      ++lost;
    else
      kept.push_back(rgce.subspan(pos, size));
    pos += size;
  }
  if (operands == 0 || unions + 1 != operands || lost == 0 || kept.empty()) return std::nullopt;
  Bytes body;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    body.insert(body.end(), kept[i].begin(), kept[i].end());
    if (i > 0) body.push_back(kUnion);
  }
  if (!mem_func) return body;
  Bytes out{rgce[0]};
  AppendU16(out, static_cast<std::uint16_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Moves every stream position that points at or past `from` by `delta`.
void ShiftPositions(MutableBytes stream, std::size_t from, std::int64_t delta) {
  const auto moved = [&](std::uint32_t position) {
    return position >= from ? static_cast<std::uint32_t>(static_cast<std::int64_t>(position) + delta) : position;
  };
  RecordCursor cursor(stream, 0);
  while (!cursor.AtEnd()) {
    const Record record = cursor.Next();
    const MutableBytes body = stream.subspan(record.offset + 4, record.data.size());
    if (record.type == rt::kBoundSheet && body.size() >= 4) {
      PutU32(body, 0, moved(U32(body, 0)));
    } else if (record.type == kExtSst) {
      for (std::size_t at = 2; at + 8 <= body.size(); at += 8) PutU32(body, at, moved(U32(body, at)));
    } else if (record.type == rt::kIndex && body.size() >= 16) {
      // The DEFCOLWIDTH and DBCELL positions; zero means none.
      for (std::size_t at = 12; at + 4 <= body.size(); at += 4)
        if (U32(body, at) != 0) PutU32(body, at, moved(U32(body, at)));
    }
  }
}

}  // namespace

Bytes DropLostPrintParts(Bytes stream, ByteView original, const std::vector<std::size_t>& name_offsets) {
  // From the last name back, so that the offsets of those before stay right.
  std::vector<std::size_t> offsets = name_offsets;
  std::sort(offsets.rbegin(), offsets.rend());
  for (std::size_t offset : offsets) {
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
    ShiftPositions(stream, end, delta);
  }
  return stream;
}

}  // namespace spreadsheet::xls
