// OpenFormula references and ODF cell address lists, moved for a column deletion.
#include "spreadsheet/ods/of_refs.h"

#include "spreadsheet/refs/cell_address.h"

namespace spreadsheet::ods {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The end of a single-quoted name starting at `at` (which holds the quote), past its closing
// quote; '' inside stands for one quote. npos when it is not closed.
size_t QuotedEnd(std::string_view text, size_t at) {
  // Scanning starts after the opening quote, and a doubled quote is skipped as a pair. For
  // 'It''s'.A1 with at = 0, the quotes at 3 and 4 are skipped and the result is 7, just past the
  // closing quote.
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] != '\'') continue;
    if (i + 1 < text.size() && text[i + 1] == '\'') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

// Drops the outer quotes and collapses each doubled quote, so 'It''s' becomes It's.
std::string Unquote(std::string_view quoted) {
  std::string out;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    out += quoted[i];
    if (quoted[i] == '\'' && quoted[i + 1] == '\'') ++i;
  }
  return out;
}

// Splits at top-level occurrences of `sep` (outside single quotes).
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char sep) {
  // Quoted runs are stepped over whole, so a separator inside a sheet name never splits. An
  // unclosed quote stops the scan, leaving the rest as the last part. The last part is always
  // pushed, so empty text gives one empty part.
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      size_t end = QuotedEnd(text, i);
      if (end == std::string_view::npos) break;
      i = end - 1;
    } else if (text[i] == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

// With no name the reference takes `otherwise`: the host sheet for a first end, or the first end's
// sheet for a second end. An unknown name or a missing sheet list gives -1, which never equals the
// edited sheet, so such references are kept.
int SheetIndex(const RefSite& site, const std::optional<std::string>& name, int otherwise) {
  if (!name) return otherwise;
  if (!site.sheet_names) return -1;
  for (size_t i = 0; i < site.sheet_names->size(); ++i)
    if ((*site.sheet_names)[i] == *name) return static_cast<int>(i);
  return -1;
}

enum class Outcome { kKept, kMoved, kDeleted };

// One reference or range ("$Sheet1.A1:.C5"): adjusted in place when it points at the edited sheet.
Outcome AdjustRange(std::vector<OdfAddress>& ends, const RefSite& site, const refs::ColumnDeletion& deletion) {
  int first_sheet = SheetIndex(site, ends[0].sheet, site.host_sheet);
  if (first_sheet != site.edited_sheet) return Outcome::kKept;
  // A range whose second end names a different sheet spans sheets and is left alone.
  if (ends.size() == 2 && SheetIndex(site, ends[1].sheet, first_sheet) != site.edited_sheet) return Outcome::kKept;
  // A #REF! column or a row-only address (column 0) has no column to move.
  for (const auto& end : ends)
    if (end.column_error || end.column == 0) return Outcome::kKept;
  if (ends.size() == 1) {
    auto moved = deletion.Shift(ends[0].column);
    if (!moved) return Outcome::kDeleted;
    // An unchanged column counts as kept, so the caller keeps the original spelling rather than
    // reformatting.
    if (*moved == ends[0].column) return Outcome::kKept;
    ends[0].column = *moved;
    return Outcome::kMoved;
  }
  // A reversed range is left as written. Span returns the surviving bounds, or nothing when the
  // whole range is deleted.
  if (ends[0].column > ends[1].column) return Outcome::kKept;
  auto span = deletion.Span(ends[0].column, ends[1].column);
  if (!span) return Outcome::kDeleted;
  if (span->first == ends[0].column && span->second == ends[1].column) return Outcome::kKept;
  ends[0].column = span->first;
  ends[1].column = span->second;
  return Outcome::kMoved;
}

std::optional<std::vector<OdfAddress>> ParseRange(std::string_view text) {
  auto parts = SplitOutsideQuotes(text, ':');
  // More than one top-level ':' means the text is not a cell range, so the caller leaves it as
  // written.
  if (parts.size() > 2) return std::nullopt;
  std::vector<OdfAddress> ends;
  for (auto part : parts) {
    auto address = ParseOdfAddress(part);
    if (!address) return std::nullopt;
    ends.push_back(std::move(*address));
  }
  return ends;
}

std::string FormatRange(const std::vector<OdfAddress>& ends) {
  std::string out = FormatOdfAddress(ends[0]);
  // Each end keeps its own prefix, so ".C5" stays a sheet-less end after the colon.
  if (ends.size() == 2) out += ":" + FormatOdfAddress(ends[1]);
  return out;
}

// The text of one bracketed reference, without its brackets.
std::string AdjustBracketed(std::string_view inner, const RefSite& site, const refs::ColumnDeletion& deletion) {
  // An external reference names its document first: 'file:///x.ods'#$Sheet1.A1.
  size_t lead = inner.starts_with('$') ? 1 : 0;
  // A quoted name followed by '#' names another document, and that reference is returned
  // untouched.
  if (inner.size() > lead && inner[lead] == '\'') {
    size_t end = QuotedEnd(inner, lead);
    if (end != std::string_view::npos && end < inner.size() && inner[end] == '#') return std::string(inner);
  }
  auto ends = ParseRange(inner);
  if (!ends) return std::string(inner);
  switch (AdjustRange(*ends, site, deletion)) {
    case Outcome::kKept: return std::string(inner);
    case Outcome::kDeleted: return "#REF!";
    case Outcome::kMoved: break;
  }
  return FormatRange(*ends);
}

}  // namespace

