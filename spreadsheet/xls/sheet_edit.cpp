// Rewriting worksheet substreams for a column deletion.
#include "spreadsheet/xls/sheet_edit.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "core/error.h"
#include "spreadsheet/xls/anchor_widths.h"
#include "spreadsheet/xls/ptg.h"
#include "spreadsheet/xls/sheet_drawing.h"

namespace spreadsheet::xls {

namespace {

constexpr std::size_t kMaxSheetRecords = 40'000'000;
constexpr std::size_t kMaxFormulaMasters = 2'000'000;
constexpr std::size_t kMaxDrawingBytes = std::size_t{256} << 20;
constexpr int kLastColumn = 255;
constexpr std::uint16_t kFormulaAlwaysCalc = 0x0001;
constexpr std::uint16_t kFormulaShared = 0x0008;
constexpr std::uint16_t kFrozenPanes = 0x0008;
constexpr std::uint16_t kClientAnchor = 0xF010;
constexpr std::uint16_t kObj = 0x005D, kTxo = 0x01B6;
constexpr std::uint16_t kObjectHeader = 0x0015;  // the common data every OBJ starts with
constexpr std::uint16_t kCommentObject = 0x0019, kDropDownObject = 0x0014;
constexpr std::uint16_t kMoveAndSize = 0x0003;    // client anchor flags: clear when the shape moves and sizes with cells
constexpr std::uint16_t kKeepsSize = 0x0002;      // ... fSize alone: moves but keeps its size
constexpr std::uint16_t kKeepsPosition = 0x0003;  // ... both: neither moves nor sizes
constexpr std::uint16_t kStandardWidth = 0x0099;
constexpr std::uint16_t kSxView = 0x00B0;  // a PivotTable's place on the sheet
constexpr std::size_t kSharedTokens = 10;  // where a SHRFMLA record's tokens start
constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

using CellKey = std::uint32_t;
CellKey Key(int row, int column) { return (static_cast<CellKey>(row) << 8) | static_cast<CellKey>(column & 0xFF); }

// Column arithmetic on 0-based columns, as BIFF stores them.
struct Columns {
  refs::ColumnDeletion deletion;

  std::optional<int> Shift(int column) const {
    const auto moved = refs::ShiftColumn(column + 1, deletion);
    if (!moved) return std::nullopt;
    return *moved - 1;
  }
  std::optional<std::pair<int, int>> Span(int first, int last) const {
    if (first > last) return std::pair{first, last};
    const auto moved = refs::ShiftSpan(first + 1, last + 1, deletion);
    if (!moved) return std::nullopt;
    return std::pair{moved->first - 1, moved->second - 1};
  }
  // Where a position inside the deleted columns lands: the column that moves into the gap.
  int Landing() const { return std::min(deletion.first - 1, kLastColumn - deletion.count()); }
  bool CutsPartOf(int first, int last) const {
    const int a = deletion.first - 1;
    const int b = deletion.last - 1;
    const bool overlaps = a <= last && b >= first;
    const bool covers = a <= first && b >= last;
    return overlaps && !covers;
  }
  int DeletedBefore(int end) const {  // deleted columns among 0..end-1
    const int a = deletion.first - 1;
    const int b = std::min(deletion.last - 1, end - 1);
    return b >= a ? b - a + 1 : 0;
  }
};

Bytes Copy(ByteView data) { return Bytes(data.begin(), data.end()); }

// The record type a cell-bearing record is edited as. Some writers give FORMULA the number it had
// in earlier BIFF versions, with the BIFF8 body; those are formulas. A cell record of an earlier
// version that the editor cannot move is refused: leaving it behind would scramble the sheet.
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

// Token sequences inside a record: the part of the body they occupy, when it is within bounds.
MutableBytes TokensAt(MutableBytes body, std::size_t cce_at) {
  if (body.size() < cce_at + 2) return {};
  const std::size_t cce = U16(body, cce_at);
  if (body.size() - cce_at - 2 < cce) return {};
  return body.subspan(cce_at + 2, cce);
}

struct Range {
  int row_first, row_last, col_first, col_last;
};

// A Ref8U range list (SqRefU): count then 8-byte ranges.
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

std::vector<Range> ShiftRanges(const std::vector<Range>& ranges, const Columns& columns) {
  std::vector<Range> kept;
  for (const Range& r : ranges) {
    if (const auto span = columns.Span(r.col_first, r.col_last)) {
      kept.push_back({r.row_first, r.row_last, span->first, span->second});
    }
  }
  return kept;
}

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

void PatchThreeDReferences(MutableBytes tokens, const SheetEditContext& context) {
  RefContext refs;
  refs.deletion = context.deletion;
  refs.xti_on_edited_sheet = context.xti_on_edited_sheet;
  AdjustTokens(tokens, refs);
}

// Moves the INDEX record's stream positions by the distance its substream moved.
void ShiftIndexPositions(MutableBytes body, std::int64_t delta) {
  if (body.size() < 16) return;
  const auto moved = [delta](std::uint32_t position) {
    return position == 0 ? 0u : static_cast<std::uint32_t>(static_cast<std::int64_t>(position) + delta);
  };
  PutU32(body, 12, moved(U32(body, 12)));
  for (std::size_t at = 16; at + 4 <= body.size(); at += 4) PutU32(body, at, moved(U32(body, at)));
}

class SheetEditor {
 public:
  SheetEditor(ByteView stream, std::size_t begin, std::size_t end, const SheetEditContext& context, Bytes& out)
      : stream_(stream.first(end)), begin_(begin), context_(context), columns_{context.deletion}, out_(out) {}

  std::size_t Run() {
    Survey();
    Rewrite();
    return removed_shapes_;
  }

 private:
  struct Master {
    ByteView record;  // SHRFMLA, ARRAY or TABLE body
    std::uint16_t type;
  };
  struct BlockRow {
    std::uint16_t row;
    std::size_t first_cell = kNoPosition;
  };

