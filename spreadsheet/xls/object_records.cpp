// Drawings and comments of an edited worksheet: NOTE, OBJ, TXO and the OfficeArt drawing with its client anchors.
#include "spreadsheet/xls/object_records.h"

#include <algorithm>

namespace spreadsheet::xls {

namespace {

constexpr std::size_t kMaxDrawingBytes = std::size_t{256} << 20;
constexpr std::uint16_t kClientAnchor = 0xF010;
constexpr std::uint16_t kObjectHeader = 0x0015;  // the common data every OBJ starts with
constexpr std::uint16_t kCommentObject = 0x0019, kDropDownObject = 0x0014;
constexpr std::uint16_t kMoveAndSize = 0x0003;  // client anchor flags: clear when the shape moves and sizes with cells
constexpr std::uint16_t kKeepsSize = 0x0002;    // ... fSize alone: moves but keeps its size
constexpr std::uint16_t kKeepsPosition = 0x0003;  // ... both: neither moves nor sizes
// OBJ sub-records that carry a formula.
constexpr std::uint16_t kFtEnd = 0x0000, kFtMacro = 0x0004, kFtPictFmla = 0x0009, kFtSbsFmla = 0x000E,
                        kFtLbsData = 0x0013, kFtCblsFmla = 0x0014;

void PutEdges(MutableBytes anchor, const AnchorEdge& left, const AnchorEdge& right) {
  PutU16(anchor, 2, static_cast<std::uint16_t>(left.column));
  PutU16(anchor, 4, static_cast<std::uint16_t>(left.offset));
  PutU16(anchor, 10, static_cast<std::uint16_t>(right.column));
  PutU16(anchor, 12, static_cast<std::uint16_t>(right.offset));
}

// ObjFmla at `at`: its length, then (when not empty) the token count, four unused bytes and the
// tokens. False when it runs past the body.
bool AddObjectFormula(ByteView body, std::size_t at, std::vector<TokenRange>& found) {
  if (body.size() < at + 2) return false;
  const std::size_t length = U16(body, at);
  if (length == 0) return true;
  if (length < 6 || body.size() - at - 2 < length) return false;
  const std::size_t cce = U16(body, at + 2) & 0x7FFF;
  if (cce > length - 6) return false;
  found.push_back({at + 8, cce});
  return true;
}

// The OBJ's formulas adjusted in place; one that cannot be walked stays as it is.
void AdjustObjectFormulas(MutableBytes body, const RefContext& context) {
  const auto formulas = ObjectFormulas(body);
  if (!formulas) return;
  for (const TokenRange& formula : *formulas) AdjustTokens(body.subspan(formula.at, formula.size), context);
}

}  // namespace

std::optional<std::vector<TokenRange>> ObjectFormulas(ByteView body) {
  std::vector<TokenRange> found;
  std::size_t pos = 0;
  while (pos + 4 <= body.size()) {
    const std::uint16_t ft = U16(body, pos);
    const std::size_t cb = U16(body, pos + 2);
    switch (ft) {
      case kFtEnd: return found;
      case kFtMacro:
      case kFtSbsFmla:
      case kFtCblsFmla:  // the length field is the formula's own
        if (!AddObjectFormula(body, pos + 2, found)) return std::nullopt;
        break;
      case kFtPictFmla:
        if (!AddObjectFormula(body, pos + 4, found)) return std::nullopt;
        break;
      case kFtLbsData:  // its data runs on past its formula, to the end of the record
        if (cb != 0 && !AddObjectFormula(body, pos + 4, found)) return std::nullopt;
        return found;
      default: break;
    }
    pos += 4 + cb;
  }
  if (pos != body.size()) return std::nullopt;
  return found;
}

Bytes EditObject(ByteView data, const SheetColumns& columns) {
  Bytes body = Copy(data);
  AdjustObjectFormulas(body, columns.Formulas());
  return body;
}

void EditOtherSheetObject(MutableBytes body, const SheetColumns& columns) {
  AdjustObjectFormulas(body, columns.ThreeDFormulas());
}

void SheetObjects::ReadDrawingPart(RecordCursor& cursor, const Record& record) {
  const std::size_t first = drawing_.size();
  drawing_.insert(drawing_.end(), record.data.begin(), record.data.end());
  while (cursor.PeekType() == rt::kContinue) {
    const Record more = cursor.Next();
    drawing_.insert(drawing_.end(), more.data.begin(), more.data.end());
  }
  if (drawing_.size() > kMaxDrawingBytes) ThrowDamaged("a sheet's drawing is too large");
  parts_.emplace(record.offset, std::pair{first, drawing_.size()});
}

void SheetObjects::ReadObject(const Record& record) {
  const bool common = record.data.size() >= 8 && U16(record.data, 0) == kObjectHeader;
  attached_.push_back({record.offset, record.type, common ? U16(record.data, 4) : std::uint16_t{0},
                       common ? U16(record.data, 6) : std::uint16_t{0}, drawing_.size()});
}

void SheetObjects::ReadNote(const Record& record) {
  if (record.data.size() >= 8 && !columns_.Shift(U16(record.data, 2))) deleted_comments_.insert(U16(record.data, 6));
}

void SheetObjects::ReadColumnWidths(const Record& record) {
  if (record.type == rt::kColInfo) return widths_.Columns(record.data);
  if (record.data.size() < 2) return;
  if (record.type == rt::kDefColWidth) widths_.DefaultCharacters(U16(record.data, 0));
  if (record.type == kStandardWidth) widths_.StandardWidth(U16(record.data, 0));
}

std::size_t SheetObjects::Plan(const std::optional<FilterRange>& filter) {
  art_.emplace(std::move(drawing_));
  PlanRemovals(filter);
  MoveAnchors();
  return removed_shapes_;
}

void SheetObjects::PlanRemovals(const std::optional<FilterRange>& filter) {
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
void SheetObjects::MoveAnchors() {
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

void SheetObjects::MoveAnchor(MutableBytes anchor, bool comment) const {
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

void SheetObjects::KeepPosition(MutableBytes anchor) const {
  const refs::ColumnDeletion& deletion = columns_.columns.deletion;
  const AnchorEdge left = widths_.EdgeAfter(widths_.PositionBefore({U16(anchor, 2), U16(anchor, 4)}), deletion);
  const AnchorEdge right = widths_.EdgeAfter(widths_.PositionBefore({U16(anchor, 10), U16(anchor, 12)}), deletion);
  PutEdges(anchor, left, right);
}

void SheetObjects::MoveKeepingSize(MutableBytes anchor) const {
  const refs::ColumnDeletion& deletion = columns_.columns.deletion;
  const AnchorEdge old_left{U16(anchor, 2), U16(anchor, 4)};
  const long long width = widths_.PositionBefore({U16(anchor, 10), U16(anchor, 12)}) - widths_.PositionBefore(old_left);
  const auto moved = columns_.Shift(old_left.column);
  const AnchorEdge left = moved ? AnchorEdge{*moved, old_left.offset} : AnchorEdge{columns_.Landing(), 0};
  const AnchorEdge right = widths_.EdgeAfter(widths_.PositionAfter(left, deletion) + std::max(width, 0LL), deletion);
  PutEdges(anchor, left, right);
}

Bytes SheetObjects::DrawingPart(std::size_t offset) const {
  const auto part = parts_.find(offset);
  return art_->Kept(part->second.first, part->second.second);
}

std::optional<Bytes> EditNote(ByteView data, const SheetColumns& columns) { return MoveColumnField(data, 2, columns); }

}  // namespace spreadsheet::xls