// The prefix keeps everything up to and including the dot, so the sheet is written back exactly as
// spelled. "$Sheet1.$B$3" gives prefix "$Sheet1.", an absolute column 2 and an absolute row 3.
// ".C5" gives prefix ".", no sheet, column 3 and row 5. "$.A1" is refused.
std::optional<OdfAddress> ParseOdfAddress(std::string_view text) {
  OdfAddress out;
  size_t at = 0;
  size_t lead = text.starts_with('$') ? 1 : 0;
  if (text.size() > lead && text[lead] == '\'') {
    size_t end = QuotedEnd(text, lead);
    if (end == std::string_view::npos || end >= text.size() || text[end] != '.') return std::nullopt;
    out.sheet = Unquote(text.substr(lead, end - lead));
    at = end + 1;
  } else if (size_t dot = text.find('.'); dot != std::string_view::npos) {
    if (dot > lead)
      out.sheet = std::string(text.substr(lead, dot - lead));
    else if (lead)
      return std::nullopt;
    at = dot + 1;
  }
  out.prefix = std::string(text.substr(0, at));
  std::string_view rest = text.substr(at);
  // A #REF! column marks a reference whose column is already gone; its row is still parsed.
  if (rest.starts_with("#REF!")) {
    out.column_error = true;
    rest.remove_prefix(5);
  } else {
    // A '$' marks the column only when a letter follows; otherwise it is left for the row, so "$5"
    // is an absolute row with no column.
    if (rest.starts_with('$') && rest.size() > 1 && IsLetter(rest[1])) {
      out.column_absolute = true;
      rest.remove_prefix(1);
    }
    size_t letters = 0;
    while (letters < rest.size() && IsLetter(rest[letters])) ++letters;
    if (letters > 0) {
      auto column = refs::ColumnFromLetters(rest.substr(0, letters));
      if (!column) return std::nullopt;
      out.column = *column;
      rest.remove_prefix(letters);
    } else if (out.column_absolute) {
      return std::nullopt;
    }
  }
  if (rest.starts_with('$')) {
    out.row_absolute = true;
    rest.remove_prefix(1);
  }
  size_t digits = 0;
  int row = 0;
  while (digits < rest.size() && IsDigit(rest[digits]) && row <= refs::kMaxRow) row = row * 10 + (rest[digits++] - '0');
  if (digits != rest.size() || row > refs::kMaxRow || (digits > 0 && row == 0)) return std::nullopt;
  if (out.row_absolute && digits == 0) return std::nullopt;
  out.row = row;
  // An address with neither a column nor a row is refused.
  if (!out.column_error && out.column == 0 && out.row == 0) return std::nullopt;
  return out;
}

