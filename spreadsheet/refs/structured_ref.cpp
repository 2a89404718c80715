// Structured references: reading the bracket part and adjusting it to a table's deleted columns.
#include "spreadsheet/refs/structured_ref.h"

#include <algorithm>
#include <utility>

namespace spreadsheet::refs {

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The text of one specifier, between its own brackets, as offsets into the whole bracket part.
struct Specifier {
  size_t begin;
  size_t end;
};

// The column specifiers of a structured reference; item keywords (#All, #This Row, ...) and
// the '@' of the current row do not matter to a column deletion and are not kept.
struct ColumnSpecifiers {
  std::vector<Specifier> columns;
  bool span = false;  // two columns joined by ':'
};

bool IsKeyword(std::string_view text) { return !text.empty() && text.front() == '#'; }

// nullopt when the text is not one of the shapes a structured reference can take.
std::optional<ColumnSpecifiers> ParseSpecifiers(std::string_view b) {
  if (b.size() < 2 || b.front() != '[' || b.back() != ']') return std::nullopt;
  const size_t end = b.size() - 1;
  size_t i = 1;
  if (i < end && b[i] == '@') ++i;
  size_t list = i;
  while (list < end && b[list] == ' ') ++list;
  ColumnSpecifiers out;
  if (list >= end || b[list] != '[') {
    // One simple specifier: [Amount], [@Amount], [#All], or [] for the data of the table.
    const std::string_view text = b.substr(i, end - i);
    if (!text.empty() && !IsKeyword(text)) out.columns.push_back({i, end});
    return out;
  }
  // A list of bracketed specifiers joined by ',' (keywords) or ':' (a column span).
  i = list;
  char separator = 0;
  bool previous_was_column = false;
  while (true) {
    while (i < end && b[i] == ' ') ++i;
    if (i >= end || b[i] != '[') return std::nullopt;
    size_t close = i + 1;
    while (close < end && b[close] != ']') {
      if (b[close] == '\'') ++close;
      if (close < end) ++close;
    }
    if (close >= end) return std::nullopt;
    const Specifier item{i + 1, close};
    if (!IsKeyword(b.substr(item.begin, item.end - item.begin))) {
      if (previous_was_column) {
        if (separator != ':' || out.span) return std::nullopt;
        out.span = true;
      }
      out.columns.push_back(item);
      previous_was_column = true;
    } else {
      if (previous_was_column) return std::nullopt;  // keywords come before the columns
    }
    i = close + 1;
    while (i < end && b[i] == ' ') ++i;
    if (i == end) break;
    if (b[i] != ',' && b[i] != ':') return std::nullopt;
    separator = b[i];
    ++i;
  }
  return out;
}

// Index in `table` of the column a specifier names; a name written with spaces just inside its
// brackets ([ Amount ]) is read without them when no column carries them.
std::optional<size_t> Resolve(std::string_view b, const Specifier& s, const TableEdit& table) {
  const std::string name = UnescapeColumnName(b.substr(s.begin, s.end - s.begin));
  if (auto found = table.Find(name)) return found;
  const std::string_view trimmed = TrimSpaces(name);
  if (trimmed.size() != name.size()) return table.Find(trimmed);
  return std::nullopt;
}

}  // namespace

bool TableEdit::WhollyDeleted() const {
  return !columns.empty() &&
         std::all_of(columns.begin(), columns.end(), [](const TableColumn& c) { return c.deleted; });
}

std::optional<size_t> TableEdit::Find(std::string_view column_name) const {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (EqualsIgnoringAsciiCase(columns[i].name, column_name)) return i;
  }
  return std::nullopt;
}

const TableEdit* FindTable(const std::vector<TableEdit>& tables, std::string_view name) {
  for (const auto& table : tables) {
    if (EqualsIgnoringAsciiCase(table.name, name)) return &table;
  }
  return nullptr;
}

std::string EscapeColumnName(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  for (char c : name) {
    if (c == '[' || c == ']' || c == '#' || c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  return out;
}

std::string UnescapeColumnName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

std::optional<std::string> AdjustStructuredReference(std::string_view brackets, const TableEdit& table) {
  if (table.WhollyDeleted()) return std::nullopt;
  const auto parsed = ParseSpecifiers(brackets);
  if (!parsed || parsed->columns.empty()) return std::string(brackets);
  const auto first = Resolve(brackets, parsed->columns.front(), table);
  const auto last = parsed->span ? Resolve(brackets, parsed->columns.back(), table) : first;
  // A column the table does not list is not ours to judge.
  if (!first || !last) return std::string(brackets);

  if (!parsed->span) {
    if (table.columns[*first].deleted) return std::nullopt;
    return std::string(brackets);
  }

  // A span may be written right to left; its ends are the leftmost and rightmost column.
  const size_t low = std::min(*first, *last);
  const size_t high = std::max(*first, *last);
  std::optional<size_t> new_low;
  std::optional<size_t> new_high;
  for (size_t k = low; k <= high; ++k) {
    if (table.columns[k].deleted) continue;
    if (!new_low) new_low = k;
    new_high = k;
  }
  if (!new_low) return std::nullopt;

  const bool left_to_right = *first <= *last;
  const std::pair<size_t, size_t> wanted[2] = {
      {*first, left_to_right ? *new_low : *new_high},
      {*last, left_to_right ? *new_high : *new_low},
  };
  std::string out;
  size_t copied = 0;
  for (int end = 0; end < 2; ++end) {
    const Specifier& s = end == 0 ? parsed->columns.front() : parsed->columns.back();
    if (wanted[end].first == wanted[end].second) continue;
    out.append(brackets.substr(copied, s.begin - copied));
    out.append(EscapeColumnName(table.columns[wanted[end].second].name));
    copied = s.end;
  }
  out.append(brackets.substr(copied));
  return out;
}

}  // namespace spreadsheet::refs