  RefContext PlainContext(int base_column = 0, int base_column_after = 0) const {
    RefContext refs;
    refs.deletion = context_.deletion;
    refs.plain_refs_on_edited_sheet = true;
    refs.xti_on_edited_sheet = context_.xti_on_edited_sheet;
    refs.base_column = base_column;
    refs.base_column_after = base_column_after;
    return refs;
  }

  // First pass: the formula masters every ptgExp points at, refusals, the drawing stream.
  void Survey() {
    RecordCursor cursor(stream_, begin_);
    int depth = 0;
    std::optional<CellKey> last_formula;
    DrawingContinues continues;
    std::size_t count = 0;
    while (!cursor.AtEnd()) {
      if (++count > kMaxSheetRecords) ThrowDamaged("a sheet holds too many records");
      const Record record = cursor.Next();
      if (record.type == rt::kBof) ++depth;
      if (record.type == rt::kEof) --depth;
      if (depth != 1) continue;
      const bool drawing_continues = continues.IsDrawing(record.type, record.data);
      switch (CellRecordType(record.type)) {
        case rt::kFormula: last_formula = Key(U16(record.data, 0), U16(record.data, 2)); break;
        case rt::kShrFmla:
        case rt::kArray:
        case rt::kTable:
          if (!last_formula) break;
          if (masters_.size() >= kMaxFormulaMasters) ThrowDamaged("a sheet holds too many shared formulas");
          masters_.emplace(*last_formula, Master{record.data, record.type});
          if (record.type != rt::kShrFmla && columns_.CutsPartOf(U8(record.data, 4), U8(record.data, 5))) {
            throw core::Error(record.type == rt::kArray ? "You can't change part of an array."
                                                        : "You can't change part of a data table.");
          }
          break;
        case rt::kDbCell: ++dbcells_; break;
        case kSxView: RefuseCutThroughPivot(record.data); break;
        case rt::kColInfo: widths_.Columns(record.data); break;
        case rt::kDefColWidth: widths_.DefaultCharacters(U16(record.data, 0)); break;
        case kStandardWidth: widths_.StandardWidth(U16(record.data, 0)); break;
        case rt::kContinue:
          if (!drawing_continues) break;
          [[fallthrough]];
        case rt::kMsoDrawing: {
          const std::size_t first = drawing_.size();
          drawing_.insert(drawing_.end(), record.data.begin(), record.data.end());
          while (cursor.PeekType() == rt::kContinue) {
            const Record more = cursor.Next();
            drawing_.insert(drawing_.end(), more.data.begin(), more.data.end());
          }
          if (drawing_.size() > kMaxDrawingBytes) ThrowDamaged("a sheet's drawing is too large");
          drawing_parts_.emplace(record.offset, std::pair{first, drawing_.size()});
          break;
        }
        case kObj:
        case kTxo: {
          const bool common = record.data.size() >= 8 && U16(record.data, 0) == kObjectHeader;
          attached_.push_back({record.offset, record.type, common ? U16(record.data, 4) : std::uint16_t{0},
                               common ? U16(record.data, 6) : std::uint16_t{0}, drawing_.size()});
          break;
        }
        case rt::kNote:
          if (record.data.size() >= 8 && !columns_.Shift(U16(record.data, 2))) deleted_comments_.insert(U16(record.data, 6));
          break;
        default: break;
      }
      if (depth <= 0) break;
    }
    art_.emplace(std::move(drawing_));
    PlanRemovals();
    MoveDrawingAnchors();
  }

  // A spreadsheet application does not delete columns that hold part of a PivotTable.
  void RefuseCutThroughPivot(ByteView view) const {
    if (view.size() < 8) return;
    const int first = U16(view, 4), last = U16(view, 6);
    if (first <= context_.deletion.last - 1 && last >= context_.deletion.first - 1)
      throw core::Error("Cannot change part of a PivotTable report: the columns to delete run through it.");
  }

  // A PivotTable right of the deleted columns moves left with its cells.
  void EditPivotView(const Record& record) {
    Bytes body = Copy(record.data);
    if (body.size() >= 14) {
      for (std::size_t at : {std::size_t{4}, std::size_t{6}, std::size_t{12}})
        if (const auto moved = columns_.Shift(U16(body, at))) PutU16(body, at, static_cast<std::uint16_t>(*moved));
    }
    Emit(kSxView, body);
  }

  // Shapes that go with the deleted columns: the comments of deleted cells, and drawings that
  // move and size with cells and lie wholly inside the deleted columns. Each goes whole: its
  // OfficeArt shape, its OBJ (with an embedded chart's substream) and its TXO text.
  void PlanRemovals() {
    std::vector<std::size_t> doomed;
    const auto owner = [this](const Attached& record) -> std::optional<std::size_t> {
      // An object's record follows the drawing part that ends inside its shape.
      if (record.drawing_before == 0) return std::nullopt;
      return art_->ShapeAt(record.drawing_before - 1);
    };
    for (const Attached& record : attached_) {
      if (record.type != kObj) continue;
      const auto shape = owner(record);
      if (!shape || art_->shapes()[*shape].patriarch) continue;
      const DrawingShape& s = art_->shapes()[*shape];
      const bool comment = record.kind == kCommentObject;
      if (comment) comment_shapes_.insert(*shape);
      const bool deleted_comment = comment && deleted_comments_.count(record.id) > 0;
      // An AutoFilter's drop-down arrow sits on its column's header cell, reaching into the next.
      const auto& filter = context_.filter;
      const bool deleted_arrow = record.kind == kDropDownObject && filter && s.anchor_flags && s.top_row == filter->row &&
                                 s.left_column >= filter->first_column && s.left_column <= filter->last_column &&
                                 !columns_.Shift(s.left_column);
      const bool inside = !comment && !s.group && s.anchor_flags && (*s.anchor_flags & kMoveAndSize) == 0 &&
                          s.left_column <= s.right_column && s.right_column <= kLastColumn &&
                          !columns_.Span(s.left_column, s.right_column);
      if (deleted_comment || deleted_arrow || inside) doomed.push_back(*shape);
    }
    removed_shapes_ = art_->Remove(doomed);
    if (removed_shapes_ == 0) return;
    for (const Attached& record : attached_) {
      const auto shape = owner(record);
      if (shape && std::find(doomed.begin(), doomed.end(), *shape) != doomed.end()) dropped_.insert(record.offset);
    }
  }

