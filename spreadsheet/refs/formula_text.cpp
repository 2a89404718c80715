// A1 formula text: a tokenizer that finds the references, and the rewrites built on it.
#include "spreadsheet/refs/formula_text.h"

#include <charconv>
#include <optional>
#include <utility>

#include "spreadsheet/refs/cell_address.h"

namespace spreadsheet::refs {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Characters of names, function names and unquoted sheet names. Bytes of UTF-8 sequences count
// as letters so that unquoted non-ASCII sheet names stay whole.
bool IsNameChar(char c) {
  return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '\\' || c == '?' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameStart(char c) { return IsLetter(c) || c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80; }

// True when what follows position i cannot continue a reference: otherwise the letters and digits
// belong to a longer name (abc1x), a function call (LOG10(), a sheet prefix or a table.
bool EndsReference(std::string_view s, size_t i) {
  if (i >= s.size()) return true;
  const char c = s[i];
  return !(IsNameChar(c) || c == '$' || c == '(' || c == '[' || c == '!' || c == '\'');
}

struct Endpoint {
  int column = 0;
  bool column_absolute = false;
  int row = 0;
  bool row_absolute = false;
};

enum class RefKind { kCell, kArea, kColumns, kRows };

struct Reference {
  RefKind kind = RefKind::kCell;
  Endpoint first;  // the only endpoint of a single cell
  Endpoint last;
};

struct ColumnPart {
  int column;
  bool absolute;
  size_t end;
};

std::optional<ColumnPart> ParseColumnPart(std::string_view s, size_t i) {
  const bool absolute = i < s.size() && s[i] == '$';
  if (absolute) ++i;
  const size_t begin = i;
  while (i < s.size() && IsLetter(s[i])) ++i;
  const auto column = ColumnFromLetters(s.substr(begin, i - begin));
  if (!column) return std::nullopt;
  return ColumnPart{*column, absolute, i};
}

struct RowPart {
  int row;
  bool absolute;
  size_t end;
};

std::optional<RowPart> ParseRowPart(std::string_view s, size_t i) {
  const bool absolute = i < s.size() && s[i] == '$';
  if (absolute) ++i;
  const size_t begin = i;
  long row = 0;
  while (i < s.size() && IsDigit(s[i])) {
    row = row * 10 + (s[i] - '0');
    if (row > kMaxRow) return std::nullopt;
    ++i;
  }
  if (i == begin || row < 1) return std::nullopt;
  return RowPart{static_cast<int>(row), absolute, i};
}

std::optional<std::pair<Endpoint, size_t>> ParseCell(std::string_view s, size_t i) {
  const auto column = ParseColumnPart(s, i);
  if (!column) return std::nullopt;
  const auto row = ParseRowPart(s, column->end);
  if (!row) return std::nullopt;
  return std::pair{Endpoint{column->column, column->absolute, row->row, row->absolute}, row->end};
}

// A cell, an area, a span of whole columns or of whole rows starting at i, with its end.
std::optional<std::pair<Reference, size_t>> ParseReference(std::string_view s, size_t i) {
  if (const auto first = ParseCell(s, i)) {
    const size_t colon = first->second;
    if (colon < s.size() && s[colon] == ':') {
      if (const auto last = ParseCell(s, colon + 1); last && EndsReference(s, last->second)) {
        return std::pair{Reference{RefKind::kArea, first->first, last->first}, last->second};
      }
    }
    if (EndsReference(s, colon)) return std::pair{Reference{RefKind::kCell, first->first, {}}, colon};
    return std::nullopt;
  }
  if (const auto first = ParseColumnPart(s, i); first && first->end < s.size() && s[first->end] == ':') {
    if (const auto last = ParseColumnPart(s, first->end + 1); last && EndsReference(s, last->end)) {
      return std::pair{
          Reference{
              RefKind::kColumns, {first->column, first->absolute, 0, false}, {last->column, last->absolute, 0, false}},
          last->end};
    }
  }
  if (const auto first = ParseRowPart(s, i); first && first->end < s.size() && s[first->end] == ':') {
    if (const auto last = ParseRowPart(s, first->end + 1); last && EndsReference(s, last->end)) {
      return std::pair{
          Reference{RefKind::kRows, {0, false, first->row, first->absolute}, {0, false, last->row, last->absolute}},
          last->end};
    }
  }
  return std::nullopt;
}

void AppendColumn(std::string& out, const Endpoint& e) {
  char letters[3];
  if (e.column_absolute) out += '$';
  out.append(letters, WriteColumnLetters(e.column, letters));
}

void AppendRow(std::string& out, const Endpoint& e) {
  char digits[12];
  if (e.row_absolute) out += '$';
  out.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, e.row).ptr - digits));
}

