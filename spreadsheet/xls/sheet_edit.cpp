// Rewriting worksheet substreams for a column deletion: the two passes over a sheet and the dispatch of its records to
// their families.
#include "spreadsheet/xls/sheet_edit.h"

#include "core/error.h"
#include "spreadsheet/xls/cell_records.h"
#include "spreadsheet/xls/object_records.h"
#include "spreadsheet/xls/row_index.h"
#include "spreadsheet/xls/rule_records.h"
#include "spreadsheet/xls/sheet_records.h"

namespace spreadsheet::xls {

namespace {

// Past these counts the sheet is treated as damaged.
constexpr std::size_t kMaxSheetRecords = 40'000'000;
constexpr std::size_t kMaxFormulaMasters = 2'000'000;
// The frozen-panes bit of WINDOW2's option flags, which EditPane is given.
constexpr std::uint16_t kFrozenPanes = 0x0008;
constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

// rules_ and objects_ keep a reference to columns_, which is declared before them and so is built
// first.
class SheetEditor {
 public:
  // Viewing the stream only up to `end` keeps both passes inside this sheet.
  SheetEditor(ByteView stream, std::size_t begin, std::size_t end, const SheetEditContext& context, Bytes& out)
      : stream_(stream.first(end)),
        begin_(begin),
        context_(context),
        columns_{refs::ZeroBasedColumns{context.deletion}, context.xti_on_edited_sheet},
        out_(out),
        rules_(columns_),
        objects_(columns_) {}

  std::size_t Run() {
    // Survey must run first, because Rewrite needs the formula masters, the DBCELL count and the
    // drawing plan it gathers.
    const std::size_t removed_shapes = Survey();
    Rewrite();
    return removed_shapes;
  }

 private:
  // First pass: the formula masters every ptgExp points at, refusals, the row blocks, drawings
  // and comments. Returns how many drawing shapes go.
  std::size_t Survey() {
    RecordCursor cursor(stream_, begin_);
    // Only depth 1, the sheet's own level, is surveyed. A nested chart's EOF brings depth back to
    // 1 before that test, so that EOF reaches DrawingContinues.
    int depth = 0;
    std::optional<CellKey> last_formula;
    DrawingContinues continues;
    std::size_t count = 0;
    std::size_t dbcells = 0;
    while (!cursor.AtEnd()) {
      if (++count > kMaxSheetRecords) ThrowDamaged("a sheet holds too many records");
      const Record record = cursor.Next();
      if (record.type == rt::kBof) ++depth;
      if (record.type == rt::kEof) --depth;
      if (depth != 1) continue;
      const bool drawing_continues = continues.IsDrawing(record.type, record.data);
      switch (CellRecordType(record.type)) {
        // A SHRFMLA, ARRAY or TABLE is stored under the key of the FORMULA just before it; one
        // with no formula before it is ignored.
        case rt::kFormula: last_formula = Key(U16(record.data, 0), U16(record.data, 2)); break;
        case rt::kShrFmla:
        case rt::kArray:
        case rt::kTable:
          if (!last_formula) break;
          if (masters_.size() >= kMaxFormulaMasters) ThrowDamaged("a sheet holds too many shared formulas");
          masters_.emplace(*last_formula, FormulaMaster{record.data, record.type});
          // Bytes 4 and 5 hold the first and last column. A shared formula needs no such check,
          // since each of its cells is expanded on its own.
          if (record.type != rt::kShrFmla && columns_.columns.CutsThrough(U8(record.data, 4), U8(record.data, 5))) {
            throw core::Error(record.type == rt::kArray ? "You can't change part of an array."
                                                        : "You can't change part of a data table.");
          }
          break;
        case rt::kDbCell: ++dbcells; break;
        case kSxView: RefusePivotCut(record.data, columns_); break;
        case rt::kColInfo:
        case rt::kDefColWidth:
        case kStandardWidth: objects_.ReadColumnWidths(record); break;
        case rt::kContinue:
          // Only a CONTINUE that carries drawing data joins the drawing.
          if (!drawing_continues) break;
          [[fallthrough]];
        case rt::kMsoDrawing: objects_.ReadDrawingPart(cursor, record); break;
        case kObj:
        case kTxo: objects_.ReadObject(record); break;
        case rt::kNote: objects_.ReadNote(record); break;
        default: break;
      }
      if (depth <= 0) break;
    }
    // The row index is sized by the number of DBCELLs counted.
    index_ = RowIndex(dbcells);
    return objects_.Plan(context_.filter);
  }