  // OfficeArt records: containers are entered, atoms skipped; client anchors hold cell columns.
  void MoveDrawingAnchors() {
    const MutableBytes drawing = art_->bytes();
    std::size_t pos = 0;
    while (pos + 8 <= drawing.size()) {
      const std::uint16_t version = U16(drawing, pos) & 0x0F;
      const std::uint16_t type = U16(drawing, pos + 2);
      const std::size_t length = U32(drawing, pos + 4);
      if (version == 0x0F) {
        pos += 8;
        continue;
      }
      if (length > drawing.size() - pos - 8) break;
      if (type == kClientAnchor && length >= 18) {
        // A comment's box goes with its cell, whatever its anchor says.
        const auto shape = art_->ShapeAt(pos);
        MoveAnchor(drawing.subspan(pos + 8, 18), shape && comment_shapes_.count(*shape) > 0);
      }
      pos += 8 + length;
    }
  }

  void MoveAnchor(MutableBytes anchor, bool comment) {
    const int left = U16(anchor, 2);
    const int right = U16(anchor, 10);
    if (left > right || right > kLastColumn) return;
    const std::uint16_t flags = comment ? 0 : U16(anchor, 0) & kMoveAndSize;
    if (flags == kKeepsPosition) return KeepPosition(anchor);
    if (flags == kKeepsSize) return MoveKeepingSize(anchor);
    if (const auto span = columns_.Span(left, right)) {
      if (!columns_.Shift(left)) PutU16(anchor, 4, 0);
      if (!columns_.Shift(right)) PutU16(anchor, 12, 1023);
      PutU16(anchor, 2, static_cast<std::uint16_t>(span->first));
      PutU16(anchor, 10, static_cast<std::uint16_t>(span->second));
    } else {
      // Wholly inside the deleted columns, and not removed (it keeps its size or position, or it
      // is the comment of a cell that stays): the shape keeps its rows and shrinks to a sliver.
      const int at = columns_.Landing();
      PutU16(anchor, 2, static_cast<std::uint16_t>(at));
      PutU16(anchor, 10, static_cast<std::uint16_t>(at));
      PutU16(anchor, 4, 0);
      PutU16(anchor, 12, 0);
    }
  }

  // "Don't move or size with cells": both edges keep their place on the page.
  void KeepPosition(MutableBytes anchor) {
    const AnchorEdge left = widths_.EdgeAfter(widths_.PositionBefore({U16(anchor, 2), U16(anchor, 4)}), context_.deletion);
    const AnchorEdge right = widths_.EdgeAfter(widths_.PositionBefore({U16(anchor, 10), U16(anchor, 12)}), context_.deletion);
    PutEdges(anchor, left, right);
  }

  // "Move but don't size with cells": the left edge moves with its cell (to where the deleted
  // columns began if that cell went) and the width stays.
  void MoveKeepingSize(MutableBytes anchor) {
    const AnchorEdge old_left{U16(anchor, 2), U16(anchor, 4)};
    const long long width = widths_.PositionBefore({U16(anchor, 10), U16(anchor, 12)}) - widths_.PositionBefore(old_left);
    const auto moved = columns_.Shift(old_left.column);
    const AnchorEdge left = moved ? AnchorEdge{*moved, old_left.offset} : AnchorEdge{columns_.Landing(), 0};
    const AnchorEdge right = widths_.EdgeAfter(widths_.PositionAfter(left, context_.deletion) + std::max(width, 0LL), context_.deletion);
    PutEdges(anchor, left, right);
  }

  static void PutEdges(MutableBytes anchor, const AnchorEdge& left, const AnchorEdge& right) {
    PutU16(anchor, 2, static_cast<std::uint16_t>(left.column));
    PutU16(anchor, 4, static_cast<std::uint16_t>(left.offset));
    PutU16(anchor, 10, static_cast<std::uint16_t>(right.column));
    PutU16(anchor, 12, static_cast<std::uint16_t>(right.offset));
  }

  void Rewrite() {
    RecordCursor cursor(stream_, begin_);
    int depth = 0;
    while (!cursor.AtEnd()) {
      const Record record = cursor.Next();
      if (record.type == rt::kBof) ++depth;
      if (depth > 1 || (depth == 1 && record.type == rt::kBof && record.offset != begin_)) {
        if (!skip_nested_) CopyNested(record);
      } else {
        Handle(cursor, record);
      }
      if (record.type == rt::kEof) --depth;
      if (depth <= 0) break;
    }
    FinishIndex();
  }

  void Emit(std::uint16_t type, ByteView body) { AppendRecord(out_, type, body); }
  void EmitRaw(const Record& record) {
    out_.insert(out_.end(), stream_.begin() + static_cast<std::ptrdiff_t>(record.offset),
                stream_.begin() + static_cast<std::ptrdiff_t>(record.end()));
  }

  void CopyNested(const Record& record) {
    const std::size_t at = out_.size();
    EmitRaw(record);
    if (record.type == rt::kBrai) {
      PatchThreeDReferences(TokensAt(MutableBytes(out_).subspan(at + 4, record.data.size()), 6), context_);
    }
  }

  void EmitCell(std::uint16_t type, ByteView body) {
    if (dbcells_ == 0) return Emit(type, body);  // no row blocks to index
    // Cells come in row order, so the row is at the cursor or after it; anything else is not indexed.
    const std::uint16_t row = U16(body, 0);
    for (std::size_t i = row_cursor_; i < block_rows_.size(); ++i) {
      if (block_rows_[i].row == row) {
        if (block_rows_[i].first_cell == kNoPosition) block_rows_[i].first_cell = out_.size();
        row_cursor_ = i;
        break;
      }
    }
    Emit(type, body);
  }

