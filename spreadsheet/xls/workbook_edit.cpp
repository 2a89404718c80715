// A column deletion over a whole BIFF8 workbook stream.
#include "spreadsheet/xls/workbook_edit.h"

#include <algorithm>
#include <string>

#include "core/error.h"
#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/xls/name_numbers.h"
#include "spreadsheet/xls/print_titles.h"
#include "spreadsheet/xls/ptg.h"
#include "spreadsheet/xls/sheet_edit.h"
#include "spreadsheet/xls/sheet_protection.h"

namespace spreadsheet::xls {

namespace {

// Single-sheet EXTERNSHEET entries for the edited sheet. A 3D reference spanning several
// sheets is left alone, as a spreadsheet application leaves it when only one sheet changes.
std::vector<bool> EntriesForSheet(const WorkbookGlobals& globals, int sheet) {
  // One flag per EXTERNSHEET entry, in the order of globals.xtis, so that the XTI index a 3D token
  // carries picks its flag directly. An entry counts only when it names the internal SUPBOOK and
  // both its first and last sheet equal `sheet`. With no internal SUPBOOK (-1), no entry counts.
  std::vector<bool> hits;
  for (const Xti& xti : globals.xtis) {
    hits.push_back(globals.internal_supbook >= 0 && xti.supbook == globals.internal_supbook &&
                   xti.first_sheet == sheet && xti.last_sheet == sheet);
  }
  return hits;
}

// Edits NAME bodies in place inside `out`. The globals part of `out` is a verbatim copy of the
// input, so the record offsets collected by ParseGlobals still point at the same records there.
void AdjustNames(MutableBytes out, const WorkbookGlobals& globals, const SheetEditContext& context) {
  for (std::size_t offset : globals.names) {
    // Each offset points at the record header: the body length sits 2 bytes in and the body starts
    // 4 bytes in.
    const std::size_t length = U16(out, offset + 2);
    const MutableBytes body = out.subspan(offset + 4, length);
    // 15 bytes is the fixed part of a NAME body that comes before the name text.
    if (body.size() < 15) continue;
    const std::size_t name_chars = U8(body, 3);
    const std::size_t cce = U16(body, 4);
    const bool high = U8(body, 14) & 1;
    // The token stream follows the name text, for example 3 characters stored two bytes wide: 15 +
    // 6 = 21.
    const std::size_t tokens_at = 15 + name_chars * (high ? 2 : 1);
    if (tokens_at > body.size() || body.size() - tokens_at < cce) continue;  // continued names stay
    RefContext refs;
    refs.deletion = context.deletion;
    refs.xti_on_edited_sheet = context.xti_on_edited_sheet;
    AdjustTokens(body.subspan(tokens_at, cce), refs);
  }
}

// The filter range of the sheet's AutoFilter: its built-in filter-database name, local to the sheet.
std::optional<FilterRange> FilterOf(ByteView stream, const WorkbookGlobals& globals, int sheet) {
  // A filter range is found only in a built-in name whose single character is the filter-database
  // code and whose sheet field is the edited sheet's 1-based index.
  constexpr std::uint16_t kBuiltIn = 0x0020;
  constexpr std::uint8_t kFilterDatabase = 0x0D;
  for (std::size_t offset : globals.names) {
    RecordCursor cursor(stream, offset);
    const ByteView body = cursor.Next().data;
    if (body.size() < 16 || !(U16(body, 0) & kBuiltIn) || U8(body, 3) != 1 || U8(body, 15) != kFilterDatabase) continue;
    if (U16(body, 8) != sheet + 1) continue;
    // The one name character takes 1 or 2 bytes, depending on the high-byte flag at 14.
    const std::size_t tokens_at = 15 + ((U8(body, 14) & 1) ? 2 : 1);
    const std::size_t cce = U16(body, 4);
    // 11 bytes is one whole area reference: the token byte, a 16-bit XTI index, two 16-bit rows
    // and two 16-bit columns.
    if (body.size() < tokens_at + cce || cce < 11) continue;
    const ByteView tokens = body.subspan(tokens_at, cce);
    if (ptg::Base(tokens[0]) != ptg::kArea3d) continue;
    // The first row is taken at token offset 3 and the columns at 7 and 9, keeping only their low
    // 8 bits since the upper bits of those fields hold flags.
    return FilterRange{U16(tokens, 3), U16(tokens, 7) & 0xFF, U16(tokens, 9) & 0xFF};
  }
  return std::nullopt;
}

// The workbook's drawing group counts the shapes saved in all its drawings; removed shapes leave it.
void CountRemovedShapes(MutableBytes globals, std::size_t removed) {
  constexpr std::uint16_t kDrawingGroup = 0x00EB, kGroupAtom = 0xF006;
  // 24 is the body offset of the saved-shape count: two 8-byte headers, then two 4-byte fields
  // before it.
  constexpr std::size_t kSavedShapes = 8 + 8 + 8;  // container header, atom header, two fields
  RecordCursor cursor(globals, 0);
  while (!cursor.AtEnd()) {
    const Record record = cursor.Next();
    if (record.type != kDrawingGroup) continue;
    // Only the first DRAWINGGROUP is looked at; the count is left as it is when that record does
    // not hold the expected atom (type read at body offset 10, in the second header).
    if (record.data.size() < kSavedShapes + 4 || U16(record.data, 10) != kGroupAtom) return;
    const MutableBytes body = globals.subspan(record.offset + 4, record.data.size());
    const std::uint32_t saved = U32(body, kSavedShapes);
    // Subtracts with a floor of zero, e.g. saved 5 and removed 7 gives 0 rather than a wrapped
    // value.
    PutU32(body, kSavedShapes, saved - std::min<std::uint32_t>(saved, static_cast<std::uint32_t>(removed)));
    return;
  }
}

// PivotTable caches name their source range in a DCONREF of the globals; one on the edited sheet
// follows its columns (one wholly deleted is left for the application to report on refresh).
void AdjustCacheSources(MutableBytes globals, const std::string& sheet_name, const refs::ColumnDeletion& deletion) {
  constexpr std::uint16_t kDConRef = 0x0051;
  constexpr std::uint8_t kSameWorkbookSheet = 0x02;
  RecordCursor cursor(globals, 0);
  while (!cursor.AtEnd()) {
    const Record record = cursor.Next();
    if (record.type != kDConRef || record.data.size() < 10) continue;
    // DCONREF holds rows at 0 and 2, one-byte columns at 4 and 5, then a 16-bit character count at
    // 6, a flags byte at 8 and the text from 9.
    const std::size_t chars = U16(record.data, 6);
    const bool high = U8(record.data, 8) & 1;
    if (chars < 1 || record.data.size() < 9 + chars * (high ? 2 : 1)) continue;
    const ByteView text = record.data.subspan(9, chars * (high ? 2 : 1));
    // The text's first character is a marker; only the marker for a sheet of this workbook
    // followed by exactly the edited sheet's name is adjusted. With high-byte text the marker
    // takes 2 bytes.
    if (text[0] != kSameWorkbookSheet || DecodeString(text.subspan(high ? 2 : 1), high) != sheet_name) continue;
    const auto span = refs::ZeroBasedColumns{deletion}.Span(U8(record.data, 4), U8(record.data, 5));
    if (!span) continue;
    const MutableBytes body = globals.subspan(record.offset + 4, record.data.size());
    body[4] = static_cast<std::uint8_t>(span->first);
    body[5] = static_cast<std::uint8_t>(span->second);
  }
}

}  // namespace

Bytes DeleteColumnsInStream(ByteView stream, int sheet, int first, int last) {
  // Checked before anything is parsed, so a bad range throws before any work.
  if (first < 1 || last > refs::kBiffColumns || first > last) {
    throw core::Error("Column numbers must lie within 1.." + std::to_string(refs::kBiffColumns) +
                      " in this workbook format.");
  }
  const WorkbookGlobals globals = ParseGlobals(stream);
  if (sheet < 0 || sheet >= static_cast<int>(globals.sheets.size()))
    throw core::Error("The workbook has no such sheet.");
  const std::uint8_t kind = globals.sheets[static_cast<std::size_t>(sheet)].kind;
  if (kind == kChartSheet) throw core::Error("The active sheet is a chart; it has no columns to delete.");
  if (kind == kVbModule) throw core::Error("The active sheet is a macro module; it has no columns to delete.");

  const SheetEntry& edited = globals.sheets[static_cast<std::size_t>(sheet)];
  // Runs before any output is built; a refusal throws and the input stream is never touched.
  CheckSheetProtection(stream, globals.end, edited.begin, edited.end, {first, last}, edited.name);

  const std::vector<bool> entries = EntriesForSheet(globals, sheet);
  // The context holds a pointer to `entries`, which lives to the end of this function and so
  // outlives every use of the context.
  SheetEditContext context{refs::ColumnDeletion{first, last}, &entries, FilterOf(stream, globals, sheet)};

  Bytes out;
  out.reserve(stream.size() + stream.size() / 16 + 4096);
  // The globals are copied unchanged first, so the offsets in `globals` (names, BOUNDSHEET,
  // RECALCID) stay valid in `out`.
  out.insert(out.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(globals.end));
  std::vector<std::size_t> positions;
  std::size_t removed_shapes = 0;
  for (std::size_t i = 0; i < globals.sheets.size(); ++i) {
    const SheetEntry& entry = globals.sheets[i];
    // Each sheet's new start is recorded before it is appended; this is the position its
    // BOUNDSHEET must get.
    positions.push_back(out.size());
    if (static_cast<int>(i) == sheet) {
      removed_shapes = AppendEditedSheet(stream, entry.begin, entry.end, context, out);
    } else {
      AppendOtherSheet(stream, entry.begin, entry.end, context, out);
    }
  }
  // BOUNDSHEET positions are 32-bit, so a larger stream could not be pointed into.
  if (out.size() > 0xFFFFFFFFu) throw core::Error("The edited workbook would be too large for its format.");

  // The writable view is taken only after all appends, because growing `out` can reallocate it and
  // would leave an earlier view dangling.
  MutableBytes globals_part = MutableBytes(out).first(globals.end);
  for (std::size_t i = 0; i < globals.sheets.size(); ++i) {
    // The sheet position is the first 4 bytes of the BOUNDSHEET body, just past the 4-byte header.
    PutU32(globals_part, globals.sheets[i].boundsheet + 4, static_cast<std::uint32_t>(positions[i]));
  }
  AdjustNames(globals_part, globals, context);
  AdjustCacheSources(globals_part, edited.name, context.deletion);
  if (removed_shapes > 0) CountRemovedShapes(globals_part, removed_shapes);
  // A calculation id older than any application's makes it recalculate everything on load.
  for (std::size_t offset : globals.recalc_ids) {
    // Only RECALCID bodies of at least 8 bytes are touched; the 32-bit field at body offset 4 is
    // zeroed.
    if (U16(globals_part, offset + 2) >= 8) PutU32(globals_part, offset + 4 + 4, 0);
  }
  // Runs last, after all in-place edits, because it may remove print parts and so move records,
  // which would leave the collected offsets stale.
  LostPrintParts print = DropLostPrintParts(std::move(out), stream, globals.names);
  return RemoveNames(std::move(print.stream), print.emptied);
}

}  // namespace spreadsheet::xls