// Column 0 and row 0 are omitted, so whole-column and whole-row references print back in their
// short form.
std::string FormatOdfAddress(const OdfAddress& address) {
  std::string out = address.prefix;
  if (address.column_error) {
    out += "#REF!";
  } else if (address.column > 0) {
    if (address.column_absolute) out += '$';
    out += refs::ColumnLetters(address.column);
  }
  if (address.row > 0) {
    if (address.row_absolute) out += '$';
    out += std::to_string(address.row);
  }
  return out;
}

// Only text between '[' and ']' is rewritten, and string literals are skipped. `copied` moves to
// the ']' just handled, so that bracket goes out with the next copied stretch. A ']' inside a
// quoted name does not end the reference. In of:=[.C1]&"[.C1]", only the first one can change.
std::string AdjustFormula(std::string_view formula, const RefSite& site, const refs::ColumnDeletion& deletion) {
  std::string out;
  out.reserve(formula.size() + 8);
  size_t copied = 0;
  for (size_t i = 0; i < formula.size(); ++i) {
    char c = formula[i];
    if (c == '"') {
      // A string literal; "" inside stands for one quote.
      size_t j = i + 1;
      while (j < formula.size()) {
        if (formula[j] == '"') {
          if (j + 1 < formula.size() && formula[j + 1] == '"') {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // i lands on the closing quote, or at the end, and the loop's ++i moves past it.
      i = j;
      continue;
    }
    if (c != '[') continue;
    size_t j = i + 1;
    while (j < formula.size() && formula[j] != ']') {
      if (formula[j] == '\'') {
        size_t end = QuotedEnd(formula, j);
        // An unclosed quoted name makes the whole formula come back unchanged.
        if (end == std::string_view::npos) return std::string(formula);
        j = end;
      } else {
        ++j;
      }
    }
    // An unclosed bracket ends the scan; the remainder is appended as is.
    if (j >= formula.size()) break;
    out.append(formula.substr(copied, i + 1 - copied));
    out += AdjustBracketed(formula.substr(i + 1, j - i - 1), site, deletion);
    copied = j;
    i = j;
  }
  out.append(formula.substr(copied));
  return out;
}

// Items are split on spaces outside quotes, and empty items are dropped, so a changed list is
// rejoined with single spaces. With kDrop a deleted item vanishes; otherwise it becomes #REF!. An
// unchanged list is returned byte for byte.
std::string AdjustAddressList(std::string_view list, const RefSite& site, const refs::ColumnDeletion& deletion,
                              WhenDeleted when_deleted) {
  std::string out;
  bool changed = false;
  for (auto item : SplitOutsideQuotes(list, ' ')) {
    if (item.empty()) continue;
    auto ends = ParseRange(item);
    std::string text(item);
    if (ends) {
      Outcome outcome = AdjustRange(*ends, site, deletion);
      if (outcome == Outcome::kDeleted && when_deleted == WhenDeleted::kDrop) {
        changed = true;
        continue;
      }
      if (outcome != Outcome::kKept) {
        text = outcome == Outcome::kDeleted ? "#REF!" : FormatRange(*ends);
        changed = true;
      }
    }
    if (!out.empty()) out += ' ';
    out += text;
  }
  return changed ? out : std::string(list);
}

std::string AdjustAnchorAddress(std::string_view address, const RefSite& site, const refs::ColumnDeletion& deletion) {
  auto ends = ParseRange(address);
  // Only a single address is handled; ranges and unparsable text are returned as given.
  if (!ends || ends->size() != 1) return std::string(address);
  std::vector<OdfAddress> moved = *ends;
  switch (AdjustRange(moved, site, deletion)) {
    case Outcome::kKept: return std::string(address);
    case Outcome::kMoved: return FormatRange(moved);
    // A deleted column pins the address to deletion.first, so it stays a valid address instead of
    // becoming #REF!.
    case Outcome::kDeleted: moved[0].column = deletion.first; return FormatRange(moved);
  }
  return std::string(address);
}

}  // namespace spreadsheet::ods