  void Handle(RecordCursor& cursor, const Record& record) {
    if (record.type != rt::kString) drop_string_ = false;
    if (record.type != rt::kContinue) drop_continues_ = false;
    skip_nested_ = false;
    switch (CellRecordType(record.type)) {
      case rt::kIndex: return EmitIndexPlaceholder(record);
      case rt::kDefColWidth:
        default_width_at_ = out_.size();
        return EmitRaw(record);
      case rt::kDimensions: return EditDimensions(record);
      case rt::kRow: return EditRow(record);
      case rt::kBlank:
      case rt::kNumber:
      case rt::kLabel:
      case rt::kBoolErr:
      case rt::kRk:
      case rt::kLabelSst:
      case rt::kRString: return EditCell(record);
      case rt::kFormula: return EditFormula(record);
      case rt::kString:
        if (drop_string_) {
          drop_string_ = false;
          return;
        }
        return EmitRaw(record);
      case rt::kShrFmla: return;  // every cell of a shared formula receives its own tokens
      case rt::kArray: return EditArray(WithContinues(cursor, record));
      case rt::kTable: return EditTable(record);
      case rt::kMulRk: return EditMulti(record, rt::kRk, 6);
      case rt::kMulBlank: return EditMulti(record, rt::kBlank, 2);
      case rt::kDbCell: return EmitDbCell();
      case rt::kColInfo: return EditColInfo(record);
      case kSxView: return EditPivotView(record);
      case rt::kMergedCells: return EditMerges(WithContinues(cursor, record));
      case rt::kHLink: return EditLink(record, 0, cursor);
      case rt::kHLinkTooltip: return EditLink(record, 2, cursor);
      case rt::kCondFmt: return EditCondFmt(WithContinues(cursor, record), rt::kCondFmt, 0);
      case rt::kCondFmt12: return EditCondFmt(WithContinues(cursor, record), rt::kCondFmt12, 12);
      case rt::kCf: return EditCf(WithContinues(cursor, record));
      case rt::kCf12: return EditCf12(WithContinues(cursor, record));
      case rt::kCfEx: return EditCfEx(record);
      case rt::kDVal:
        dval_at_ = out_.size();
        return EmitRaw(record);
      case rt::kDv: return EditDv(WithContinues(cursor, record));
      case rt::kWindow2:
        frozen_ = record.data.size() >= 2 && (U16(record.data, 0) & kFrozenPanes);
        return EmitRaw(record);
      case rt::kSelection: return EditSelection(record);
      case rt::kPane: return EditPane(record);
      case rt::kNote: return EditNote(record);
      case rt::kAutoFilterInfo: return EditFilterInfo(record);
      case rt::kAutoFilter: return EditFilter(WithContinues(cursor, record));
      case kObj:
      case kTxo:
        if (!dropped_.count(record.offset)) return EmitRaw(record);
        drop_continues_ = true;
        skip_nested_ = record.type == kObj;  // an embedded chart's substream follows its OBJ
        return;
      case rt::kVerticalPageBreaks: return EditPageBreaks(record);
      case rt::kMsoDrawing: return EmitDrawing(cursor, record);
      case rt::kContinue:
        if (drawing_parts_.count(record.offset)) return EmitDrawing(cursor, record);
        if (drop_continues_) return;
        return EmitRaw(record);
      case rt::kEof:
        FinishDVal();
        return EmitRaw(record);
      default: return EmitRaw(record);
    }
  }

  void EmitIndexPlaceholder(const Record& record) {
    Bytes body;
    AppendU32(body, 0);
    AppendU32(body, record.data.size() >= 8 ? U32(record.data, 4) : 0);
    AppendU32(body, record.data.size() >= 12 ? U32(record.data, 8) : 0);
    AppendU32(body, 0);
    for (std::size_t i = 0; i < dbcells_; ++i) AppendU32(body, 0);
    index_at_ = out_.size();
    Emit(rt::kIndex, body);
  }

  void FinishIndex() {
    if (index_at_ == kNoPosition) return;
    // An INDEX longer than one record would need CONTINUE handling of positions; rows of a
    // BIFF8 sheet (65536 / 32 blocks) keep it well below that.
    const std::size_t length = U16(out_, index_at_ + 2);
    MutableBytes body = MutableBytes(out_).subspan(index_at_ + 4, length);
    if (default_width_at_ != kNoPosition) PutU32(body, 12, static_cast<std::uint32_t>(default_width_at_));
    for (std::size_t i = 0; i < dbcell_positions_.size() && 16 + 4 * i + 4 <= body.size(); ++i) {
      PutU32(body, 16 + 4 * i, static_cast<std::uint32_t>(dbcell_positions_[i]));
    }
  }

  void EditDimensions(const Record& record) {
    Bytes body = Copy(record.data);
    const int first = U16(body, 8);
    const int past_last = U16(body, 10);
    if (past_last > first) {
      if (const auto span = columns_.Span(first, past_last - 1)) {
        PutU16(body, 8, static_cast<std::uint16_t>(span->first));
        PutU16(body, 10, static_cast<std::uint16_t>(span->second + 1));
      } else {
        std::fill(body.begin(), body.begin() + 12, 0);
      }
    }
    Emit(rt::kDimensions, body);
  }

  void EditRow(const Record& record) {
    Bytes body = Copy(record.data);
    const int first = U16(body, 2);
    const int past_last = U16(body, 4);
    if (past_last > first) {
      const auto span = columns_.Span(first, past_last - 1);
      PutU16(body, 2, span ? static_cast<std::uint16_t>(span->first) : 0);
      PutU16(body, 4, span ? static_cast<std::uint16_t>(span->second + 1) : 0);
    }
    if (dbcells_ > 0) {
      if (block_rows_.empty()) block_start_ = out_.size();
      block_rows_.push_back({U16(body, 0), kNoPosition});
    }
    Emit(rt::kRow, body);
  }

  void EditCell(const Record& record) {
    const auto column = columns_.Shift(U16(record.data, 2));
    if (!column) return;
    Bytes body = Copy(record.data);
    PutU16(body, 2, static_cast<std::uint16_t>(*column));
    EmitCell(record.type, body);
  }

