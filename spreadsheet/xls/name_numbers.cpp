// Defined names by number: the formulas that refer to them, and taking NAME records out with the numbers following.
#include "spreadsheet/xls/name_numbers.h"

#include <iterator>
#include <optional>
#include <set>

#include "core/error.h"
#include "spreadsheet/xls/cell_records.h"
#include "spreadsheet/xls/object_records.h"
#include "spreadsheet/xls/ptg.h"
#include "spreadsheet/xls/workbook_globals.h"

namespace spreadsheet::xls {
namespace {

constexpr std::uint8_t kPtgName = 0x23, kPtgNameX = 0x39;
// Table features, whose calculated-column formulas are not read here.
constexpr std::uint16_t kFeat11 = 0x0872, kList12 = 0x0877, kFeat12 = 0x0878;
// A TXO of this size ends with an empty link formula; a longer one may link its text.
constexpr std::size_t kPlainTxo = 18;

// Every formula of the workbook that can refer to a defined name. Reading stops at the first
// one that cannot be found or bounded for sure.
class FormulaFinder {
 public:
  explicit FormulaFinder(ByteView stream) : stream_(stream) {}

  std::optional<std::vector<TokenRange>> Find(const WorkbookGlobals& globals) {
    for (std::size_t offset : globals.names) {
      RecordCursor cursor(stream_, offset);
      const Record record = cursor.Next();
      if (cursor.PeekType() == rt::kContinue || record.data.size() < 15) return std::nullopt;
      const std::size_t chars = U8(record.data, 3);
      const std::size_t tokens_at = 15 + chars * ((U8(record.data, 14) & 1) ? 2 : 1);
      if (!Add(record, tokens_at, U16(record.data, 4))) return std::nullopt;
    }
    for (const SheetEntry& sheet : globals.sheets) {
      RecordCursor cursor(stream_.first(sheet.end), sheet.begin);
      while (!cursor.AtEnd()) {
        const Record record = cursor.Next();
        if (!Read(record, cursor.PeekType() == rt::kContinue)) return std::nullopt;
      }
    }
    return std::move(found_);
  }

 private:
  // A record of a sheet (its embedded charts included); false when a formula in it cannot be read.
  bool Read(const Record& record, bool continued) {
    const ByteView body = record.data;
    const std::uint16_t type = IsEarlierFormula(record.type) ? rt::kFormula : record.type;
    const bool with_formula = type == rt::kShrFmla || type == rt::kArray || type == rt::kCf || type == rt::kCf12 ||
                              type == rt::kDv || type == rt::kBrai;
    if (with_formula && continued) return false;
    switch (type) {
      case rt::kFormula: return Counted(record, 20);
      case rt::kShrFmla: return Counted(record, 8);
      case rt::kArray: return Counted(record, 12);
      case rt::kBrai: return Counted(record, 6);
      case rt::kCf: {
        if (body.size() < 6) return false;
        const std::size_t first = U16(body, 2), second = U16(body, 4);
        if (body.size() - 6 < first + second) return false;
        const std::size_t at = body.size() - first - second;
        return Add(record, at, first) && Add(record, at + first, second);
      }
      case rt::kCf12: {
        if (body.size() < 22) return false;
        const std::size_t first = U16(body, 14), second = U16(body, 16), format = U32(body, 18);
        if (format >= body.size()) return false;
        const std::size_t at = 22 + (format == 0 ? 2 : format);
        return Add(record, at, first) && Add(record, at + first, second) && Counted(record, at + first + second);
      }
      case rt::kDv: {
        std::size_t at = 4;
        for (int i = 0; i < 4; ++i) {
          if (body.size() < at + 3) return false;
          at += 3 + U16(body, at) * ((U8(body, at + 2) & 1) ? std::size_t{2} : std::size_t{1});
        }
        for (int i = 0; i < 2; ++i) {
          if (body.size() < at + 4) return false;
          const std::size_t cce = U16(body, at);
          if (!Add(record, at + 4, cce)) return false;
          at += 4 + cce;
        }
        return true;
      }
      case kObj: return Object(record);
      case kTxo: return body.size() < kPlainTxo || (body.size() == kPlainTxo && U16(body, 16) == 0);
      case kFeat11:
      case kList12:
      case kFeat12: return false;
      default: return true;
    }
  }