  // Second pass: every record of the sheet's own level goes to its family; nested substreams
  // (embedded charts) are copied with their 3D references moved.
  void Rewrite() {
    RecordCursor cursor(stream_, begin_);
    int depth = 0;
    while (!cursor.AtEnd()) {
      const Record record = cursor.Next();
      if (record.type == rt::kBof) ++depth;
      // EOF lowers depth only after this test, so a nested EOF is copied with its substream, while
      // the sheet's own EOF reaches Handle.
      if (depth > 1 || (depth == 1 && record.type == rt::kBof && record.offset != begin_)) {
        // A dropped OBJ sets skip_nested_, and the next record at the sheet's level clears it, so
        // only the chart right after that OBJ is dropped.
        if (!skip_nested_) CopyNested(record);
      } else {
        Handle(cursor, record);
      }
      if (record.type == rt::kEof) --depth;
      if (depth <= 0) break;
    }
    // The INDEX can be filled only now, when every DBCELL has been written. Its length is read
    // back from the header written earlier.
    if (index_at_ != kNoPosition) {
      // An INDEX longer than one record would need CONTINUE handling of positions; rows of a
      // BIFF8 sheet (65536 / 32 blocks) keep it well below that.
      const std::size_t length = U16(out_, index_at_ + 2);
      index_.Place(MutableBytes(out_).subspan(index_at_ + 4, length),
                   default_width_at_ == kNoPosition ? 0 : default_width_at_);
    }
  }

  void Emit(std::uint16_t type, ByteView body) { AppendRecord(out_, type, body); }
  void Emit(std::uint16_t type, const Bytes& body) { AppendRecord(out_, type, body); }
  // nullopt writes nothing, which is how a family drops a record.
  void Emit(std::uint16_t type, const std::optional<Bytes>& body) {
    if (body) Emit(type, *body);
  }

  void EmitRaw(const Record& record) {
    out_.insert(out_.end(), stream_.begin() + static_cast<std::ptrdiff_t>(record.offset),
                stream_.begin() + static_cast<std::ptrdiff_t>(record.end()));
  }

  void CopyNested(const Record& record) {
    const std::size_t at = out_.size();
    EmitRaw(record);
    // A BRAI's tokens start at offset 6 of its body, 4 bytes past the header; only ThreeDFormulas
    // adjustments apply.
    if (record.type == rt::kBrai) {
      AdjustTokens(TokensAt(MutableBytes(out_).subspan(at + 4, record.data.size()), 6), columns_.ThreeDFormulas());
    }
  }

  void EmitCell(std::uint16_t type, const std::optional<Bytes>& body) {
    if (!body) return;
    // The position is taken before writing, so DBCELL offsets reach the record's header.
    index_.Cell(U16(*body, 0), out_.size());
    Emit(type, *body);
  }

