// Formula tokens (BIFF8 ptgs): stepping over them and moving their column references.
#include "spreadsheet/xls/ptg.h"

#include "spreadsheet/refs/cell_address.h"

namespace spreadsheet::xls {

namespace {

// Flag bits of a column field. The column itself sits in the low 14 bits (0x3FFF), or in the low
// byte as a signed offset in N forms.
constexpr std::uint16_t kColumnRelative = 0x4000;
constexpr std::uint16_t kRowRelative = 0x8000;
// Last 0-based BIFF column; fields naming columns past it are left alone.
constexpr int kLastColumn = refs::kBiffColumns - 1;

// `size` counts data after the id byte. It fits when the id plus data end within `rgce`, and
// callers then step by 1 + size.
std::optional<std::size_t> Fits(ByteView rgce, std::size_t pos, std::size_t size) {
  if (pos + 1 + size > rgce.size()) return std::nullopt;
  return size;
}

// Which kind of reference a token id holds.
enum class RefKind { kNone, kCell, kArea };
struct RefShape {
  RefKind kind = RefKind::kNone;
  bool three_d = false;
  bool offsets = false;       // column fields of relative references are offsets (N forms)
  std::uint8_t error_id = 0;  // the id the token becomes when its cells are deleted
};

// The error id keeps the token's class bits (0x60): with class 0x20, cls | 0x0A gives 0x2A. A Ref
// and a RefN share one error id.
RefShape ShapeOf(std::uint8_t id) {
  const std::uint8_t cls = id & 0x60;
  switch (ptg::Base(id)) {
    case ptg::kRef: return {RefKind::kCell, false, false, static_cast<std::uint8_t>(cls | 0x0A)};
    case ptg::kRefN: return {RefKind::kCell, false, true, static_cast<std::uint8_t>(cls | 0x0A)};
    case ptg::kArea: return {RefKind::kArea, false, false, static_cast<std::uint8_t>(cls | 0x0B)};
    case ptg::kAreaN: return {RefKind::kArea, false, true, static_cast<std::uint8_t>(cls | 0x0B)};
    case ptg::kRef3d: return {RefKind::kCell, true, false, static_cast<std::uint8_t>(cls | 0x1C)};
    case ptg::kArea3d: return {RefKind::kArea, true, false, static_cast<std::uint8_t>(cls | 0x1D)};
    default: return {};
  }
}

// The column (0-based) a column field reaches, and the field for a new target column.
int Target(std::uint16_t field, bool offsets, int base) {
  // Example: base 5 and field 0x40FE (offset byte 0xFE, which is −2) reach column 3. Base 0 with
  // offset −1 wraps to 255 through & 0xFF.
  if (offsets && (field & kColumnRelative)) return (base + static_cast<std::int8_t>(field & 0xFF)) & 0xFF;
  return field & 0x3FFF;
}
// Both flag bits are kept. For a relative N form, target 3 at base 4 stores (3 − 4) & 0xFF = 0xFF.
std::uint16_t Field(std::uint16_t old_field, int target, bool offsets, int base) {
  const std::uint16_t flags = old_field & (kColumnRelative | kRowRelative);
  if (offsets && (old_field & kColumnRelative)) return flags | static_cast<std::uint16_t>((target - base) & 0xFF);
  return flags | static_cast<std::uint16_t>(target);
}

}  // namespace

// Precondition: pos < rgce.size(). Returns the byte count after the id, or nullopt for an unknown
// id or data running past the end.
std::optional<std::size_t> TokenDataSize(ByteView rgce, std::size_t pos) {
  const std::uint8_t id = rgce[pos];
  if (id < 0x20) {
    switch (id) {
      case ptg::kExp:
      case ptg::kTbl: return Fits(rgce, pos, 4);
      case ptg::kStr: {
        if (pos + 2 >= rgce.size()) return std::nullopt;
        const std::size_t chars = rgce[pos + 1];
        // Byte 1 counts characters and bit 0 of byte 2 makes them two bytes each: 3 such
        // characters give 2 + 6 = 8.
        return Fits(rgce, pos, 2 + chars * ((rgce[pos + 2] & 1) ? 2 : 1));
      }
      case ptg::kAttr: {
        if (pos + 3 >= rgce.size()) return std::nullopt;
        std::size_t size = 3;
        // With flag 0x04 set, a table of count + 1 two-byte entries follows: a count of 2 gives 3
        // + 6 = 9.
        if (rgce[pos + 1] & 0x04) size += 2 * (static_cast<std::size_t>(U16(rgce, pos + 2)) + 1);  // choose
        return Fits(rgce, pos, size);
      }
      case 0x1C:
      case 0x1D: return Fits(rgce, pos, 1);
      case 0x1E: return Fits(rgce, pos, 2);
      case 0x1F: return Fits(rgce, pos, 8);
      default:
        // Other ids from 0x03 to 0x16 carry no data; any other id below 0x20 is unknown.
        if (id >= 0x03 && id <= 0x16) return 0;
        return std::nullopt;
    }
  }
  // From 0x20 up, Base strips the class bits, so every class of a token has one size.
  switch (ptg::Base(id)) {
    case 0x20: return Fits(rgce, pos, 7);
    case 0x21: return Fits(rgce, pos, 2);
    case 0x22: return Fits(rgce, pos, 3);
    case 0x23:
    case 0x24:
    case 0x2A:
    case 0x2C: return Fits(rgce, pos, 4);
    case 0x25:
    case 0x2B:
    case 0x2D: return Fits(rgce, pos, 8);
    case 0x26:
    case 0x27:
    case 0x28: return Fits(rgce, pos, 6);
    case 0x29:
    case 0x2E:
    case 0x2F: return Fits(rgce, pos, 2);
    case 0x39:
    case 0x3A:
    case 0x3C: return Fits(rgce, pos, 6);
    case 0x3B:
    case 0x3D: return Fits(rgce, pos, 10);
    default: return std::nullopt;
  }
}

// The walk stops at the first token it cannot size and sets walked to false. Tokens before that
// point stay edited, and those after it stay as they are. A 3D xti outside the context's table, or
// with no table, counts as another sheet.
AdjustOutcome AdjustTokens(MutableBytes rgce, const RefContext& context) {
  AdjustOutcome outcome;
  std::size_t pos = 0;
  while (pos < rgce.size()) {
    const auto size = TokenDataSize(rgce, pos);
    if (!size) {
      outcome.walked = false;
      break;
    }
    const std::uint8_t id = rgce[pos];
    const RefShape shape = id >= 0x20 ? ShapeOf(id) : RefShape{};
    bool on_edited = false;
    // Cells hold a row field then a column field (column at fields + 2). Areas hold two rows then
    // two columns (columns at fields + 4 and + 6).
    std::size_t fields = pos + 1;  // first row field
    if (shape.kind != RefKind::kNone) {
      if (shape.three_d) {
        const std::uint16_t xti = U16(rgce, pos + 1);
        on_edited = context.xti_on_edited_sheet && xti < context.xti_on_edited_sheet->size() &&
                    (*context.xti_on_edited_sheet)[xti];
        fields += 2;
      } else {
        on_edited = context.plain_refs_on_edited_sheet;
      }
    }
    if (on_edited && shape.kind == RefKind::kCell) {
      const std::uint16_t field = U16(rgce, fields + 2);
      const int target = Target(field, shape.offsets, context.base_column);
      if (target > kLastColumn) {
        pos += 1 + *size;
        continue;
      }
      const auto moved = refs::ZeroBasedColumns{context.deletion}.Shift(target);
      // A deleted column turns the token into its error form; the data bytes are kept.
      if (!moved) {
        rgce[pos] = shape.error_id;
        outcome.changed = outcome.reference_lost = true;
      } else if (*moved != target || (shape.offsets && context.base_column != context.base_column_after)) {
        const std::uint16_t updated = Field(field, *moved, shape.offsets, context.base_column_after);
        // Written only when the bytes differ, so `changed` stays false for a no-op.
        if (updated != field) {
          PutU16(rgce, fields + 2, updated);
          outcome.changed = true;
        }
      }
    } else if (on_edited && shape.kind == RefKind::kArea) {
      const std::uint16_t first_field = U16(rgce, fields + 4);
      const std::uint16_t last_field = U16(rgce, fields + 6);
      const int first = Target(first_field, shape.offsets, context.base_column);
      const int last = Target(last_field, shape.offsets, context.base_column);
      // Whole rows keep spanning every column; a reversed span is not ours to reinterpret.
      if (!(first == 0 && last == kLastColumn) && first <= last && last <= kLastColumn) {
        const auto moved = refs::ZeroBasedColumns{context.deletion}.Span(first, last);
        if (!moved) {
          rgce[pos] = shape.error_id;
          outcome.changed = outcome.reference_lost = true;
        } else {
          const std::uint16_t new_first = Field(first_field, moved->first, shape.offsets, context.base_column_after);
          const std::uint16_t new_last = Field(last_field, moved->second, shape.offsets, context.base_column_after);
          if (new_first != first_field || new_last != last_field) {
            PutU16(rgce, fields + 4, new_first);
            PutU16(rgce, fields + 6, new_last);
            outcome.changed = true;
          }
        }
      }
    }
    pos += 1 + *size;
  }
  return outcome;
}

// Makes a copy in which each RefN and AreaN becomes an absolute Ref or Area of the same class,
// placed at (row, column). It stops silently at a token it cannot size and leaves the rest
// unchanged.
Bytes ExpandSharedTokens(ByteView rgce, int row, int column) {
  Bytes out(rgce.begin(), rgce.end());
  std::size_t pos = 0;
  while (pos < out.size()) {
    const auto size = TokenDataSize(out, pos);
    if (!size) break;
    const std::uint8_t id = out[pos];
    const std::uint8_t base = ptg::Base(id);
    if (id >= 0x20 && (base == ptg::kRefN || base == ptg::kAreaN)) {
      const std::size_t cells = base == ptg::kRefN ? 1 : 2;
      for (std::size_t i = 0; i < cells; ++i) {
        // For a RefN the row is at +1 and the column at +3. For an AreaN the rows are at +1 and +3
        // and the columns at +5 and +7.
        const std::size_t row_at = pos + 1 + 2 * i;
        const std::size_t col_at = pos + 1 + 2 * cells + 2 * i;
        const std::uint16_t field = U16(out, col_at);
        if (field & kRowRelative) {
          // The stored row is a signed offset: row 10 with 0xFFFE (−2) becomes 8, truncated to 16
          // bits.
          PutU16(out, row_at, static_cast<std::uint16_t>(row + static_cast<std::int16_t>(U16(out, row_at))));
        }
        if (field & kColumnRelative) {
          const int target = (column + static_cast<std::int8_t>(field & 0xFF)) & 0xFF;
          // Both flag bits (0xC000) stay; the signed byte offset becomes an absolute column,
          // wrapped mod 256.
          PutU16(out, col_at, static_cast<std::uint16_t>((field & 0xC000) | target));
        }
      }
      out[pos] = static_cast<std::uint8_t>((id & 0x60) | ((base == ptg::kRefN ? ptg::kRef : ptg::kArea) & 0x1F));
    }
    pos += 1 + *size;
  }
  return out;
}

}  // namespace spreadsheet::xls
