// Formula tokens (BIFF8 ptgs): stepping over them, moving their column references, expanding shared formulas.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "spreadsheet/refs/column_shift.h"
#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

// Token ids without their class bits (0x20/0x40/0x60 select reference, value or array class).
namespace ptg {
inline constexpr std::uint8_t kExp = 0x01, kTbl = 0x02, kStr = 0x17, kExtend = 0x18, kAttr = 0x19, kArray = 0x20,
                              kRef = 0x24, kArea = 0x25, kRefErr = 0x2A, kAreaErr = 0x2B, kRefN = 0x2C, kAreaN = 0x2D,
                              kRef3d = 0x3A, kArea3d = 0x3B, kRefErr3d = 0x3C, kAreaErr3d = 0x3D;
// The id of a classed token (>= 0x20) in its reference-class form; other ids unchanged.
inline std::uint8_t Base(std::uint8_t id) { return id >= 0x20 ? static_cast<std::uint8_t>((id & 0x1F) | 0x20) : id; }
}  // namespace ptg

// Bytes of a token's data after its id byte at `pos`; nullopt when the token is unknown or runs
// past the end, so that the rest of the formula cannot be walked safely.
std::optional<std::size_t> TokenDataSize(ByteView rgce, std::size_t pos);

// Where a formula lives, for deciding which of its references point at the edited sheet.
struct RefContext {
  refs::ColumnDeletion deletion;  // 1-based columns
  // Plain references (ptgRef, ptgArea and their offset forms) point at the edited sheet.
  bool plain_refs_on_edited_sheet = false;
  // For each EXTERNSHEET entry, whether a 3D reference through it points at the edited sheet
  // (a single-sheet entry for that sheet of this workbook).
  const std::vector<bool>* xti_on_edited_sheet = nullptr;
  // Offset references (ptgRefN, ptgAreaN) count from this cell's column, 0-based; after the
  // deletion that cell stands in base_column_after.
  int base_column = 0;
  int base_column_after = 0;
};

struct AdjustOutcome {
  bool changed = false;         // some token was rewritten
  bool reference_lost = false;  // some reference now points into deleted cells (#REF!)
  bool walked = true;           // false when an unknown token stopped the walk
};

// Adjusts every reference of a token sequence in place; token sizes never change, so a record
// holding the sequence keeps its length.
AdjustOutcome AdjustTokens(MutableBytes rgce, const RefContext& context);

// A shared formula's tokens as a plain cell formula at (row, column), 0-based: offset references
// become the coordinates they reach from that cell.
Bytes ExpandSharedTokens(ByteView rgce, int row, int column);

}  // namespace spreadsheet::xls