  void Handle(RecordCursor& cursor, const Record& record) {
    // Each flag reaches only the records right after the one that set it: the next STRING, a run
    // of CONTINUEs, or the next substream.
    if (record.type != rt::kString) drop_string_ = false;
    if (record.type != rt::kContinue) drop_continues_ = false;
    skip_nested_ = false;
    switch (CellRecordType(record.type)) {
      // The row index.
      case rt::kIndex: index_at_ = out_.size(); return Emit(rt::kIndex, index_.Placeholder(record.data));
      // DbCell closes the current row block, measuring its offsets from this position.
      case rt::kDbCell: {
        const std::size_t here = out_.size();
        return Emit(rt::kDbCell, index_.DbCell(here));
      }
      // Its position goes into the INDEX.
      case rt::kDefColWidth: default_width_at_ = out_.size(); return EmitRaw(record);

      // Cells.
      case rt::kBlank:
      case rt::kNumber:
      case rt::kLabel:
      case rt::kBoolErr:
      case rt::kRk:
      case rt::kLabelSst:
      case rt::kRString: return EmitCell(record.type, EditValueCell(record.data, columns_));
      case rt::kFormula: {
        FormulaCell cell = EditFormula(record.data, masters_, columns_);
        drop_string_ = cell.drop_string;
        return EmitCell(rt::kFormula, cell.body);
      }
      case rt::kString:
        if (drop_string_) {
          drop_string_ = false;
          return;
        }
        return EmitRaw(record);
      case rt::kShrFmla: return;  // every cell of a shared formula receives its own tokens
      case rt::kArray: return Emit(rt::kArray, EditArray(WithContinues(cursor, record), columns_));
      case rt::kTable: return Emit(rt::kTable, EditTable(record.data, columns_));
      case rt::kMulRk:
      case rt::kMulBlank: {
        // The result may be another record type, or nothing, in which case no record is written.
        auto cells = EditMultiple(record.type, record.data, columns_);
        if (!cells) return;
        return EmitCell(cells->type, std::move(cells->body));
      }

      // Layout and view.
      case rt::kDimensions: return Emit(rt::kDimensions, EditDimensions(record.data, columns_));
      case rt::kRow: {
        const Bytes body = EditRow(record.data, columns_);
        // The row comes from the edited body, and the position is taken before writing.
        index_.Row(U16(body, 0), out_.size());
        return Emit(rt::kRow, body);
      }
      case rt::kColInfo: return Emit(rt::kColInfo, EditColInfo(record.data, columns_));
      case kSxView: return Emit(kSxView, EditPivotView(record.data, columns_));
      case rt::kMergedCells: return Emit(rt::kMergedCells, EditMergedCells(WithContinues(cursor, record), columns_));
      case rt::kHLink: return Emit(record.type, EditLink(WithContinues(cursor, record), 0, columns_));
      case rt::kHLinkTooltip: return Emit(record.type, EditLink(WithContinues(cursor, record), 2, columns_));
      case rt::kWindow2:
        // The flag is kept for the PANE record that comes later.
        frozen_ = record.data.size() >= 2 && (U16(record.data, 0) & kFrozenPanes);
        return EmitRaw(record);
      case rt::kSelection: return Emit(rt::kSelection, EditSelection(record.data, columns_));
      case rt::kPane: return Emit(rt::kPane, EditPane(record.data, frozen_, columns_));
      case rt::kVerticalPageBreaks: return Emit(rt::kVerticalPageBreaks, EditVerticalPageBreaks(record.data, columns_));
      case rt::kAutoFilterInfo:
        return Emit(rt::kAutoFilterInfo, EditFilterInfo(record.data, context_.filter, columns_));
      case rt::kAutoFilter:
        return Emit(rt::kAutoFilter, EditFilter(WithContinues(cursor, record), context_.filter, columns_));

      // Conditional formats and validation.
      case rt::kCondFmt: return Emit(rt::kCondFmt, rules_.CondFmt(WithContinues(cursor, record), rt::kCondFmt, 0));
      case rt::kCondFmt12:
        return Emit(rt::kCondFmt12, rules_.CondFmt(WithContinues(cursor, record), rt::kCondFmt12, 12));
      // RuleRecords relies on meeting each CONDFMT before its CF, CF12 and CFEX records.
      case rt::kCf: return Emit(rt::kCf, rules_.Cf(WithContinues(cursor, record)));
      case rt::kCf12: return Emit(rt::kCf12, rules_.Cf12(WithContinues(cursor, record)));
      case rt::kCfEx: return Emit(rt::kCfEx, rules_.CfEx(record.data));
      // DVAL is copied as is; its count is patched at EOF, when every DV has been seen.
      case rt::kDVal: dval_at_ = out_.size(); return EmitRaw(record);
      case rt::kDv: return Emit(rt::kDv, rules_.Dv(WithContinues(cursor, record)));

      // Comments and drawings.
      case rt::kNote: return Emit(rt::kNote, EditNote(record.data, columns_));
      case kObj:
      case kTxo:
        // A dropped OBJ or TXO takes its CONTINUE records with it, and a dropped OBJ also takes
        // its chart substream. A kept TXO is copied unchanged.
        if (!objects_.Dropped(record.offset)) {
          if (record.type == kObj) return Emit(kObj, EditObject(record.data, columns_));
          return EmitRaw(record);
        }
        drop_continues_ = true;
        skip_nested_ = record.type == kObj;  // an embedded chart's substream follows its OBJ
        return;
      case rt::kMsoDrawing: return EmitDrawing(cursor, record);
      case rt::kContinue:
        // A CONTINUE that begins a drawing part goes to EmitDrawing. Other CONTINUEs of a dropped
        // object go, and the rest are copied.
        if (objects_.IsDrawingPart(record.offset)) return EmitDrawing(cursor, record);
        if (drop_continues_) return;
        return EmitRaw(record);

      case rt::kEof:
        if (dval_at_ != kNoPosition) {
          const std::size_t length = U16(out_, dval_at_ + 2);
          rules_.CountValidations(MutableBytes(out_).subspan(dval_at_ + 4, length));
        }
        return EmitRaw(record);
      default: return EmitRaw(record);
    }
  }

