// Cell records of an edited worksheet: values, FORMULA with its STRING, shared-formula expansion, ARRAY, TABLE, MULRK
// and MULBLANK.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "spreadsheet/xls/sheet_records.h"

namespace spreadsheet::xls {

// A cell's row and column (0-based) packed for lookups.
using CellKey = std::uint32_t;
inline CellKey Key(int row, int column) {
  return (static_cast<CellKey>(row) << 8) | static_cast<CellKey>(column & 0xFF);
}

// The record a ptgExp or ptgTbl points at: SHRFMLA, ARRAY or TABLE, keyed by its master cell.
struct FormulaMaster {
  ByteView record;
  std::uint16_t type;
};
using FormulaMasters = std::map<CellKey, FormulaMaster>;

// A record to write: its type and body.
struct CellRecord {
  std::uint16_t type;
  Bytes body;
};

// Some writers give FORMULA the number it had in earlier BIFF versions, with the BIFF8 body.
bool IsEarlierFormula(std::uint16_t type);

// The record type a cell-bearing record is edited as: an earlier FORMULA number is a FORMULA. A
// cell record of an earlier version, which the editor cannot move, is refused (core::Error):
// leaving it behind would scramble the sheet. Other types come back as they are.
std::uint16_t CellRecordType(std::uint16_t type);

// A value cell (BLANK, NUMBER, LABEL, LABELSST, RSTRING, BOOLERR, RK) moved left; nullopt when
// its column goes.
std::optional<Bytes> EditValueCell(ByteView body, const SheetColumns& columns);

struct FormulaCell {
  std::optional<Bytes> body;  // nullopt when the cell goes
  bool drop_string = false;   // its cached STRING result, the record after it, goes too
};

// A FORMULA record: moved, its references adjusted, a shared formula expanded into the cell's own
// tokens. A formula whose references changed is recalculated on load; one that lost a reference
// shows #REF! at once, and its cached text result goes.
FormulaCell EditFormula(ByteView body, const FormulaMasters& masters, const SheetColumns& columns);

// A FORMULA on another sheet, edited where it stands: its 3D references to the edited sheet move.
void EditOtherSheetFormula(MutableBytes body, const SheetColumns& columns);

// ARRAY (its tokens following) and TABLE: their ranges follow the columns; nullopt when they go.
std::optional<Bytes> EditArray(Bytes body, const SheetColumns& columns);
std::optional<Bytes> EditTable(ByteView body, const SheetColumns& columns);

// MULRK / MULBLANK: the surviving cells stay together, because the deleted columns are one
// block; a single survivor becomes a plain RK or BLANK. nullopt when none survives.
std::optional<CellRecord> EditMultiple(std::uint16_t type, ByteView body, const SheetColumns& columns);

}  // namespace spreadsheet::xls