  void EditFormula(const Record& record) {
    const int row = U16(record.data, 0);
    const int old_column = U16(record.data, 2);
    const auto column = columns_.Shift(old_column);
    if (!column) {
      drop_string_ = true;
      return;
    }
    Bytes body = Copy(record.data);
    PutU16(body, 2, static_cast<std::uint16_t>(*column));
    const MutableBytes tokens = TokensAt(body, 20);
    if (tokens.size() == 5 && (tokens[0] == ptg::kExp || tokens[0] == ptg::kTbl)) {
      const int master_row = U16(tokens, 1);
      const int master_column = U16(tokens, 3);
      const auto master = masters_.find(Key(master_row, master_column));
      if (master != masters_.end() && master->second.type == rt::kShrFmla && tokens[0] == ptg::kExp) {
        body = ExpandShared(body, master->second.record, row, old_column);
      } else if (const auto moved = columns_.Shift(master_column)) {
        PutU16(tokens, 3, static_cast<std::uint16_t>(*moved));
      }
    } else if (!tokens.empty()) {
      const AdjustOutcome outcome = AdjustTokens(tokens, PlainContext());
      if (outcome.changed) MarkRecalculated(body, outcome.reference_lost);
    }
    EmitCell(rt::kFormula, body);
  }

  // The cell's own formula: the shared tokens as seen from the cell, then adjusted.
  Bytes ExpandShared(const Bytes& cell, ByteView shared, int row, int old_column) {
    if (shared.size() < kSharedTokens) return cell;
    const std::size_t cce = U16(shared, 8);
    if (shared.size() - kSharedTokens < cce) return cell;
    Bytes tokens = ExpandSharedTokens(shared.subspan(kSharedTokens, cce), row, old_column);
    const AdjustOutcome outcome = AdjustTokens(tokens, PlainContext());
    Bytes body(cell.begin(), cell.begin() + 20);
    PutU16(body, 14, static_cast<std::uint16_t>(U16(body, 14) & ~kFormulaShared));
    AppendU16(body, static_cast<std::uint16_t>(tokens.size()));
    body.insert(body.end(), tokens.begin(), tokens.end());
    const ByteView extra = shared.subspan(kSharedTokens + cce);
    body.insert(body.end(), extra.begin(), extra.end());
    if (outcome.changed) MarkRecalculated(body, outcome.reference_lost);
    return body;
  }