// A reference written into `out` as a formula writes it; a rewrite makes many, so no string of
// its own is made for each.
void AppendReference(std::string& out, const Reference& ref) {
  switch (ref.kind) {
    case RefKind::kCell:
      AppendColumn(out, ref.first);
      AppendRow(out, ref.first);
      return;
    case RefKind::kArea:
      AppendColumn(out, ref.first);
      AppendRow(out, ref.first);
      out += ':';
      AppendColumn(out, ref.last);
      AppendRow(out, ref.last);
      return;
    case RefKind::kColumns:
      AppendColumn(out, ref.first);
      out += ':';
      AppendColumn(out, ref.last);
      return;
    case RefKind::kRows:
      AppendRow(out, ref.first);
      out += ':';
      AppendRow(out, ref.last);
      return;
  }
}

std::string FormatReference(const Reference& ref) {
  std::string out;
  AppendReference(out, ref);
  return out;
}

enum class Shift { kUnchanged, kMoved, kDeleted };

// Applies a column deletion to a reference known to point at the edited sheet.
Shift ShiftForDeletion(Reference& ref, const ColumnDeletion& deletion) {
  if (ref.kind == RefKind::kRows) return Shift::kUnchanged;
  if (ref.kind == RefKind::kCell) {
    const auto column = deletion.Shift(ref.first.column);
    if (!column) return Shift::kDeleted;
    if (*column == ref.first.column) return Shift::kUnchanged;
    ref.first.column = *column;
    return Shift::kMoved;
  }
  // A range written right to left is read as the spreadsheet application reads it: left column
  // first, each column keeping its own $ marker.
  bool moved = false;
  if (ref.first.column > ref.last.column) {
    std::swap(ref.first.column, ref.last.column);
    std::swap(ref.first.column_absolute, ref.last.column_absolute);
    moved = true;
  }
  const auto span = deletion.Span(ref.first.column, ref.last.column);
  if (!span) return Shift::kDeleted;
  moved = moved || span->first != ref.first.column || span->second != ref.last.column;
  ref.first.column = span->first;
  ref.last.column = span->second;
  return moved ? Shift::kMoved : Shift::kUnchanged;
}

// Moves the relative parts of one endpoint; false when it leaves the sheet.
bool TranslateEndpoint(Endpoint& e, bool has_row, bool has_column, int row_offset, int column_offset) {
  if (has_row && !e.row_absolute) {
    const long row = static_cast<long>(e.row) + row_offset;
    if (row < 1 || row > kMaxRow) return false;
    e.row = static_cast<int>(row);
  }
  if (has_column && !e.column_absolute) {
    const long column = static_cast<long>(e.column) + column_offset;
    if (column < 1 || column > kMaxColumn) return false;
    e.column = static_cast<int>(column);
  }
  return true;
}

bool TranslateReference(Reference& ref, int row_offset, int column_offset) {
  const bool has_row = ref.kind != RefKind::kColumns;
  const bool has_column = ref.kind != RefKind::kRows;
  if (!TranslateEndpoint(ref.first, has_row, has_column, row_offset, column_offset)) return false;
  if (ref.kind == RefKind::kCell) return true;
  return TranslateEndpoint(ref.last, has_row, has_column, row_offset, column_offset);
}

enum class Qualifier { kNone, kSheet, kSheetSpan, kExternal };

// One reference found in a formula, with the sheet qualifier written before it.
struct FoundReference {
  std::string_view text;    // as written, qualifier included
  std::string_view prefix;  // the qualifier as written, up to and including '!'
  Qualifier qualifier = Qualifier::kNone;
  std::string first_sheet;  // unquoted; for kSheet the only one
  std::string last_sheet;
  Reference ref;
};

size_t NameEnd(std::string_view s, size_t i) {
  while (i < s.size() && IsNameChar(s[i])) ++i;
  return i;
}

// End of a "..." literal starting at i ("" is a quote inside it), or npos when unterminated.
size_t StringEnd(std::string_view s, size_t i) {
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != '"') continue;
    if (j + 1 < s.size() && s[j + 1] == '"') {
      ++j;
      continue;
    }
    return j + 1;
  }
  return std::string_view::npos;
}

