// A read-only view of an XLS workbook's contents and structure.
#include "spreadsheet/xls/workbook_view.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/error.h"
#include "spreadsheet/xls/formula_text.h"
#include "spreadsheet/xls/object_records.h"
#include "spreadsheet/xls/ole_container.h"
#include "spreadsheet/xls/ptg.h"
#include "spreadsheet/xls/sheet_drawing.h"
#include "spreadsheet/xls/workbook_globals.h"

namespace spreadsheet::xls {

namespace {

constexpr std::uint16_t kSst = 0x00FC;

// Record types that describe cells; CheckIndex uses it to tell whether a DBCELL offset lands on a
// cell.
bool IsCellRecord(std::uint16_t type) {
  switch (type) {
    case rt::kBlank:
    case rt::kNumber:
    case rt::kLabel:
    case rt::kBoolErr:
    case rt::kRk:
    case rt::kLabelSst:
    case rt::kRString:
    case rt::kFormula:
    case rt::kMulRk:
    case rt::kMulBlank: return true;
    default: return false;
  }
}

std::string Number(double value) {
  char buffer[32];
  // 15 significant digits drop binary noise and trailing zeros, e.g. 0.1 prints "0.1" and 3.0
  // prints "3".
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

// The low two bits are flags: bit 1 marks a 30-bit integer in the upper bits, otherwise the upper
// 30 bits are the top of a double whose remaining bits are zero; bit 0 divides by 100. Example:
// 4939 = (1234 << 2) | 3, giving 1234 / 100 = 12.34.
std::string RkText(std::uint32_t rk) {
  double value = 0;
  if (rk & 2) {
    // The cast to a signed value keeps negative integers negative through the shift.
    value = static_cast<std::int32_t>(rk) >> 2;
  } else {
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32;
    std::memcpy(&value, &bits, 8);
  }
  if (rk & 1) value /= 100;
  return Number(value);
}

// Reads strings that may continue across CONTINUE records, where each continuation of the
// characters starts with a fresh flags byte.
class SegmentReader {
 public:
  // The segments are the SST body past its two 8 bytes of counts, then each following CONTINUE
  // body, in order.
  explicit SegmentReader(std::vector<ByteView> segments) : segments_(std::move(segments)) {}
  // Settles first, so a reader sitting exactly at the end of a segment moves on before the check.
  bool AtEnd() {
    Settle();
    return index_ >= segments_.size();
  }
  // Plain bytes, such as counts and flags, may straddle a segment boundary with no flags byte
  // between the halves.
  std::uint8_t Byte() {
    Settle();
    if (index_ >= segments_.size()) ThrowDamaged("the shared strings end early");
    return segments_[index_][pos_++];
  }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::uint32_t Long() { return Word() | (static_cast<std::uint32_t>(Word()) << 16); }
  void Skip(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Byte();
  }
  // A string is a 16-bit character count and a flags byte (bit 0 two-byte characters, bit 3 a run
  // count follows, bit 2 an extension size follows), then the characters, then 4 bytes per run and
  // the extension bytes.
  std::string String() {
    const std::size_t chars = Word();
    const std::uint8_t flags = Byte();
    bool high = flags & 1;
    const std::size_t runs = (flags & 0x08) ? Word() : 0;
    const std::size_t ext = (flags & 0x04) ? Long() : 0;
    std::string text;
    std::size_t done = 0;
    while (done < chars) {
      Settle();
      if (index_ >= segments_.size()) ThrowDamaged("the shared strings end early");
      // When the characters go on in a new segment, that segment starts with its own flags byte,
      // which sets the width for the rest. Example: 10 characters, 4 one-byte ones ending a
      // segment; the next starts with flags 0x01 and the other 6 take 12 bytes.
      if (pos_ == 0 && done > 0) high = Byte() & 1;
      const std::size_t width = high ? 2 : 1;
      const std::size_t available = (segments_[index_].size() - pos_) / width;
      const std::size_t take = std::min(available, chars - done);
      // Nothing can be taken when, say, a single byte is left but characters are two bytes wide.
      if (take == 0) ThrowDamaged("a shared string is cut short");
      text += DecodeString(segments_[index_].subspan(pos_, take * width), high);
      pos_ += take * width;
      done += take;
      // Forces a move to the next segment even if a stray byte is left, since the continued
      // characters always start a new segment.
      if (done < chars) Settle(true);
    }
    // Runs and extension data go through Byte, so they too may cross segment boundaries.
    Skip(4 * runs + ext);
    return text;
  }

 private:
  // Moves past exhausted segments; with `force_next`, it moves at least one segment even when
  // bytes remain, then only past empty ones.
  void Settle(bool force_next = false) {
    while (index_ < segments_.size() && (pos_ >= segments_[index_].size() || force_next)) {
      ++index_;
      pos_ = 0;
      force_next = false;
    }
  }
  std::vector<ByteView> segments_;
  std::size_t index_ = 0;
  std::size_t pos_ = 0;
};

// Only the globals are searched, and only the first SST is read.
std::vector<std::string> ReadSst(ByteView stream, std::size_t globals_end) {
  RecordCursor cursor(stream, 0);
  while (cursor.position() < globals_end) {
    const Record record = cursor.Next();
    if (record.type != kSst) continue;
    std::vector<ByteView> segments{record.data.subspan(std::min<std::size_t>(8, record.data.size()))};
    while (cursor.PeekType() == rt::kContinue) segments.push_back(cursor.Next().data);
    // The unique-string count at body offset 4 bounds how many strings are read.
    const std::size_t unique = U32(record.data, 4);
    SegmentReader reader(std::move(segments));
    std::vector<std::string> strings;
    try {
      while (strings.size() < unique && !reader.AtEnd()) strings.push_back(reader.String());
    } catch (const core::Error&) {
      // A view shows what it can: cells past a broken string table show "?".
    }
    // After a failure the strings read so far are returned, so earlier cells still show their
    // text.
    return strings;
  }
  return {};
}

std::string BuiltinName(int code) {
  static const char* const kNames[] = {"Consolidate_Area", "Auto_Open",      "Auto_Close",    "Extract",
                                       "Database",         "Criteria",       "Print_Area",    "Print_Titles",
                                       "Recorder",         "Data_Form",      "Auto_Activate", "Auto_Deactivate",
                                       "Sheet_Title",      "_FilterDatabase"};
  // Codes 0 to 13 have names; any other code shows as "Builtin" followed by its number.
  return code >= 0 && code < 14 ? kNames[code] : "Builtin" + std::to_string(code);
}

// A 16-bit count followed by 8-byte ranges of four 16-bit fields; `end`, when given, receives the
// offset just past the list.
std::vector<CellRange> Ranges(ByteView body, std::size_t at, std::size_t* end) {
  std::vector<CellRange> ranges;
  const std::size_t count = U16(body, at);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = at + 2 + 8 * i;
    ranges.push_back({U16(body, p), U16(body, p + 2), U16(body, p + 4), U16(body, p + 6)});
  }
  if (end) *end = at + 2 + 8 * count;
  return ranges;
}

// Returns the tokens after a 16-bit length at `cce_at`, or nothing when the body is too short for
// the length or for the tokens.
ByteView Tokens(ByteView body, std::size_t cce_at) {
  if (body.size() < cce_at + 2) return {};
  const std::size_t cce = U16(body, cce_at);
  if (body.size() - cce_at - 2 < cce) return {};
  return body.subspan(cce_at + 2, cce);
}

void CheckIndex(ByteView stream, const SheetEntry& entry, std::vector<std::string>& problems) {
  RecordCursor cursor(stream, entry.begin);
  // -1 stands for "no whole record header fits there" and never equals a record type.
  const auto type_at = [&stream](std::size_t position) -> int {
    if (position + 4 > stream.size()) return -1;
    return U16(stream, position);
  };
  int depth = 0;
  while (cursor.position() < entry.end) {
    const Record record = cursor.Next();
    if (record.type == rt::kBof) ++depth;
    if (record.type == rt::kEof) --depth;
    // Depth 1 is the sheet's own records; records inside embedded substreams such as charts are
    // skipped.
    if (depth != 1) continue;
    if (record.type == rt::kIndex && record.data.size() >= 16) {
      // The DEFCOLWIDTH position sits at body offset 12 and zero means none; the DBCELL positions
      // follow from 16.
      const std::uint32_t width = U32(record.data, 12);
      if (width != 0 && type_at(width) != rt::kDefColWidth)
        problems.push_back(entry.name + ": INDEX misses DEFCOLWIDTH");
      for (std::size_t at = 16; at + 4 <= record.data.size(); at += 4) {
        if (type_at(U32(record.data, at)) != rt::kDbCell) problems.push_back(entry.name + ": INDEX misses a DBCELL");
      }
    } else if (record.type == rt::kDbCell && record.data.size() >= 4) {
      // A DBCELL's first field is the distance back from its own start to the first ROW of its
      // block; zero skips the check.
      const std::uint32_t back = U32(record.data, 0);
      if (back == 0) continue;
      if (back > record.offset || type_at(record.offset - back) != rt::kRow) {
        problems.push_back(entry.name + ": DBCELL misses its first ROW");
        continue;
      }
      // The walk starts just past that ROW (20 bytes: 4-byte header plus 16-byte body) and adds
      // each 16-bit offset in turn; each landing point must hold a cell record or be the DBCELL
      // itself.
      std::size_t cell = record.offset - back + 20;
      for (std::size_t at = 4; at + 2 <= record.data.size(); at += 2) {
        cell += U16(record.data, at);
        if (cell != record.offset && !IsCellRecord(static_cast<std::uint16_t>(type_at(cell)))) {
          problems.push_back(entry.name + ": DBCELL misses a row's first cell");
          // One report per DBCELL is enough.
          break;
        }
      }
    }
  }
}

// What the drawing and the comments of a sheet hold, for checking that they agree.
struct DrawingTally {
  Bytes drawing;  // the MSODRAWING records joined
  std::size_t objects = 0, texts = 0;
  std::map<int, std::string> comment_texts;  // by object id
  int pending_comment = -1;                  // a comment OBJ waiting for its TXO
  bool text_next = false;                    // a comment's TXO was read: its text follows
  DrawingContinues continues;
  std::map<int, std::pair<int, int>> notes;  // object id -> cell
};

// OfficeArt containers must hold their stated lengths exactly, the drawing's shape count must
// match its shapes, and every shape with client data or text must have its OBJ or TXO record.
void CheckDrawing(const DrawingTally& tally, const std::string& sheet, std::vector<std::string>& problems) {
  const ByteView d = tally.drawing;
  // An empty drawing is correct only when the sheet has no OBJ records.
  if (d.empty()) {
    if (tally.objects > 0) problems.push_back(sheet + ": objects without a drawing");
    return;
  }
  std::size_t shapes = 0, client_data = 0, client_text = 0, counted = 0, rules = 0, rules_counted = 0;
  std::set<std::uint32_t> shape_ids, named_ids;  // shapes present, shapes that solver rules name
  // Ends of the containers that enclose the current position, innermost last.
  std::vector<std::size_t> ends;                 // of the open containers
  std::size_t pos = 0;
  while (pos + 8 <= d.size()) {
    while (!ends.empty() && pos == ends.back()) ends.pop_back();
    // Each record has a 16-bit version and instance field, a 16-bit type at +2 and a 32-bit body
    // length at +4.
    const std::size_t length = U32(d, pos + 4);
    const std::size_t end = pos + 8 + length;
    // A record must end within the drawing and within its innermost open container.
    if (end > d.size() || (!ends.empty() && end > ends.back())) {
      problems.push_back(sheet + ": a drawing record overruns its container");
      return;
    }
    switch (U16(d, pos + 2)) {
      case 0xF004: ++shapes; break;
      // The stated shape count is a 32-bit body field; when it appears more than once, the last
      // value wins.
      case 0xF008: counted = length >= 4 ? U32(d, pos + 8) : 0; break;
      case 0xF00A:
        if (length >= 4) shape_ids.insert(U32(d, pos + 8));
        break;
      // The stated rule count is the instance part, the upper 12 bits of the record's first word.
      case 0xF005: rules_counted += U16(d, pos) >> 4; break;
      case 0xF012:
        ++rules;
        if (length >= 16)
          for (std::size_t at : {12, 16, 20}) named_ids.insert(U32(d, pos + at));
        break;
      case 0xF014:
      case 0xF017:
        ++rules;
        if (length >= 8) named_ids.insert(U32(d, pos + 12));
        break;
      case 0xF011: ++client_data; break;
      case 0xF00D: ++client_text; break;
      default: break;
    }
    // Low four bits all set mark a container: the walk steps over its header only, into its
    // children, and remembers its end; other records are skipped whole.
    if ((U16(d, pos) & 0x0F) == 0x0F) {
      ends.push_back(end);
      pos += 8;
    } else {
      pos = end;
    }
  }
  // The walk must stop exactly at the drawing's end, and the first record's length plus its header
  // must cover the whole drawing.
  if (pos != d.size() || U32(d, 4) + 8 != d.size()) problems.push_back(sheet + ": the drawing's length is wrong");
  if (counted != shapes)
    problems.push_back(sheet + ": the drawing counts " + std::to_string(counted) + " shapes but holds " +
                       std::to_string(shapes));
  if (rules != rules_counted) problems.push_back(sheet + ": the solver counts its rules wrongly");
  named_ids.erase(0);  // a connector end left free
  // std::includes needs sorted ranges, which sets give; it checks that every named id is a present
  // shape id.
  if (!std::includes(shape_ids.begin(), shape_ids.end(), named_ids.begin(), named_ids.end())) {
    problems.push_back(sheet + ": a solver rule names a missing shape");
  }
  // Each client-data record must pair with one OBJ and each client-text record with one TXO.
  if (client_data != tally.objects) problems.push_back(sheet + ": shapes and OBJ records differ in number");
  if (client_text != tally.texts) problems.push_back(sheet + ": text boxes and TXO records differ in number");
}

SheetView ViewSheet(ByteView stream, const SheetEntry& entry, const std::vector<std::string>& sst,
                    const FormulaNames& names, std::vector<std::string>& problems) {
  SheetView sheet;
  sheet.name = entry.name;
  // A chart, macro sheet or module gives only its name.
  if (entry.kind != kWorksheet) return sheet;
  // The first pass maps each SHRFMLA or ARRAY record to the cell of the FORMULA just before it,
  // since an exp token names the shared formula or array by that cell.
  std::map<std::pair<int, int>, ByteView> masters;
  std::set<std::pair<int, int>> arrays;
  {
    RecordCursor cursor(stream, entry.begin);
    std::pair<int, int> last{-1, -1};
    int depth = 0;
    while (cursor.position() < entry.end) {
      const Record record = cursor.Next();
      if (record.type == rt::kBof) ++depth;
      if (record.type == rt::kEof) --depth;
      if (depth != 1) continue;
      if (record.type == rt::kFormula) last = {U16(record.data, 0), U16(record.data, 2)};
      if (record.type == rt::kShrFmla) masters[last] = record.data;
      // The comma operator stores the master and also marks the cell as an array.
      if (record.type == rt::kArray) masters[last] = record.data, arrays.insert(last);
    }
  }
  RecordCursor cursor(stream, entry.begin);
  int depth = 0;
  bool frozen = false;
  // A FORMULA with a string result takes its text from the next STRING record.
  std::pair<int, int> pending_string{-1, -1};
  int condfmt_base_row = 0, condfmt_base_col = 0;
  DrawingTally tally;
  // A second record for a cell already seen is reported, and the first entry is kept.
  const auto put = [&](int row, int column, CellEntry cell) {
    if (!sheet.cells.emplace(std::pair{row, column}, std::move(cell)).second) {
      problems.push_back(entry.name + ": cell " + CellText(row, column) + " given twice");
    }
  };
  while (cursor.position() < entry.end) {
    const Record record = cursor.Next();
    if (record.type == rt::kBof) ++depth;
    if (record.type == rt::kEof) --depth;
    if (depth != 1) continue;
    const ByteView d = record.data;
    // A TXO's text is taken only from the record right after it, and only when that record is a
    // CONTINUE; later CONTINUEs, such as formatting runs, are not read as text.
    if (record.type != rt::kContinue) tally.text_next = false;
    // Asked for every depth-1 record so that it can tell whether a CONTINUE carries drawing data.
    const bool drawing_continues = tally.continues.IsDrawing(record.type, d);
    switch (record.type) {
      case 0x005D:  // OBJ
        ++tally.objects;
        // An OBJ whose first subrecord has type 0x15 and object type 0x19 counts as a comment; its
        // object id at offset 6 waits for the TXO.
        tally.pending_comment = d.size() >= 8 && U16(d, 0) == 0x15 && U16(d, 4) == 0x19 ? U16(d, 6) : -1;
        if (const auto formulas = ObjectFormulas(d)) {
          for (const TokenRange& formula : *formulas)
            sheet.object_formulas.push_back(FormulaText(d.subspan(formula.at, formula.size), names));
        }
        break;
      case 0x01B6:  // TXO
        ++tally.texts;
        // The text length is the 16-bit field at body offset 10; with zero, no text CONTINUE is
        // expected.
        tally.text_next = tally.pending_comment >= 0 && d.size() >= 12 && U16(d, 10) > 0;
        // operator[] creates an empty text, so a comment with no text still counts as having its
        // object.
        if (tally.pending_comment >= 0) tally.comment_texts[tally.pending_comment];
        break;
      case rt::kContinue:
        if (drawing_continues) tally.drawing.insert(tally.drawing.end(), d.begin(), d.end());
        if (tally.text_next && !d.empty()) {
          const bool high = d[0] & 1;
          // The first byte is the flags byte; all the rest of the record is read as characters.
          tally.comment_texts[tally.pending_comment] = DecodeString(d.subspan(1), high);
          tally.pending_comment = -1;
        }
        tally.text_next = false;
        break;
      case rt::kDimensions:
        // Rows are 32-bit fields at 0 and 4, columns 16-bit fields at 8 and 10.
        sheet.dimensions = {static_cast<int>(U32(d, 0)), static_cast<int>(U32(d, 4)), U16(d, 8), U16(d, 10)};
        break;
      case rt::kRow: sheet.row_spans.emplace_back(U16(d, 2), U16(d, 4)); break;
      case rt::kNumber: {
        double value = 0;
        // The value is an 8-byte double after the row, column and format fields.
        std::memcpy(&value, d.data() + 6, 8);
        put(U16(d, 0), U16(d, 2), {Number(value), ""});
        break;
      }
      case rt::kRk: put(U16(d, 0), U16(d, 2), {RkText(U32(d, 6)), ""}); break;
      case rt::kLabelSst: {
        const std::size_t index = U32(d, 6);
        // An index past the strings read, including those lost to a broken SST, shows "?".
        put(U16(d, 0), U16(d, 2), {index < sst.size() ? sst[index] : "?", ""});
        break;
      }
      case rt::kLabel: {
        const std::size_t chars = U16(d, 6);
        const bool high = U8(d, 8) & 1;
        put(U16(d, 0), U16(d, 2),
            {DecodeString(d.subspan(9, std::min(d.size() - 9, chars * (high ? 2 : 1))), high), ""});
        break;
      }
      case rt::kBoolErr:
        // The byte at 7 says whether the byte at 6 is an error code or a boolean.
        put(U16(d, 0), U16(d, 2), {U8(d, 7) ? ErrorText(U8(d, 6)) : (U8(d, 6) ? "TRUE" : "FALSE"), ""});
        break;
      case rt::kBlank: put(U16(d, 0), U16(d, 2), {}); break;
      case rt::kMulRk:
      case rt::kMulBlank: {
        // Each MULRK entry is a format and an RK (6 bytes), each MULBLANK entry a format (2
        // bytes); the row, first column and last column take 6 bytes. Example: a 24-byte MULRK
        // holds (24 - 6) / 6 = 3 cells, so its last column must be the first plus 2.
        const std::size_t size = record.type == rt::kMulRk ? 6 : 2;
        const std::size_t count = (d.size() - 6) / size;
        if (U16(d, d.size() - 2) != U16(d, 2) + count - 1)
          problems.push_back(entry.name + ": a multiple-cell record's last column is wrong");
        for (std::size_t i = 0; i < count; ++i) {
          put(U16(d, 0), U16(d, 2) + static_cast<int>(i),
              {record.type == rt::kMulRk ? RkText(U32(d, 4 + 6 * i + 2)) : "", ""});
        }
        break;
      }
      case rt::kFormula: {
        const int row = U16(d, 0);
        const int column = U16(d, 2);
        CellEntry cell;
        // 0xFFFF in the top two bytes of the result marks a non-number; the byte at 6 gives the
        // kind, and kinds other than 0 to 2 leave the value empty.
        if (U16(d, 12) == 0xFFFF) {
          switch (U8(d, 6)) {
            case 0: pending_string = {row, column}; break;
            case 1: cell.value = U8(d, 8) ? "TRUE" : "FALSE"; break;
            case 2: cell.value = ErrorText(U8(d, 8)); break;
            default: break;
          }
        } else {
          double value = 0;
          std::memcpy(&value, d.data() + 6, 8);
          cell.value = Number(value);
        }
        const ByteView tokens = Tokens(d, 20);
        // A lone 5-byte exp token (row at 1, column at 3) stands for the formula of a master cell.
        // Array tokens follow a length at ARRAY offset 12, shared ones a length at SHRFMLA offset
        // 8 and are expanded for this cell.
        if (tokens.size() == 5 && tokens[0] == ptg::kExp) {
          const auto master = masters.find({U16(tokens, 1), U16(tokens, 3)});
          if (master == masters.end()) {
            cell.formula = "?";
          } else if (arrays.count(master->first)) {
            cell.formula = "{=" + FormulaText(Tokens(master->second, 12), names) + "}";
          } else {
            cell.formula = FormulaText(ExpandSharedTokens(Tokens(master->second, 8), row, column), names);
          }
        } else {
          cell.formula = FormulaText(tokens, names);
        }
        put(row, column, std::move(cell));
        break;
      }
      case rt::kString:
        if (pending_string.first >= 0) {
          const std::size_t chars = U16(d, 0);
          const bool high = U8(d, 2) & 1;
          // The formula cell was already added by `put`, so this fills in its value.
          sheet.cells[pending_string].value =
              DecodeString(d.subspan(3, std::min(d.size() - 3, chars * (high ? 2 : 1))), high);
          pending_string = {-1, -1};
        }
        break;
      case rt::kMergedCells: {
        const auto merges = Ranges(d, 0, nullptr);
        sheet.merges.insert(sheet.merges.end(), merges.begin(), merges.end());
        break;
      }
      case rt::kColInfo: sheet.column_infos.push_back({U16(d, 0), U16(d, 2), U16(d, 4)}); break;
      case rt::kHLink: sheet.hyperlinks.push_back({U16(d, 0), U16(d, 2), U16(d, 4), U16(d, 6)}); break;
      case rt::kCondFmt: {
        // CONDFMT may continue; its bounding range starts at body offset 4 and its ranges at 12.
        // The CF records that follow are shown relative to the bounding range's top-left cell.
        const Bytes body = WithContinues(cursor, record);
        RuleView rule;
        rule.ranges = Ranges(body, 12, nullptr);
        condfmt_base_row = U16(body, 4);
        condfmt_base_col = U16(body, 8);
        sheet.conditional_formats.push_back(std::move(rule));
        break;
      }
      case rt::kCf: {
        // A CF with no CONDFMT before it is ignored.
        if (sheet.conditional_formats.empty()) break;
        const std::size_t first = U16(d, 2), second = U16(d, 4);
        if (first + second + 6 > d.size()) break;
        // The two formulas, of the lengths at 2 and 4, are the last bytes of the record, one after
        // the other.
        const std::size_t at = d.size() - first - second;
        auto& formulas = sheet.conditional_formats.back().formulas;
        if (first) formulas.push_back(FormulaText(d.subspan(at, first), names, condfmt_base_row, condfmt_base_col));
        if (second)
          formulas.push_back(FormulaText(d.subspan(at + first, second), names, condfmt_base_row, condfmt_base_col));
        break;
      }
      case rt::kDv: {
        const Bytes body = WithContinues(cursor, record);
        std::size_t at = 4;
        // Skips four strings, each a 16-bit count, a flags byte and its characters, after the
        // 4-byte flags.
        for (int i = 0; i < 4; ++i) at += 3 + U16(body, at) * ((U8(body, at + 2) & 1) ? 2 : 1);
        std::vector<ByteView> formulas;
        for (int i = 0; i < 2; ++i) {
          // Each formula is a 16-bit length, 2 bytes that are skipped, then its tokens.
          const std::size_t cce = U16(body, at);
          formulas.push_back(ByteView(body).subspan(at + 4, cce));
          at += 4 + cce;
        }
        RuleView rule;
        rule.ranges = Ranges(body, at, nullptr);
        // The formulas are shown relative to the top-left cell of the first range, or A1 when
        // there is none.
        const int base_row = rule.ranges.empty() ? 0 : rule.ranges.front().row_first;
        const int base_col = rule.ranges.empty() ? 0 : rule.ranges.front().col_first;
        for (ByteView f : formulas) {
          if (!f.empty()) rule.formulas.push_back(FormulaText(f, names, base_row, base_col));
        }
        sheet.validations.push_back(std::move(rule));
        break;
      }
      case rt::kNote: {
        sheet.notes.emplace_back(U16(d, 0), U16(d, 2));
        // The comment text is found by this object id, so it must have been gathered from an OBJ
        // and TXO earlier in the sheet.
        const int id = U16(d, 6);
        if (!tally.notes.emplace(id, std::pair{U16(d, 0), U16(d, 2)}).second)
          problems.push_back(entry.name + ": two comments share an object");
        const auto text = tally.comment_texts.find(id);
        if (text == tally.comment_texts.end()) {
          problems.push_back(entry.name + ": a comment without its object");
        } else if (!sheet.note_texts.emplace(std::pair{U16(d, 0), U16(d, 2)}, text->second).second) {
          problems.push_back(entry.name + ": two comments on cell " + CellText(U16(d, 0), U16(d, 2)));
        }
        break;
      }
      case rt::kAutoFilterInfo: sheet.filter_arrows = U16(d, 0); break;
      case rt::kAutoFilter: sheet.filter_criteria.push_back(U16(d, 0)); break;
      // Bit 3 of WINDOW2 marks frozen panes; a PANE is read only after a WINDOW2 that sets it.
      case rt::kWindow2: frozen = U16(d, 0) & 0x0008; break;
      case rt::kPane:
        if (frozen) sheet.pane_columns = U16(d, 0);
        break;
      case rt::kSelection: {
        // SELECTION holds the pane, the active cell and its range index in the first 7 bytes, then
        // a count at 7 and 6-byte ranges: 16-bit rows and one-byte columns.
        const std::size_t count = U16(d, 7);
        for (std::size_t i = 0; i < count; ++i) {
          const std::size_t p = 9 + 6 * i;
          sheet.selection.push_back({U16(d, p), U16(d, p + 2), U8(d, p + 4), U8(d, p + 5)});
        }
        break;
      }
      case rt::kMsoDrawing: {
        const Bytes body = WithContinues(cursor, record);
        tally.drawing.insert(tally.drawing.end(), body.begin(), body.end());
        break;
      }
      default: break;
    }
  }
  // Both checks run after the walk, when all drawing data and OBJ and TXO counts are known.
  CheckIndex(stream, entry, problems);
  CheckDrawing(tally, entry.name, problems);
  const ByteView art = tally.drawing;
  // A second walk steps into containers and reads the anchor records; it stops rather than reading
  // past the joined drawing.
  for (std::size_t pos = 0; pos + 8 <= art.size();) {
    const std::size_t length = U32(art, pos + 4);
    if ((U16(art, pos) & 0x0F) == 0x0F) {
      pos += 8;
      continue;
    }
    // The bound `pos + 26` covers all 18 body bytes, so both values read lie within the drawing.
    if (U16(art, pos + 2) == 0xF010 && length >= 18 && pos + 26 <= art.size()) {
      sheet.anchors.emplace_back(U16(art, pos + 10), U16(art, pos + 18));
    }
    if (length > art.size() - pos - 8) break;
    pos += 8 + length;
  }
  // Each gathered comment text should have a NOTE; more texts than notes means a comment object
  // without its note.
  if (tally.notes.size() != tally.comment_texts.size())
    problems.push_back(entry.name + ": a comment object without its note");
  return sheet;
}

}  // namespace

WorkbookView ViewWorkbookStream(ByteView stream) {
  WorkbookView view;
  const WorkbookGlobals globals = ParseGlobals(stream);
  view.active_sheet = globals.active_sheet;
  FormulaNames names;
  // One label per EXTERNSHEET entry, in order, so that a 3D token's XTI index picks its sheet
  // label.
  for (const Xti& xti : globals.xtis) {
    if (xti.supbook != globals.internal_supbook) {
      names.xti_sheets.emplace_back("[external]");
      continue;
    }
    const auto sheet_name = [&globals](int index) {
      return index >= 0 && index < static_cast<int>(globals.sheets.size())
                 ? globals.sheets[static_cast<std::size_t>(index)].name
                 : std::string("#deleted");
    };
    // A span of sheets shows as "First:Last"; an index outside the sheets shows "#deleted".
    names.xti_sheets.push_back(xti.first_sheet == xti.last_sheet
                                   ? sheet_name(xti.first_sheet)
                                   : sheet_name(xti.first_sheet) + ":" + sheet_name(xti.last_sheet));
  }
  // Names are collected in a first pass and their formulas rendered in a second, because a formula
  // may refer to any name by index, including later ones.
  std::vector<ByteView> name_tokens;
  for (std::size_t offset : globals.names) {
    RecordCursor cursor(stream, offset);
    const Record record = cursor.Next();
    const ByteView d = record.data;
    NameView name;
    const std::size_t chars = U8(d, 3);
    const bool high = U8(d, 14) & 1;
    const std::size_t bytes = chars * (high ? 2 : 1);
    // A built-in name has no text, only its code at offset 15.
    if (U16(d, 0) & 0x0020) {
      name.name = BuiltinName(U8(d, 15));
    } else {
      name.name = DecodeString(d.subspan(15, std::min(bytes, d.size() - 15)), high);
    }
    name.sheet = U16(d, 8);
    names.defined_names.push_back(name.name);
    const std::size_t cce = U16(d, 4);
    // The tokens follow the name text; when they run past the record, the name gets no formula.
    name_tokens.push_back(15 + bytes + cce <= d.size() ? d.subspan(15 + bytes, cce) : ByteView{});
    view.names.push_back(std::move(name));
  }
  for (std::size_t i = 0; i < view.names.size(); ++i) view.names[i].formula = FormulaText(name_tokens[i], names);
  // The shared strings are read once and shared by every sheet.
  const std::vector<std::string> sst = ReadSst(stream, globals.end);
  for (const SheetEntry& entry : globals.sheets)
    view.sheets.push_back(ViewSheet(stream, entry, sst, names, view.problems));
  return view;
}

WorkbookView ViewWorkbookFile(const std::string& path) { return ViewWorkbookStream(ReadWorkbookStream(path)); }

}  // namespace spreadsheet::xls
