// Reading the workbook globals substream.
#include "spreadsheet/xls/workbook_globals.h"

#include <algorithm>
#include <set>

#include "core/error.h"
#include "core/utf8.h"

namespace spreadsheet::xls {

namespace {

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kGlobalsKind = 0x0005;
constexpr std::uint16_t kRecalcId = 0x01C1;
// Bounds the globals loop, so a stream of endless tiny records cannot keep it running without end.
constexpr std::size_t kMaxGlobalsRecords = 4'000'000;
constexpr int kMaxNesting = 16;
// A SUPBOOK whose second 16-bit field holds this value stands for the workbook itself; 3D
// references within the workbook go through it.
constexpr std::uint16_t kInternalSupbookMarker = 0x0401;
constexpr std::uint16_t kExtSst = 0x00FF;

}  // namespace

std::string DecodeString(ByteView chars, bool high_byte) {
  std::string out;
  // Single-byte characters are taken as code points 0 to 255.
  if (!high_byte) {
    for (std::uint8_t c : chars) core::AppendUtf8(out, c);
    return out;
  }
  // Reads 16-bit little-endian units; a trailing odd byte is dropped.
  for (std::size_t i = 0; i + 1 < chars.size(); i += 2) {
    std::uint32_t code = chars[i] | (chars[i + 1] << 8);
    // Joins a high surrogate with the low surrogate after it, e.g. 0xD83D then 0xDE00: 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is passed on as it stands.
    if (code >= 0xD800 && code < 0xDC00 && i + 3 < chars.size()) {
      const std::uint32_t low = chars[i + 2] | (chars[i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    core::AppendUtf8(out, code);
  }
  return out;
}

void ShiftStreamPositions(MutableBytes stream, std::size_t from, std::int64_t delta) {
  // Positions at or past `from` move and earlier ones stay, e.g. with from 1000 and delta -12,
  // 1500 becomes 1488 and 900 stays 900.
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
      // EXTSST holds a 16-bit field, then 8-byte entries whose first 4 bytes are a stream
      // position.
      for (std::size_t at = 2; at + 8 <= body.size(); at += 8) PutU32(body, at, moved(U32(body, at)));
    } else if (record.type == rt::kIndex && body.size() >= 16) {
      // The DEFCOLWIDTH and DBCELL positions; zero means none.
      for (std::size_t at = 12; at + 4 <= body.size(); at += 4)
        if (U32(body, at) != 0) PutU32(body, at, moved(U32(body, at)));
    }
  }
}

// `depth` counts BOFs minus EOFs, so the EOFs of nested substreams do not end the walk; only the
// EOF that brings the depth back to zero does.
std::size_t SubstreamEnd(ByteView stream, std::size_t begin) {
  RecordCursor cursor(stream, begin);
  int depth = 0;
  while (!cursor.AtEnd()) {
    const Record record = cursor.Next();
    if (record.type == rt::kBof) {
      if (++depth > kMaxNesting) ThrowDamaged("substreams are nested too deeply");
    } else if (record.type == rt::kEof) {
      if (--depth <= 0) return cursor.position();
    }
    // After the first record the depth can be zero only when that record was not a BOF, since an
    // EOF that reaches zero has already returned.
    if (depth <= 0) ThrowDamaged("a sheet does not start with a BOF record");
  }
  // ThrowDamaged must not return, since this function has no value to give back past this point.
  ThrowDamaged("a sheet has no EOF record");
}

WorkbookGlobals ParseGlobals(ByteView stream) {
  WorkbookGlobals globals;
  RecordCursor cursor(stream, 0);
  if (cursor.AtEnd()) ThrowDamaged("the Workbook stream is empty");
  const Record bof = cursor.Next();
  if (bof.type != rt::kBof) {
    // A first record whose type has low byte 0x09 but is not the BIFF8 BOF is taken as an older
    // format's BOF and gets the "unsupported" message rather than "damaged".
    if ((bof.type & 0xFF) == 0x09) {
      throw core::Error("Excel 5.0/95 and older workbooks are not supported; save it as an Excel 97-2003 workbook.");
    }
    ThrowDamaged("the Workbook stream does not start with a BOF record");
  }
  const std::uint16_t version = U16(bof.data, 0);
  if (version != kBiff8) {
    throw core::Error("Excel 5.0/95 and older workbooks are not supported; save it as an Excel 97-2003 workbook.");
  }
  // The second BOF field gives the substream kind; the stream must open with the globals.
  if (U16(bof.data, 2) != kGlobalsKind) ThrowDamaged("the Workbook stream does not start with workbook globals");

  int supbooks = 0;
  bool seen_window = false;
  std::size_t count = 0;
  // The loop leaves only at the globals EOF; every other way out throws.
  while (true) {
    if (cursor.AtEnd()) ThrowDamaged("the workbook globals have no EOF record");
    if (++count > kMaxGlobalsRecords) ThrowDamaged("the workbook globals hold too many records");
    const Record record = cursor.Next();
    switch (record.type) {
      case rt::kFilePass: throw core::Error("The workbook is encrypted (password protected); it cannot be edited.");
      case rt::kBoundSheet: {
        SheetEntry sheet;
        // The offset of the record header is kept so the sheet position can later be rewritten in
        // place.
        sheet.boundsheet = record.offset;
        sheet.begin = U32(record.data, 0);
        sheet.kind = U8(record.data, 5);
        const std::size_t chars = U8(record.data, 6);
        const bool high = U8(record.data, 7) & 1;
        const std::size_t bytes = chars * (high ? 2 : 1);
        if (record.data.size() < 8 + bytes) ThrowDamaged("a sheet name is cut short");
        sheet.name = DecodeString(record.data.subspan(8, bytes), high);
        globals.sheets.push_back(std::move(sheet));
        break;
      }
      case rt::kWindow1:  // the first workbook window is the one the workbook opens in
        // The active tab is the 16-bit field at body offset 10 of the first WINDOW1 only; later
        // windows are ignored.
        if (!seen_window && record.data.size() >= 12) globals.active_sheet = U16(record.data, 10);
        seen_window = true;
        break;
      case rt::kSupBook:
        // `supbooks` counts every SUPBOOK so that the internal one gets its index in SUPBOOK
        // order; only the first internal one is kept.
        if (record.data.size() >= 4 && U16(record.data, 2) == kInternalSupbookMarker && globals.internal_supbook < 0) {
          globals.internal_supbook = supbooks;
        }
        ++supbooks;
        break;
      case rt::kExternSheet: {
        // EXTERNSHEET may spill into CONTINUE records; joined, it holds a 16-bit count and then
        // 6-byte entries (SUPBOOK index and signed first and last sheet).
        const Bytes body = WithContinues(cursor, record);
        const std::size_t entries = U16(body, 0);
        // Stops at the stated count or at the end of the body, whichever comes first.
        for (std::size_t i = 0; i < entries && 2 + 6 * i + 6 <= body.size(); ++i) {
          globals.xtis.push_back({U16(body, 2 + 6 * i), static_cast<std::int16_t>(U16(body, 4 + 6 * i)),
                                  static_cast<std::int16_t>(U16(body, 6 + 6 * i))});
        }
        break;
      }
      case rt::kName: globals.names.push_back(record.offset); break;
      case kRecalcId: globals.recalc_ids.push_back(record.offset); break;
      default: break;
    }
    if (record.type == rt::kEof) break;
  }
  globals.end = cursor.position();

  std::set<std::size_t> starts;
  for (SheetEntry& sheet : globals.sheets) {
    // Each sheet must start past the globals and inside the stream.
    if (sheet.begin < globals.end || sheet.begin >= stream.size())
      ThrowDamaged("a sheet's position lies outside the stream");
    // Rejects two BOUNDSHEETs that point at the same position.
    if (!starts.insert(sheet.begin).second) ThrowDamaged("two sheets share one position");
    RecordCursor at(stream, sheet.begin);
    const Record sheet_bof = at.Next();
    if (sheet_bof.type != rt::kBof) ThrowDamaged("a sheet's position does not hold a BOF record");
    if (U16(sheet_bof.data, 0) != kBiff8) ThrowDamaged("a sheet is not in the Excel 97-2003 format");
    sheet.end = SubstreamEnd(stream, sheet.begin);
  }
  // Substreams must not overlap, or rewriting one would rewrite another.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const SheetEntry& sheet : globals.sheets) spans.emplace_back(sheet.begin, sheet.end);
  // Once sorted by start, only neighbours need comparing: a sheet overlaps when it starts before
  // the previous one ends.
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) ThrowDamaged("two sheets overlap");
  }
  // An out-of-range active tab falls back to the first sheet.
  if (globals.active_sheet < 0 || globals.active_sheet >= static_cast<int>(globals.sheets.size()))
    globals.active_sheet = 0;
  return globals;
}

}  // namespace spreadsheet::xls