// End of a [...] group starting at i: an external workbook index or a structured reference, whose
// brackets nest and where ' escapes the next character.
size_t BracketEnd(std::string_view s, size_t i) {
  int depth = 0;
  for (size_t j = i; j < s.size(); ++j) {
    if (s[j] == '\'') {
      ++j;
    } else if (s[j] == '[') {
      ++depth;
    } else if (s[j] == ']' && --depth == 0) {
      return j + 1;
    }
  }
  return std::string_view::npos;
}

// End of an array constant {1,"a";2,3} starting at i; its strings may hold braces.
size_t ArrayEnd(std::string_view s, size_t i) {
  for (size_t j = i + 1; j < s.size();) {
    if (s[j] == '}') return j + 1;
    if (s[j] == '"') {
      j = StringEnd(s, j);
      if (j == std::string_view::npos) return j;
    } else {
      ++j;
    }
  }
  return std::string_view::npos;
}

// End of an error literal (#REF!, #N/A, #DIV/0!, #NAME?, #GETTING_DATA) or of a lone '#'.
size_t ErrorEnd(std::string_view s, size_t i) {
  size_t j = i + 1;
  while (j < s.size() && (IsLetter(s[j]) || IsDigit(s[j]) || s[j] == '_' || s[j] == '/')) ++j;
  if (j > i + 1 && j < s.size() && (s[j] == '!' || s[j] == '?')) ++j;
  return j;
}

size_t NumberEnd(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && IsDigit(s[j])) ++j;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && IsDigit(s[j])) ++j;
  }
  if (j < s.size() && (s[j] == 'E' || s[j] == 'e')) {
    size_t k = j + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (k < s.size() && IsDigit(s[k])) {
      while (k < s.size() && IsDigit(s[k])) ++k;
      j = k;
    }
  }
  // Letters glued to a number make no reference; keep them with it.
  return NameEnd(s, j);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Tables whose structured references a rewrite adjusts, and the table a formula stands in.
struct TableContext {
  const std::vector<TableEdit>& tables;
  std::string_view host_table;
};

// Walks a formula, passing every reference to rewrite and copying everything else as written.
// rewrite(found, out) appends the replacement for a reference to out and returns true, or
// returns false (appending nothing) to keep it as written.
// With a table context, structured references to its tables are adjusted too.
// Run gives nullopt when the text does not tokenize (unterminated string, quote, bracket or array).
template <typename ReferenceRewrite>
class FormulaRewriter {
 public:
  FormulaRewriter(std::string_view formula, const ReferenceRewrite& rewrite, const TableContext* tables = nullptr)
      : s_(formula), rewrite_(rewrite), tables_(tables) {}

  std::optional<std::string> Run() {
    out_.reserve(s_.size() + 8);
    size_t i = 0;
    while (i < s_.size()) {
      const size_t next = Step(i);
      if (next == std::string_view::npos) return std::nullopt;
      i = next;
    }
    return std::move(out_);
  }

 private:
  size_t Copy(size_t begin, size_t end) {
    if (end == std::string_view::npos) return end;
    out_.append(s_.substr(begin, end - begin));
    return end;
  }

  // Handles the token at i and returns where the next one starts.
  size_t Step(size_t i) {
    const char c = s_[i];
    if (c == '"') return Copy(i, StringEnd(s_, i));
    if (c == '{') return Copy(i, ArrayEnd(s_, i));
    if (c == '#') return Copy(i, ErrorEnd(s_, i));
    if (c == '\'') return QuotedQualifier(i);
    if (c == '[') return Bracket(i);
    if (c == '$' || IsNameStart(c) || IsDigit(c) || c == '.') return Word(i);
    return Copy(i, i + 1);
  }

  size_t QuotedQualifier(size_t i) {
    std::string name;
    size_t j = i + 1;
    for (;; ++j) {
      if (j >= s_.size()) return std::string_view::npos;
      if (s_[j] != '\'') {
        name.push_back(s_[j]);
      } else if (j + 1 < s_.size() && s_[j + 1] == '\'') {
        name.push_back('\'');
        ++j;
      } else {
        break;
      }
    }
    // Outside a qualifier a quote has no meaning in a formula.
    if (j + 1 >= s_.size() || s_[j + 1] != '!') return std::string_view::npos;
    const size_t body = j + 2;
    // Sheet names cannot hold ':' or '[', so these mark a sheet span and another workbook
    // ('[1]Sheet 1'!A1, 'C:\dir\[book.xlsx]Sheet 1'!A1).
    if (name.find('[') != std::string::npos) {
      return Qualified(i, body, Qualifier::kExternal, {}, {});
    }
    if (const size_t colon = name.find(':'); colon != std::string::npos) {
      return Qualified(i, body, Qualifier::kSheetSpan, name.substr(0, colon), name.substr(colon + 1));
    }
    return Qualified(i, body, Qualifier::kSheet, name, {});
  }