  // A formula whose references changed is recalculated on load; one that lost a reference
  // already shows #REF! so that no stale value is believed before then.
  void MarkRecalculated(Bytes& body, bool reference_lost) {
    PutU16(body, 14, static_cast<std::uint16_t>(U16(body, 14) | kFormulaAlwaysCalc));
    if (!reference_lost) return;
    const bool had_string = body[6] == 0x00 && body[12] == 0xFF && body[13] == 0xFF;
    const std::uint8_t error_value[8] = {0x02, 0x00, 0x17, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    std::copy(std::begin(error_value), std::end(error_value), body.begin() + 6);
    if (had_string) drop_string_ = true;
  }

  void EditArray(Bytes body) {
    const int first = U8(body, 4);
    const int last = U8(body, 5);
    const auto span = columns_.Span(first, last);
    if (!span) return;
    body[4] = static_cast<std::uint8_t>(span->first);
    body[5] = static_cast<std::uint8_t>(span->second);
    const MutableBytes tokens = TokensAt(body, 12);
    if (!tokens.empty()) AdjustTokens(tokens, PlainContext());
    Emit(rt::kArray, body);
  }

  void EditTable(const Record& record) {
    Bytes body = Copy(record.data);
    const auto span = columns_.Span(U8(body, 4), U8(body, 5));
    if (!span) return;
    body[4] = static_cast<std::uint8_t>(span->first);
    body[5] = static_cast<std::uint8_t>(span->second);
    for (std::size_t at : {std::size_t{10}, std::size_t{14}}) {
      if (body.size() < at + 2) continue;
      if (const auto moved = columns_.Shift(U16(body, at) & 0xFF)) PutU16(body, at, static_cast<std::uint16_t>(*moved));
    }
    Emit(rt::kTable, body);
  }

  // MULRK / MULBLANK: the surviving cells stay together, because the deleted columns are one
  // block; a single survivor becomes a plain RK or BLANK.
  void EditMulti(const Record& record, std::uint16_t single_type, std::size_t cell_size) {
    const ByteView data = record.data;
    if (data.size() < 6 + cell_size) ThrowDamaged("a multiple-cell record is cut short");
    const std::size_t count = (data.size() - 6) / cell_size;
    const int first = U16(data, 2);
    std::vector<std::size_t> kept;
    int new_first = -1;
    for (std::size_t i = 0; i < count; ++i) {
      const auto column = columns_.Shift(first + static_cast<int>(i));
      if (!column) continue;
      if (new_first < 0) new_first = *column;
      kept.push_back(i);
    }
    if (kept.empty()) return;
    Bytes body;
    AppendU16(body, U16(data, 0));
    AppendU16(body, static_cast<std::uint16_t>(new_first));
    for (std::size_t i : kept) {
      const auto cell = data.subspan(4 + i * cell_size, cell_size);
      body.insert(body.end(), cell.begin(), cell.end());
    }
    if (kept.size() == 1) return EmitCell(single_type, body);
    AppendU16(body, static_cast<std::uint16_t>(new_first + kept.size() - 1));
    EmitCell(record.type, body);
  }

  // DBCELL: back to the block's first ROW, then each row's first cell, the first counted from
  // the end of the first ROW record and each other from the previous row's first cell. A row
  // without cells points where its cells would be: the next row's first cell, or this DBCELL.
  void EmitDbCell() {
    const std::size_t here = out_.size();
    Bytes body;
    if (block_rows_.empty()) {
      AppendU32(body, 0);
    } else {
      AppendU32(body, static_cast<std::uint32_t>(here - block_start_));
      std::vector<std::size_t> firsts(block_rows_.size());
      std::size_t next = here;
      for (std::size_t i = block_rows_.size(); i-- > 0;) {
        if (block_rows_[i].first_cell != kNoPosition) next = block_rows_[i].first_cell;
        firsts[i] = next;
      }
      std::size_t previous = block_start_ + 4 + 16;
      for (std::size_t cell : firsts) {
        AppendU16(body, static_cast<std::uint16_t>(std::min<std::size_t>(cell - std::min(cell, previous), 0xFFFF)));
        previous = std::max(previous, cell);
      }
    }
    block_rows_.clear();
    row_cursor_ = 0;
    dbcell_positions_.push_back(here);
    Emit(rt::kDbCell, body);
  }

  void EditColInfo(const Record& record) {
    Bytes body = Copy(record.data);
    const auto span = columns_.Span(U16(body, 0), U16(body, 2));
    if (!span) return;
    PutU16(body, 0, static_cast<std::uint16_t>(span->first));
    PutU16(body, 2, static_cast<std::uint16_t>(span->second));
    Emit(rt::kColInfo, body);
  }

  void EditMerges(const Bytes& data) {
    std::size_t end = 0;
    std::vector<Range> kept;
    for (const Range& r : ShiftRanges(ReadRanges(data, 0, &end), columns_)) {
      // A merge shrunk to one cell merges nothing.
      if (r.row_first != r.row_last || r.col_first != r.col_last) kept.push_back(r);
    }
    if (kept.empty()) return;
    Bytes body;
    AppendRanges(body, kept);
    Emit(rt::kMergedCells, body);
  }

  void EditLink(const Record& record, std::size_t at, RecordCursor& cursor) {
    Bytes body = WithContinues(cursor, record);
    const auto span = columns_.Span(U16(body, at + 4), U16(body, at + 6));
    if (!span) return;
    PutU16(body, at + 4, static_cast<std::uint16_t>(span->first));
    PutU16(body, at + 6, static_cast<std::uint16_t>(span->second));
    Emit(record.type, body);
  }

  // CONDFMT (and CONDFMT12 after its 12-byte header): rule count, id, bounding range, ranges.
  void EditCondFmt(const Bytes& data, std::uint16_t type, std::size_t header) {
    const std::size_t rules = U16(data, header);
    const std::uint16_t id = U16(data, header + 2) >> 1;
    std::size_t end = 0;
    const std::vector<Range> ranges = ReadRanges(data, header + 12, &end);
    const std::vector<Range> kept = ShiftRanges(ranges, columns_);
    if (kept.empty()) {
      drop_rules_ = rules;
      if (type == rt::kCondFmt) dropped_ids_.insert(id);
      return;
    }
    drop_rules_ = 0;
    const Range old_bound = Range{U16(data, header + 4), U16(data, header + 6), U16(data, header + 8), U16(data, header + 10)};
    const Range bound = Bounds(kept);
    rule_base_ = old_bound.col_first;
    rule_base_after_ = bound.col_first;
    if (type == rt::kCondFmt) kept_bounds_[id] = bound;
    Bytes body(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(header + 4));
    if (header >= 12) {  // the future-record header repeats the bounding range
      PutU16(body, 8, static_cast<std::uint16_t>(bound.col_first));
      PutU16(body, 10, static_cast<std::uint16_t>(bound.col_last));
    }
    AppendU16(body, static_cast<std::uint16_t>(bound.row_first));
    AppendU16(body, static_cast<std::uint16_t>(bound.row_last));
    AppendU16(body, static_cast<std::uint16_t>(bound.col_first));
    AppendU16(body, static_cast<std::uint16_t>(bound.col_last));
    AppendRanges(body, kept);
    body.insert(body.end(), data.begin() + static_cast<std::ptrdiff_t>(end), data.end());
    Emit(type, body);
  }

  void EditCf(Bytes body) {
    if (drop_rules_ > 0) {
      --drop_rules_;
      return;
    }
    const std::size_t first_length = U16(body, 2);
    const std::size_t second_length = U16(body, 4);
    if (first_length + second_length + 6 <= body.size()) {
      const std::size_t at = body.size() - first_length - second_length;
      const RefContext refs = PlainContext(rule_base_, rule_base_after_);
      AdjustTokens(MutableBytes(body).subspan(at, first_length), refs);
      AdjustTokens(MutableBytes(body).subspan(at + first_length, second_length), refs);
    }
    Emit(rt::kCf, body);
  }

  // CF12: a newer rule. Its formulas (two for the comparison, one for when it applies) follow a
  // formatting block whose length it states.
  void EditCf12(Bytes body) {
    if (drop_rules_ > 0 || drop_next_cf12_) {
      drop_next_cf12_ = false;
      if (drop_rules_ > 0) --drop_rules_;
      return;
    }
    if (body.size() >= 22) {
      const std::size_t first_length = U16(body, 14);
      const std::size_t second_length = U16(body, 16);
      const std::size_t format_length = U32(body, 18);
      const std::size_t at = 22 + (format_length == 0 ? 2 : format_length);
      const RefContext refs = PlainContext(rule_base_, rule_base_after_);
      if (format_length < body.size() && at + first_length + second_length + 2 <= body.size()) {
        AdjustTokens(MutableBytes(body).subspan(at, first_length), refs);
        AdjustTokens(MutableBytes(body).subspan(at + first_length, second_length), refs);
        const MutableBytes active = TokensAt(body, at + first_length + second_length);
        if (!active.empty()) AdjustTokens(active, refs);
      }
    }
    Emit(rt::kCf12, body);
  }

  // CFEX extends the rules of a CONDFMT, repeating its bounding range; when it extends a CF12,
  // that rule follows it and goes with it.
  void EditCfEx(const Record& record) {
    if (record.data.size() < 18) return EmitRaw(record);
    const std::uint16_t id = U16(record.data, 16);
    if (dropped_ids_.count(id)) {
      drop_next_cf12_ = U32(record.data, 12) != 0;
      return;
    }
    Bytes body = Copy(record.data);
    if (const auto bound = kept_bounds_.find(id); bound != kept_bounds_.end()) {
      PutU16(body, 4, static_cast<std::uint16_t>(bound->second.row_first));
      PutU16(body, 6, static_cast<std::uint16_t>(bound->second.row_last));
      PutU16(body, 8, static_cast<std::uint16_t>(bound->second.col_first));
      PutU16(body, 10, static_cast<std::uint16_t>(bound->second.col_last));
    }
    Emit(rt::kCfEx, body);
  }

  // DV: flags, four strings, two formulas, then the ranges it covers.
  void EditDv(Bytes data) {
    std::size_t at = 4;
    for (int i = 0; i < 4; ++i) {
      const std::size_t chars = U16(data, at);
      const bool high = U8(data, at + 2) & 1;
      at += 3 + chars * (high ? 2 : 1);
    }
    std::vector<std::pair<std::size_t, std::size_t>> formulas;
    for (int i = 0; i < 2; ++i) {
      const std::size_t cce = U16(data, at);
      if (data.size() < at + 4 + cce) ThrowDamaged("a validation formula is cut short");
      formulas.emplace_back(at + 4, cce);
      at += 4 + cce;
    }
    std::size_t end = 0;
    const std::vector<Range> ranges = ReadRanges(data, at, &end);
    const std::vector<Range> kept = ShiftRanges(ranges, columns_);
    if (kept.empty()) return;
    const RefContext refs = PlainContext(ranges.front().col_first, kept.front().col_first);
    for (const auto& [offset, length] : formulas) AdjustTokens(MutableBytes(data).subspan(offset, length), refs);
    Bytes body(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(at));
    AppendRanges(body, kept);
    body.insert(body.end(), data.begin() + static_cast<std::ptrdiff_t>(end), data.end());
    ++validations_kept_;
    Emit(rt::kDv, body);
  }

  void FinishDVal() {
    if (dval_at_ == kNoPosition) return;
    const std::size_t length = U16(out_, dval_at_ + 2);
    if (length >= 18) PutU32(MutableBytes(out_).subspan(dval_at_ + 4, length), 14, static_cast<std::uint32_t>(validations_kept_));
  }

  void EditSelection(const Record& record) {
    const ByteView data = record.data;
    const int row = U16(data, 1);
    const int column = columns_.Shift(U16(data, 3)).value_or(columns_.Landing());
    const std::size_t active = U16(data, 5);
    const std::size_t count = U16(data, 7);
    Bytes body;
    body.push_back(U8(data, 0));
    AppendU16(body, static_cast<std::uint16_t>(row));
    AppendU16(body, static_cast<std::uint16_t>(column));
    std::vector<std::array<int, 4>> kept;
    std::size_t new_active = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t p = 9 + 6 * i;
      const auto span = columns_.Span(U8(data, p + 4), U8(data, p + 5));
      if (!span) continue;
      if (i == active) new_active = kept.size();
      kept.push_back({U16(data, p), U16(data, p + 2), span->first, span->second});
    }
    if (kept.empty()) kept.push_back({row, row, column, column});
    AppendU16(body, static_cast<std::uint16_t>(new_active));
    AppendU16(body, static_cast<std::uint16_t>(kept.size()));
    for (const auto& r : kept) {
      AppendU16(body, static_cast<std::uint16_t>(r[0]));
      AppendU16(body, static_cast<std::uint16_t>(r[1]));
      body.push_back(static_cast<std::uint8_t>(r[2]));
      body.push_back(static_cast<std::uint8_t>(r[3]));
    }
    Emit(rt::kSelection, body);
  }