  // A drawing part with its CONTINUE records, less any removed shapes; a part left empty goes.
  // A part that went on after an OBJ or TXO does so still, unless that record went: then it
  // starts afresh.
  void EmitDrawing(RecordCursor& cursor, const Record& record) {
    // A part the plan does not know is copied as it stands.
    if (!objects_.IsDrawingPart(record.offset)) return EmitRaw(record);
    // After a dropped OBJ or TXO, the part is written as MSODRAWING, since the record it continued
    // is gone.
    const bool after_dropped_object = record.type == rt::kContinue && drop_continues_;
    while (cursor.PeekType() == rt::kContinue) cursor.Next();
    // DrawingPart gives the kept bytes of the whole part, including the CONTINUE records just
    // consumed.
    const Bytes kept = objects_.DrawingPart(record.offset);
    if (kept.empty()) return;
    Emit(after_dropped_object ? rt::kMsoDrawing : record.type, kept);
    drop_continues_ = false;
  }

  ByteView stream_;
  std::size_t begin_;
  const SheetEditContext& context_;
  SheetColumns columns_;
  Bytes& out_;

  FormulaMasters masters_;
  RuleRecords rules_;
  SheetObjects objects_;
  // Replaced in Survey once the DBCELL count is known.
  RowIndex index_{0};

  // Pass state: what the previous record decided about the ones after it.
  bool drop_string_ = false;     // the STRING after a removed or #REF! formula
  bool drop_continues_ = false;  // the CONTINUE records of a removed OBJ or TXO
  bool skip_nested_ = false;     // the chart substream of a removed OBJ
  bool frozen_ = false;
  // Output offsets of the INDEX, DEFCOLWIDTH and DVAL records, patched after their bodies are
  // written. kNoPosition means the sheet has no such record.
  std::size_t index_at_ = kNoPosition;
  std::size_t default_width_at_ = kNoPosition;
  std::size_t dval_at_ = kNoPosition;
};

}  // namespace

std::size_t AppendEditedSheet(ByteView stream, std::size_t begin, std::size_t end, const SheetEditContext& context,
                              Bytes& out) {
  return SheetEditor(stream, begin, end, context, out).Run();
}

void AppendOtherSheet(ByteView stream, std::size_t begin, std::size_t end, const SheetEditContext& context,
                      Bytes& out) {
  // The sheet is copied whole and then patched in place, so every position in it moves by delta.
  // E.g. a sheet at 5000 in the input written at 3200 has delta -1800, so a DBCELL at 7000 now
  // stands at 5200.
  const std::size_t base = out.size();
  const std::int64_t delta = static_cast<std::int64_t>(base) - static_cast<std::int64_t>(begin);
  out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(begin),
             stream.begin() + static_cast<std::ptrdiff_t>(end));
  const MutableBytes copy = MutableBytes(out).subspan(base, end - begin);
  const SheetColumns columns{refs::ZeroBasedColumns{context.deletion}, context.xti_on_edited_sheet};
  // The cursor walks the copy, so record offsets count from the copy's start.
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
        // Only the sheet's own INDEX, DBCELL and DEFCOLWIDTH are used. Formulas, arrays, BRAIs and
        // OBJs are edited at any depth.
        if (depth == 1) index = body;
        break;
      case rt::kDbCell:
        if (depth == 1) dbcells.push_back(position);
        break;
      case rt::kDefColWidth:
        if (depth == 1) default_width = position;
        break;
      case rt::kFormula: EditOtherSheetFormula(body, columns); break;
      // ARRAY tokens start at offset 12 of the body and BRAI tokens at 6; both are adjusted with
      // ThreeDFormulas.
      case rt::kArray: AdjustTokens(TokensAt(body, 12), columns.ThreeDFormulas()); break;
      case rt::kBrai: AdjustTokens(TokensAt(body, 6), columns.ThreeDFormulas()); break;
      case kObj: EditOtherSheetObject(body, columns); break;
      default: break;
    }
  }
  // The INDEX names where the DBCELLs and DEFCOLWIDTH now stand; entries without a DBCELL of
  // their own move with the substream.
  ShiftIndexPositions(index, delta);
  // Placing after shifting lets the known DBCELL and DEFCOLWIDTH positions overwrite the shifted
  // ones. A default_width of 0 keeps the shifted entry, and with no INDEX both calls return at
  // once on the empty span.
  PlaceIndex(index, default_width, dbcells);
}

}  // namespace spreadsheet::xls