  // [1]Sheet1!A1 and [1]!Name refer to another workbook; any other bracket group here is an
  // unqualified structured reference ([@Col]), which means the table holding the formula.
  size_t Bracket(size_t i) {
    const size_t end = BracketEnd(s_, i);
    if (end == std::string_view::npos) return end;
    size_t j = NameEnd(s_, end);
    if (j < s_.size() && s_[j] == ':') j = NameEnd(s_, j + 1);
    if (j < s_.size() && s_[j] == '!') return Qualified(i, j + 1, Qualifier::kExternal, {}, {});
    if (tables_ != nullptr && !tables_->host_table.empty()) {
      return Structured(i, i, end, tables_->host_table);
    }
    return Copy(i, end);
  }

  // A name directly followed by a bracket group: a structured reference to that table.
  size_t TableReference(size_t begin, size_t name_end) {
    const size_t end = BracketEnd(s_, name_end);
    if (end == std::string_view::npos) return end;
    if (tables_ == nullptr) return Copy(begin, end);
    return Structured(begin, name_end, end, s_.substr(begin, name_end - begin));
  }

  // Structured reference s_[begin, end) to `table`, whose bracket part starts at `brackets`.
  size_t Structured(size_t begin, size_t brackets, size_t end, std::string_view table) {
    const TableEdit* edit = FindTable(tables_->tables, table);
    if (edit == nullptr) return Copy(begin, end);
    if (auto adjusted = AdjustStructuredReference(s_.substr(brackets, end - brackets), *edit)) {
      out_.append(s_.substr(begin, brackets - begin));
      out_.append(*adjusted);
    } else {
      out_.append("#REF!");
    }
    return end;
  }

  size_t Word(size_t i) {
    if (s_[i] != '$') {
      const size_t name_end = NameEnd(s_, i);
      if (name_end > i && name_end < s_.size()) {
        const std::string_view first = s_.substr(i, name_end - i);
        if (s_[name_end] == '!') {
          return Qualified(i, name_end + 1, Qualifier::kSheet, std::string(first), {});
        }
        if (s_[name_end] == ':') {
          const size_t last_end = NameEnd(s_, name_end + 1);
          if (last_end > name_end + 1 && last_end < s_.size() && s_[last_end] == '!') {
            return Qualified(i, last_end + 1, Qualifier::kSheetSpan, std::string(first),
                             std::string(s_.substr(name_end + 1, last_end - name_end - 1)));
          }
        }
      }
    }
    if (auto found = ParseReference(s_, i)) {
      return Emit(i, i, found->second, Qualifier::kNone, {}, {}, found->first);
    }
    if (IsDigit(s_[i]) || s_[i] == '.') return Copy(i, NumberEnd(s_, i));
    if (s_[i] == '$') return std::string_view::npos;
    const size_t name_end = NameEnd(s_, i);
    if (name_end < s_.size() && s_[name_end] == '[') return TableReference(i, name_end);
    // The bare name of a table means its data; with the whole table gone it is #REF!.
    if (tables_ != nullptr && (name_end >= s_.size() || s_[name_end] != '(')) {
      const TableEdit* table = FindTable(tables_->tables, s_.substr(i, name_end - i));
      if (table != nullptr && table->WhollyDeleted()) {
        out_.append("#REF!");
        return name_end;
      }
    }
    // A name, a function name, TRUE/FALSE; a following '(' is handled as its own token.
    return Copy(i, name_end);
  }

  // What follows a qualifier that ends just before body.
  size_t Qualified(size_t begin, size_t body, Qualifier qualifier, std::string first, std::string last) {
    if (auto found = ParseReference(s_, body)) {
      return Emit(begin, body, found->second, qualifier, std::move(first), std::move(last), found->first);
    }
    if (body < s_.size() && s_[body] == '#') return Copy(begin, ErrorEnd(s_, body));
    if (body < s_.size() && IsNameStart(s_[body])) {
      // A table of another workbook ([1]!Sales[Amount]) is not one of ours.
      size_t end = NameEnd(s_, body);
      if (end < s_.size() && s_[end] == '[') end = BracketEnd(s_, end);
      return Copy(begin, end);
    }
    return std::string_view::npos;
  }