  void EditPane(const Record& record) {
    Bytes body = Copy(record.data);
    if (frozen_) {
      const int frozen_columns = U16(body, 0);
      PutU16(body, 0, static_cast<std::uint16_t>(frozen_columns - columns_.DeletedBefore(frozen_columns)));
    }
    PutU16(body, 6, static_cast<std::uint16_t>(columns_.Shift(U16(body, 6)).value_or(columns_.Landing())));
    Emit(rt::kPane, body);
  }

  // A comment goes with its cell; its shape and text went in PlanRemovals.
  void EditNote(const Record& record) {
    const auto column = columns_.Shift(U16(record.data, 2));
    if (!column) return;
    Bytes body = Copy(record.data);
    PutU16(body, 2, static_cast<std::uint16_t>(*column));
    Emit(rt::kNote, body);
  }

  // The AutoFilter's columns, where the filter range (known from its name) lost some.
  std::optional<std::pair<int, int>> FilterColumns() const {
    if (!context_.filter) return std::nullopt;
    return columns_.Span(context_.filter->first_column, context_.filter->last_column);
  }

  // AUTOFILTERINFO counts the filter's columns; without any left, the filter goes.
  void EditFilterInfo(const Record& record) {
    if (!context_.filter) return EmitRaw(record);
    const auto kept = FilterColumns();
    if (!kept) return;
    Bytes body = Copy(record.data);
    PutU16(body, 0, static_cast<std::uint16_t>(kept->second - kept->first + 1));
    Emit(rt::kAutoFilterInfo, body);
  }

  // AUTOFILTER: one column's criteria, by its place within the filter range.
  void EditFilter(Bytes body) {
    if (!context_.filter) return Emit(rt::kAutoFilter, body);
    const auto kept = FilterColumns();
    const auto column = columns_.Shift(context_.filter->first_column + U16(body, 0));
    if (!kept || !column) return;
    PutU16(body, 0, static_cast<std::uint16_t>(*column - kept->first));
    Emit(rt::kAutoFilter, body);
  }

  void EditPageBreaks(const Record& record) {
    const std::size_t count = U16(record.data, 0);
    Bytes body;
    AppendU16(body, 0);
    std::uint16_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t p = 2 + 6 * i;
      const auto column = columns_.Shift(U16(record.data, p));
      if (!column || *column == 0) continue;
      AppendU16(body, static_cast<std::uint16_t>(*column));
      AppendU16(body, U16(record.data, p + 2));
      AppendU16(body, U16(record.data, p + 4));
      ++kept;
    }
    if (kept == 0) return;
    PutU16(body, 0, kept);
    Emit(rt::kVerticalPageBreaks, body);
  }