  // OBJ: a control's link, a picture's formula, a list box's source range, a macro.
  bool Object(const Record& record) {
    const auto formulas = ObjectFormulas(record.data);
    if (!formulas) return false;
    for (const TokenRange& formula : *formulas) {
      if (!Add(record, formula.at, formula.size)) return false;
    }
    return true;
  }

  bool Counted(const Record& record, std::size_t cce_at) {
    return record.data.size() >= cce_at + 2 && Add(record, cce_at + 2, U16(record.data, cce_at));
  }

  bool Add(const Record& record, std::size_t at, std::size_t size) {
    if (at > record.data.size() || record.data.size() - at < size) return false;
    found_.push_back({record.offset + 4 + at, size});
    return true;
  }

  ByteView stream_;
  std::vector<TokenRange> found_;
};

// The name numbers (from 1) of the tokens that refer to this workbook's names, with where each
// stands; nullopt when a formula cannot be walked to its end.
struct NameToken {
  std::size_t at = 0;  // of the 16-bit number
  std::uint16_t number = 0;
};
std::optional<std::vector<NameToken>> NameTokens(ByteView stream, const WorkbookGlobals& globals,
                                                 const std::vector<TokenRange>& formulas) {
  std::vector<NameToken> tokens;
  for (const TokenRange& formula : formulas) {
    const ByteView rgce = stream.subspan(formula.at, formula.size);
    std::size_t pos = 0;
    while (pos < rgce.size()) {
      const auto size = TokenDataSize(rgce, pos);
      if (!size) return std::nullopt;
      const std::uint8_t id = rgce[pos];
      if (id >= 0x20 && ptg::Base(id) == kPtgName) {
        tokens.push_back({formula.at + pos + 1, U16(rgce, pos + 1)});
      } else if (id >= 0x20 && ptg::Base(id) == kPtgNameX) {
        // Through an entry for this workbook the number counts its NAME records; through any
        // other it counts the external names of another book or add-in.
        const std::size_t xti = U16(rgce, pos + 1);
        if (xti >= globals.xtis.size()) return std::nullopt;
        if (globals.internal_supbook >= 0 && globals.xtis[xti].supbook == globals.internal_supbook)
          tokens.push_back({formula.at + pos + 3, U16(rgce, pos + 3)});
      }
      pos += 1 + *size;
    }
  }
  return tokens;
}

}  // namespace

Bytes RemoveNames(Bytes stream, const std::vector<std::size_t>& names) {
  if (names.empty()) return stream;
  const WorkbookGlobals globals = ParseGlobals(stream);
  std::optional<std::vector<NameToken>> tokens;
  try {
    if (const auto formulas = FormulaFinder(stream).Find(globals)) tokens = NameTokens(stream, globals, *formulas);
  } catch (const core::Error&) {
    // A formula that runs past its record: nothing can be renumbered safely.
  }
  if (!tokens) return stream;

  std::set<std::size_t> referred;
  for (const NameToken& token : *tokens) referred.insert(token.number);
  std::set<std::size_t> removed;  // numbered from 1, as tokens count them
  for (std::size_t name : names) {
    if (name >= globals.names.size() || referred.count(name + 1)) continue;
    RecordCursor cursor(stream, globals.names[name]);
    cursor.Next();
    if (cursor.PeekType() != rt::kContinue) removed.insert(name + 1);
  }
  if (removed.empty()) return stream;

  for (const NameToken& token : *tokens) {
    const auto before = static_cast<std::size_t>(std::distance(removed.begin(), removed.lower_bound(token.number)));
    PutU16(stream, token.at, static_cast<std::uint16_t>(token.number - before));
  }
  // From the last back, so that the offsets of those before stay right.
  for (const std::size_t number : std::vector<std::size_t>(removed.rbegin(), removed.rend())) {
    const std::size_t offset = globals.names[number - 1];
    const std::size_t end = offset + 4 + U16(stream, offset + 2);
    stream.erase(stream.begin() + static_cast<std::ptrdiff_t>(offset),
                 stream.begin() + static_cast<std::ptrdiff_t>(end));
    ShiftStreamPositions(stream, end, -static_cast<std::int64_t>(end - offset));
  }
  return stream;
}

}  // namespace spreadsheet::xls