  size_t Emit(size_t begin, size_t body, size_t end, Qualifier qualifier, std::string first, std::string last,
              const Reference& ref) {
    FoundReference found{s_.substr(begin, end - begin),
                         s_.substr(begin, body - begin),
                         qualifier,
                         std::move(first),
                         std::move(last),
                         ref};
    if (!rewrite_(found, out_)) out_.append(found.text);
    return end;
  }

  std::string_view s_;
  const ReferenceRewrite& rewrite_;
  const TableContext* tables_;
  std::string out_;
};

template <typename ReferenceRewrite>
std::string RewriteOrKeep(std::string_view formula, const ReferenceRewrite& rewrite,
                          const TableContext* tables = nullptr) {
  auto result = FormulaRewriter<ReferenceRewrite>(formula, rewrite, tables).Run();
  return result ? std::move(*result) : std::string(formula);
}

int SheetIndex(const FormulaSite& site, std::string_view name) {
  if (site.sheet_names == nullptr) return -1;
  const auto& names = *site.sheet_names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (EqualsIgnoringAsciiCase(names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

bool PointsAtEditedSheet(const FoundReference& found, const FormulaSite& site) {
  switch (found.qualifier) {
    case Qualifier::kNone: return site.host_sheet >= 0 && site.host_sheet == site.edited_sheet;
    case Qualifier::kSheet: return SheetIndex(site, found.first_sheet) == site.edited_sheet;
    case Qualifier::kSheetSpan:
      // A span over several sheets holds one address for all of them. Deleting columns in one
      // of them cannot move that address without breaking it for the others, so the spreadsheet
      // application leaves such a reference as it is (it adjusts it only when the same columns
      // go from every sheet of the span at once, which a single-sheet delete never does). A
      // span that names only the edited sheet is a plain reference to it.
      return SheetIndex(site, found.first_sheet) == site.edited_sheet &&
             SheetIndex(site, found.last_sheet) == site.edited_sheet;
    case Qualifier::kExternal: return false;
  }
  return false;
}

}  // namespace

std::string AdjustFormulaForColumnDeletion(std::string_view formula, const FormulaSite& site,
                                           const ColumnDeletion& deletion) {
  const auto rewrite = [&](FoundReference& found, std::string& out) {
    if (!PointsAtEditedSheet(found, site)) return false;
    switch (ShiftForDeletion(found.ref, deletion)) {
      case Shift::kUnchanged: return false;
      case Shift::kDeleted:
        out.append(found.prefix);
        out.append("#REF!");
        return true;
      case Shift::kMoved:
        out.append(found.prefix);
        AppendReference(out, found.ref);
        return true;
    }
    return false;
  };
  if (site.tables != nullptr && !site.tables->empty()) {
    const TableContext tables{*site.tables, site.host_table};
    return RewriteOrKeep(formula, rewrite, &tables);
  }
  return RewriteOrKeep(formula, rewrite);
}

std::string TranslateFormula(std::string_view formula, int row_offset, int column_offset) {
  if (row_offset == 0 && column_offset == 0) return std::string(formula);
  const auto rewrite = [&](FoundReference& found, std::string& out) {
    out.append(found.prefix);
    if (!TranslateReference(found.ref, row_offset, column_offset))
      out.append("#REF!");
    else
      AppendReference(out, found.ref);
    return true;
  };
  return RewriteOrKeep(formula, rewrite);
}

std::optional<std::string> AdjustRange(std::string_view range, const ColumnDeletion& deletion) {
  auto found = ParseReference(range, 0);
  if (!found || found->second != range.size()) return std::string(range);
  switch (ShiftForDeletion(found->first, deletion)) {
    case Shift::kUnchanged: return std::string(range);
    case Shift::kDeleted: return std::nullopt;
    case Shift::kMoved: return FormatReference(found->first);
  }
  return std::string(range);
}

std::string AdjustRangeList(std::string_view ranges, const ColumnDeletion& deletion) {
  std::string out;
  size_t i = 0;
  while (i < ranges.size()) {
    while (i < ranges.size() && (ranges[i] == ' ' || ranges[i] == '\t' || ranges[i] == '\n' || ranges[i] == '\r')) {
      ++i;
    }
    size_t end = i;
    while (end < ranges.size() && ranges[end] != ' ' && ranges[end] != '\t' && ranges[end] != '\n' &&
           ranges[end] != '\r') {
      ++end;
    }
    if (end == i) break;
    if (auto adjusted = AdjustRange(ranges.substr(i, end - i), deletion)) {
      if (!out.empty()) out.push_back(' ');
      out.append(*adjusted);
    }
    i = end;
  }
  return out;
}

}  // namespace spreadsheet::refs