  // A drawing part with its CONTINUE records, less any removed shapes; a part left empty goes.
  // A part that went on after an OBJ or TXO does so still, unless that record went: then it
  // starts afresh.
  void EmitDrawing(RecordCursor& cursor, const Record& record) {
    const auto part = drawing_parts_.find(record.offset);
    if (part == drawing_parts_.end()) return EmitRaw(record);
    const bool after_dropped_object = record.type == rt::kContinue && drop_continues_;
    while (cursor.PeekType() == rt::kContinue) cursor.Next();
    const Bytes kept = art_->Kept(part->second.first, part->second.second);
    if (kept.empty()) return;
    Emit(after_dropped_object ? rt::kMsoDrawing : record.type, kept);
    drop_continues_ = false;
  }

  ByteView stream_;
  std::size_t begin_;
  const SheetEditContext& context_;
  Columns columns_;
  Bytes& out_;

  std::map<CellKey, Master> masters_;
  std::size_t dbcells_ = 0;
  AnchorWidths widths_;  // for anchors that keep their size or place
  std::set<std::size_t> comment_shapes_;
  // Records that belong to a drawing object: OBJ and TXO, with the drawing bytes before them.
  struct Attached {
    std::size_t offset;
    std::uint16_t type;
    std::uint16_t kind;  // an OBJ's object type
    std::uint16_t id;    // an OBJ's object id
    std::size_t drawing_before;
  };
  Bytes drawing_;
  std::optional<SheetDrawing> art_;
  // MSODRAWING record offset -> its part [first, end) of the drawing, CONTINUE records included
  std::map<std::size_t, std::pair<std::size_t, std::size_t>> drawing_parts_;
  std::vector<Attached> attached_;
  std::set<std::uint16_t> deleted_comments_;  // object ids of the comments of deleted cells
  std::set<std::size_t> dropped_;             // OBJ and TXO records of removed shapes
  std::size_t removed_shapes_ = 0;
  bool drop_continues_ = false;
  bool skip_nested_ = false;

  std::size_t index_at_ = kNoPosition;
  std::size_t default_width_at_ = kNoPosition;
  std::vector<std::size_t> dbcell_positions_;
  std::vector<BlockRow> block_rows_;
  std::size_t block_start_ = 0;
  std::size_t row_cursor_ = 0;
  bool drop_string_ = false;
  bool frozen_ = false;
  std::size_t drop_rules_ = 0;
  std::set<std::uint16_t> dropped_ids_;
  std::map<std::uint16_t, Range> kept_bounds_;  // CONDFMT id -> its bounding range after the deletion
  bool drop_next_cf12_ = false;
  int rule_base_ = 0;
  int rule_base_after_ = 0;
  std::size_t dval_at_ = kNoPosition;
  std::size_t validations_kept_ = 0;
};

}  // namespace

std::size_t AppendEditedSheet(ByteView stream, std::size_t begin, std::size_t end, const SheetEditContext& context, Bytes& out) {
  return SheetEditor(stream, begin, end, context, out).Run();
}

void AppendOtherSheet(ByteView stream, std::size_t begin, std::size_t end, const SheetEditContext& context, Bytes& out) {
  const std::size_t base = out.size();
  const std::int64_t delta = static_cast<std::int64_t>(base) - static_cast<std::int64_t>(begin);
  out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(begin), stream.begin() + static_cast<std::ptrdiff_t>(end));
  const MutableBytes copy = MutableBytes(out).subspan(base, end - begin);
  RecordCursor cursor(copy, 0);
  MutableBytes index;
  std::vector<std::uint32_t> dbcells;
  std::uint32_t default_width = 0;
  int depth = 0;
  while (!cursor.AtEnd()) {
    const Record record = cursor.Next();
    if (record.type == rt::kBof) ++depth;
    if (record.type == rt::kEof) --depth;
    const MutableBytes body = copy.subspan(record.offset + 4, record.data.size());
    const auto position = static_cast<std::uint32_t>(base + record.offset);
    switch (IsEarlierFormula(record.type) ? rt::kFormula : record.type) {
      case rt::kIndex:
        if (depth == 1) index = body;
        break;
      case rt::kDbCell:
        if (depth == 1) dbcells.push_back(position);
        break;
      case rt::kDefColWidth:
        if (depth == 1) default_width = position;
        break;
      case rt::kFormula: {
        const MutableBytes tokens = TokensAt(body, 20);
        RefContext refs;
        refs.deletion = context.deletion;
        refs.xti_on_edited_sheet = context.xti_on_edited_sheet;
        const AdjustOutcome outcome = tokens.empty() ? AdjustOutcome{} : AdjustTokens(tokens, refs);
        if (!outcome.changed) break;
        PutU16(body, 14, static_cast<std::uint16_t>(U16(body, 14) | kFormulaAlwaysCalc));
        // A lost reference shows #REF! at once, as on the edited sheet; a text result stays until
        // the recalculation, because its STRING record cannot leave a sheet copied in place.
        const bool text_result = body[6] == 0x00 && U16(body, 12) == 0xFFFF;
        if (outcome.reference_lost && !text_result) {
          const std::uint8_t error_value[8] = {0x02, 0x00, 0x17, 0x00, 0x00, 0x00, 0xFF, 0xFF};
          std::copy(std::begin(error_value), std::end(error_value), body.begin() + 6);
        }
        break;
      }
      case rt::kArray: PatchThreeDReferences(TokensAt(body, 12), context); break;
      case rt::kBrai: PatchThreeDReferences(TokensAt(body, 6), context); break;
      default: break;
    }
  }
  if (index.size() < 16) return;
  // The INDEX names where the DBCELLs and DEFCOLWIDTH now stand; entries without a DBCELL of
  // their own move with the substream.
  ShiftIndexPositions(index, delta);
  if (default_width != 0) PutU32(index, 12, default_width);
  for (std::size_t i = 0; i < dbcells.size() && 16 + 4 * i + 4 <= index.size(); ++i) PutU32(index, 16 + 4 * i, dbcells[i]);
}

}  // namespace spreadsheet::xls
