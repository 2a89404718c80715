// Drawings and comments of an edited worksheet: NOTE, OBJ, TXO and the OfficeArt drawing with its client anchors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "spreadsheet/xls/anchor_widths.h"
#include "spreadsheet/xls/ptg.h"
#include "spreadsheet/xls/sheet_drawing.h"
#include "spreadsheet/xls/sheet_records.h"
#include "spreadsheet/xls/view_records.h"

namespace spreadsheet::xls {

inline constexpr std::uint16_t kObj = 0x005D, kTxo = 0x01B6;
inline constexpr std::uint16_t kStandardWidth = 0x0099;

// Read in the sheet's first pass, then asked record by record in the second. Shapes that go with
// the deleted columns: the comments of deleted cells, AutoFilter arrows of deleted columns, and
// drawings that move and size with cells and lie wholly inside the deleted columns. Each goes
// whole: its OfficeArt shape, its OBJ (with an embedded chart's substream) and its TXO text.
class SheetObjects {
 public:
  explicit SheetObjects(const SheetColumns& columns) : columns_(columns) {}

  // First pass. A drawing part: an MSODRAWING, or a CONTINUE of drawing data, with the CONTINUE
  // records after it, which the cursor consumes.
  void ReadDrawingPart(RecordCursor& cursor, const Record& record);
  void ReadObject(const Record& record);  // OBJ or TXO
  void ReadNote(const Record& record);
  // COLINFO, DEFCOLWIDTH and STANDARDWIDTH: the widths that place anchors that keep their size or
  // their place on the page.
  void ReadColumnWidths(const Record& record);
  // Decides what goes and moves the anchors of what stays; returns how many shapes went.
  std::size_t Plan(const std::optional<FilterRange>& filter);

  // Second pass.
  bool IsDrawingPart(std::size_t offset) const { return parts_.count(offset) > 0; }
  // What remains of the drawing part read at `offset`; empty when nothing does.
  Bytes DrawingPart(std::size_t offset) const;
  // An OBJ or TXO record of a removed shape.
  bool Dropped(std::size_t offset) const { return dropped_.count(offset) > 0; }

 private:
  // Records that belong to a drawing object: OBJ and TXO, with the drawing bytes before them.
  struct Attached {
    std::size_t offset;
    std::uint16_t type;
    std::uint16_t kind;  // an OBJ's object type
    std::uint16_t id;    // an OBJ's object id
    std::size_t drawing_before;
  };
  void PlanRemovals(const std::optional<FilterRange>& filter);
  void MoveAnchors();
  void MoveAnchor(MutableBytes anchor, bool comment) const;
  // "Don't move or size with cells": both edges keep their place on the page.
  void KeepPosition(MutableBytes anchor) const;
  // "Move but don't size with cells": the left edge moves with its cell (to where the deleted
  // columns began if that cell went) and the width stays.
  void MoveKeepingSize(MutableBytes anchor) const;

  const SheetColumns& columns_;
  Bytes drawing_;
  std::optional<SheetDrawing> art_;
  // MSODRAWING record offset -> its part [first, end) of the drawing, CONTINUE records included
  std::map<std::size_t, std::pair<std::size_t, std::size_t>> parts_;
  std::vector<Attached> attached_;
  std::set<std::uint16_t> deleted_comments_;  // object ids of the comments of deleted cells
  std::set<std::size_t> dropped_;             // OBJ and TXO records of removed shapes
  std::set<std::size_t> comment_shapes_;      // shapes of comments, which go with their cells
  std::size_t removed_shapes_ = 0;
  AnchorWidths widths_;
};

// NOTE: a comment goes with its cell (its shape and text go through SheetObjects).
std::optional<Bytes> EditNote(ByteView data, const SheetColumns& columns);

// Where a formula's tokens lie: in a record's body, or in the stream.
struct TokenRange {
  std::size_t at = 0;
  std::size_t size = 0;
};

// The formulas of an OBJ body: a control's linked cell, a picture's formula, a list box's source
// range, a macro. nullopt when the body cannot be walked: a sub-record or a formula runs past it.
std::optional<std::vector<TokenRange>> ObjectFormulas(ByteView body);

// An OBJ of the edited sheet: its formulas follow the columns as the sheet's cell formulas do.
// One that cannot be walked stays as it is.
Bytes EditObject(ByteView data, const SheetColumns& columns);

// An OBJ elsewhere, edited where it stands: its 3D references to the edited sheet move.
void EditOtherSheetObject(MutableBytes body, const SheetColumns& columns);

}  // namespace spreadsheet::xls
