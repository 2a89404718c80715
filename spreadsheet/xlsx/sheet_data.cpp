// Streaming rewrite of a worksheet's cell table (<sheetData>), which can be far too large for a DOM.
#include "spreadsheet/xlsx/sheet_data.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/error.h"
#include "spreadsheet/refs/formula_text.h"
#include "spreadsheet/xlsx/cell_ref.h"
#include "spreadsheet/xlsx/xml.h"

namespace spreadsheet::xlsx {
namespace {

struct RawAttr {
  std::string_view name;
  std::string_view value;  // as written, still escaped
};

struct StartTag {
  std::string_view name;
  std::vector<RawAttr> attrs;
  bool self_closing = false;
  size_t end = 0;  // one past '>'

  std::optional<std::string_view> Get(std::string_view local) const {
    for (const auto& a : attrs) {
      std::string_view n = a.name;
      if (auto colon = n.find(':'); colon != std::string_view::npos) n = n.substr(colon + 1);
      if (n == local) return a.value;
    }
    return std::nullopt;
  }
};

[[noreturn]] void Damaged(std::string_view what) {
  throw core::Error("The workbook is damaged: " + std::string(what));
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Markup in a cell table is dense: the next '<' or quote is mostly a few bytes away, where a
// plain loop beats the set-up of a vectorised memchr.
const char* FindChar(const char* p, const char* end, char c) {
  const char* near = end - p > 32 ? p + 32 : end;
  for (; p < near; ++p)
    if (*p == c) return p;
  return p < end ? static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p))) : nullptr;
}

// The next markup that starts with `needle` ("</c>", "<f", ...) at or after `from`. The
// general string search calls memcmp at every '<' of the cell table; the short needles compare
// faster inline.
size_t FindMarkup(std::string_view s, size_t from, std::string_view needle) {
  const char* p = s.data() + std::min(from, s.size());
  const char* end = s.data() + s.size();
  const size_t n = needle.size();
  while (p < end) {
    p = FindChar(p, end, needle[0]);
    if (!p || static_cast<size_t>(end - p) < n) return std::string_view::npos;
    size_t k = 1;
    while (k < n && p[k] == needle[k]) ++k;
    if (k == n) return static_cast<size_t>(p - s.data());
    ++p;
  }
  return std::string_view::npos;
}

// A cell address written into a caller's buffer, without building strings.
class CellText {
 public:
  CellText(int column, int row) {
    char letters[4];
    int n = 0;
    for (; column > 0 && n < 4; column = (column - 1) / 26) letters[n++] = static_cast<char>('A' + (column - 1) % 26);
    while (n > 0) text_[size_++] = letters[--n];
    auto [end, ec] = std::to_chars(text_ + size_, text_ + sizeof text_, row);
    (void)ec;
    size_ = static_cast<size_t>(end - text_);
  }
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[24];
  size_t size_ = 0;
};

// Parses the start tag at s[lt] == '<' into `tag` (reusing its storage).
void ParseStartTag(std::string_view s, size_t lt, StartTag& tag) {
  tag.attrs.clear();
  size_t i = lt + 1;
  size_t name_start = i;
  while (i < s.size() && !IsSpace(s[i]) && s[i] != '>' && s[i] != '/') ++i;
  tag.name = s.substr(name_start, i - name_start);
  while (true) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i >= s.size()) Damaged("a cell table element is cut off");
    if (s[i] == '>') {
      tag.self_closing = false;
      tag.end = i + 1;
      return;
    }
    if (s[i] == '/') {
      if (i + 1 >= s.size() || s[i + 1] != '>') Damaged("a cell table element is malformed");
      tag.self_closing = true;
      tag.end = i + 2;
      return;
    }
    size_t an = i;
    while (i < s.size() && !IsSpace(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/') ++i;
    std::string_view name = s.substr(an, i - an);
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') Damaged("a cell table attribute is malformed");
    ++i;
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) Damaged("a cell table attribute is malformed");
    char quote = s[i++];
    const char* found = FindChar(s.data() + i, s.data() + s.size(), quote);
    if (!found) Damaged("a cell table attribute is cut off");
    auto close = static_cast<size_t>(found - s.data());
    tag.attrs.push_back({name, s.substr(i, close - i)});
    i = close + 1;
  }
}

std::string_view LocalOf(std::string_view name) {
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void AppendTag(std::string& out, const StartTag& tag, std::string_view replace, std::string_view value,
               bool self_closing) {
  out += '<';
  out += tag.name;
  bool written = false;
  for (const auto& a : tag.attrs) {
    if (!replace.empty() && LocalOf(a.name) == replace) {
      written = true;
      if (value.empty()) continue;
      out += ' ';
      out += a.name;
      out += "=\"";
      out += value;
      out += '"';
      continue;
    }
    out += ' ';
    out += a.name;
    out += "=\"";
    out += a.value;
    out += '"';
  }
  if (!written && !replace.empty() && !value.empty()) {
    out += ' ';
    out += replace;
    out += "=\"";
    out += value;
    out += '"';
  }
  out += self_closing ? "/>" : ">";
}

int ParseInt(std::string_view text) {
  int value = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || p != text.data() + text.size()) return -1;
  return value;
}

// A shared-formula group as its master cell declares it.
struct SharedGroup {
  CellAddress master;
  CellAddress first, last;  // the group's range
  std::string text;         // unescaped master formula
  bool expand = false;      // written out as plain formulas in every member cell
};

// Walks the cell table, calling on_row(tag, pos) and on_cell(tag, row, column, content_begin,
// content_end, end) with positions into `s`; copies nothing itself.
class CellWalker {
 public:
  CellWalker(std::string_view s, std::string_view prefix) : s_(s) {
    cell_close_ = "</" + std::string(prefix) + "c>";
  }

  template <class OnText, class OnRow, class OnCell>
  void Run(OnText&& on_text, OnRow&& on_row, OnCell&& on_cell) {
    size_t pos = 0;
    int row = 0;
    int column = 0;
    StartTag tag;
    while (pos < s_.size()) {
      const char* found = FindChar(s_.data() + pos, s_.data() + s_.size(), '<');
      size_t lt = found ? static_cast<size_t>(found - s_.data()) : std::string_view::npos;
      if (lt == std::string_view::npos) {
        on_text(pos, s_.size());
        break;
      }
      if (lt + 1 >= s_.size()) Damaged("the cell table is cut off");
      char next = s_[lt + 1];
      if (next == '/' || next == '!' || next == '?') {
        std::string_view closer = next == '/' ? ">" : s_.compare(lt, 4, "<!--") == 0 ? "-->" : next == '?' ? "?>" : "]]>";
        size_t end = s_.find(closer, lt);
        if (end == std::string_view::npos) Damaged("the cell table is cut off");
        on_text(pos, end + closer.size());
        pos = end + closer.size();
        continue;
      }
      ParseStartTag(s_, lt, tag);
      std::string_view local = LocalOf(tag.name);
      if (local == "row") {
        on_text(pos, lt);
        auto r = tag.Get("r");
        int number = r ? ParseInt(*r) : row + 1;
        if (number < 1 || number > kMaxRow) Damaged("a row number is invalid");
        row = number;
        column = 0;
        on_row(tag, lt);
        pos = tag.end;
      } else if (local == "c") {
        on_text(pos, lt);
        CellAddress at{column + 1, row};
        if (auto r = tag.Get("r")) {
          auto parsed = ParseCell(*r);
          if (!parsed) Damaged("a cell address is invalid");
          at = *parsed;
        }
        if (at.row < 1 || at.column > kMaxColumn) Damaged("a cell lies outside the sheet");
        column = at.column;
        size_t content_begin = tag.end;
        size_t content_end = tag.end;
        size_t end = tag.end;
        if (!tag.self_closing) {
          content_end = FindMarkup(s_, tag.end, cell_close_);
          if (content_end == std::string_view::npos) Damaged("a cell is not closed");
          end = content_end + cell_close_.size();
        }
        on_cell(tag, at, lt, content_begin, content_end, end);
        pos = end;
      } else {
        on_text(pos, tag.end);
        pos = tag.end;
      }
    }
  }

 private:
  std::string_view s_;
  std::string cell_close_;
};

// The formula element inside a cell's content, if any.
struct FormulaSpan {
  size_t begin = 0, end = 0;  // of the whole element, relative to the content
  StartTag tag;
  std::string_view raw_text;
};

// The formula element's open and close tags for one namespace prefix.
struct FormulaTags {
  explicit FormulaTags(std::string_view prefix)
      : open("<" + std::string(prefix) + "f"), close("</" + std::string(prefix) + "f>") {}
  std::string open, close;
};

std::optional<FormulaSpan> FindFormula(std::string_view content, const FormulaTags& tags) {
  const std::string& open = tags.open;
  size_t at = 0;
  while ((at = FindMarkup(content, at, open)) != std::string_view::npos) {
    size_t after = at + open.size();
    if (after < content.size() && (IsSpace(content[after]) || content[after] == '>' || content[after] == '/')) break;
    at = after;
  }
  if (at == std::string_view::npos) return std::nullopt;
  FormulaSpan f;
  f.begin = at;
  ParseStartTag(content, at, f.tag);
  if (f.tag.self_closing) {
    f.end = f.tag.end;
    return f;
  }
  size_t c = FindMarkup(content, f.tag.end, tags.close);
  if (c == std::string_view::npos) Damaged("a formula is not closed");
  f.raw_text = content.substr(f.tag.end, c - f.tag.end);
  f.end = c + tags.close.size();
  return f;
}

void AppendFormula(std::string& out, const StartTag& tag, std::string_view text, bool keep_shared) {
  out += '<';
  out += tag.name;
  for (const auto& a : tag.attrs) {
    std::string_view local = LocalOf(a.name);
    if (!keep_shared && (local == "t" || local == "ref" || local == "si")) continue;
    out += ' ';
    out += a.name;
    out += "=\"";
    out += a.value;
    out += '"';
  }
  if (text.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  out += EscapeXml(text);
  out += "</";
  out += tag.name;
  out += '>';
}

std::string ShiftedSpans(std::string_view spans, const ColumnEdit& edit) {
  std::string out;
  size_t i = 0;
  while (i < spans.size()) {
    size_t j = spans.find(' ', i);
    if (j == std::string_view::npos) j = spans.size();
    std::string_view one = spans.substr(i, j - i);
    auto colon = one.find(':');
    if (colon != std::string_view::npos) {
      int a = ParseInt(one.substr(0, colon));
      int b = ParseInt(one.substr(colon + 1));
      if (a >= 1 && b >= a) {
        if (auto s = edit.Span(a, b)) {
          if (!out.empty()) out += ' ';
          out += std::to_string(s->first) + ":" + std::to_string(s->second);
        }
      }
    }
    i = j + 1;
  }
  return out;
}

// True when a t attribute is single-quoted or names a shared, array or data-table formula; one
// pass over the text instead of one per kind.
bool MayHoldFormulaGroups(std::string_view s) {
  for (size_t at = s.find("t="); at != std::string_view::npos; at = s.find("t=", at + 2)) {
    std::string_view rest = s.substr(at + 2);
    if (rest.starts_with("\"shared\"") || rest.starts_with("\"array\"") || rest.starts_with("\"dataTable\"") ||
        rest.starts_with('\''))
      return true;
  }
  return false;
}

// Where a large table can be cut in two for the second pass: the first row start tag with its
// number after the middle (rows without a number count on from the one before). npos if none.
size_t SplitPoint(std::string_view s, std::string_view prefix) {
  const std::string open = "<" + std::string(prefix) + "row";
  for (size_t at = FindMarkup(s, s.size() / 2, open); at != std::string_view::npos;
       at = FindMarkup(s, at + open.size(), open)) {
    size_t after = at + open.size();
    if (after >= s.size() || !(IsSpace(s[after]) || s[after] == '>' || s[after] == '/')) continue;
    // The same reading of the tag as the walk's: a damaged one is left to the walk to report.
    try {
      StartTag tag;
      ParseStartTag(s, at, tag);
      return tag.Get("r") ? at : std::string_view::npos;
    } catch (const core::Error&) {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// Large tables are rewritten in two pieces at once, the second on a helper thread. A piece
// that fails (also because the cut fell where the whole-table walk would not have been between
// rows, inside a comment say) sends the whole table through one walk, so that results and
// errors are always those of the single walk.
template <class Rewrite>
SheetDataResult RewriteInPieces(std::string_view s, std::string_view prefix, std::string lead, Rewrite& rewrite) {
  constexpr size_t kWorthSplitting = 8u << 20;
  size_t cut = s.size() >= kWorthSplitting && std::thread::hardware_concurrency() > 1 ? SplitPoint(s, prefix)
                                                                                     : std::string_view::npos;
  if (cut == std::string_view::npos || cut == 0) return rewrite(s, std::move(lead));
  std::future<SheetDataResult> second;
  try {
    second = std::async(std::launch::async, [&] { return rewrite(s.substr(cut), std::string()); });
  } catch (const std::system_error&) {
    return rewrite(s, std::move(lead));  // no thread to be had
  }
  // The first piece is written straight behind `lead`, with room for the second.
  std::string start = lead;
  start.reserve(start.size() + s.size() + s.size() / 16);
  SheetDataResult first;
  try {
    first = rewrite(s.substr(0, cut), std::move(start));
  } catch (const core::Error&) {
    second.wait();
    return rewrite(s, std::move(lead));
  }
  SheetDataResult rest;
  try {
    rest = second.get();
  } catch (const core::Error&) {
    return rewrite(s, std::move(lead));
  }
  first.changed = first.changed || rest.changed;
  first.content += rest.content;
  return first;
}

}  // namespace

SheetDataResult RewriteSheetData(std::string_view s, const SheetDataJob& job, std::string lead) {
  const ColumnEdit& edit = job.edit;
  const bool on_edited = job.host_sheet == edit.edited_sheet;
  const auto& del = edit.deletion;

  // First pass: shared-formula masters, and the refusals that must come before any change.
  std::map<std::string, SharedGroup, std::less<>> groups;
  const FormulaTags tags(job.prefix);
  bool any_formula = FindMarkup(s, 0, tags.open) != std::string_view::npos;
  // Only shared groups, arrays and data tables need the first pass.
  bool grouped = any_formula && MayHoldFormulaGroups(s);
  CellWalker walker(s, job.prefix);
  if (any_formula && grouped) walker.Run([](size_t, size_t) {}, [](const StartTag&, size_t) {},
             [&](const StartTag&, CellAddress at, size_t, size_t cb, size_t ce, size_t) {
               if (ce == cb) return;
               auto f = FindFormula(s.substr(cb, ce - cb), tags);
               if (!f) return;
               auto type = f->tag.Get("t").value_or("normal");
               auto ref = f->tag.Get("ref");
               if (type == "shared" && ref) {
                 auto range = ParseRange(*ref);
                 auto si = f->tag.Get("si");
                 if (!range || !si) return;
                 groups[std::string(*si)] = SharedGroup{at, range->first, range->second, UnescapeXml(f->raw_text)};
               } else if ((type == "array" || type == "dataTable") && ref && on_edited) {
                 auto range = ParseRange(*ref);
                 if (!range) Damaged("an array formula's range is invalid");
                 int a = range->first.column, b = range->second.column;
                 bool wholly = a >= del.first && b <= del.last;
                 bool touches = b >= del.first && a <= del.last;
                 if (touches && !wholly)
                   throw core::Error("Cannot change part of an array (" + std::string(*ref) +
                                     "): the columns to delete cut through it");
               }
             });
  if (!on_edited && !any_formula) return {};

  for (auto& [si, g] : groups) {
    bool multi_column = g.first.column != g.last.column;
    bool touches = edit.TouchesEditedSheet(g.text, job.host_sheet);
    if (!on_edited) {
      g.expand = touches && multi_column;
    } else {
      bool cut = g.last.column >= del.first && g.first.column <= del.last;
      g.expand = multi_column && (touches || cut);
    }
  }

  // The second pass over one piece of the table, appended to `start`. Pieces begin at a row.
  auto rewrite = [&](std::string_view piece, std::string start) {
    SheetDataResult result;
    std::string& out = result.content;
    out = std::move(start);
    out.reserve(out.size() + piece.size() + piece.size() / 16);
    CellWalker walker(piece, job.prefix);
    walker.Run(
        [&](size_t from, size_t to) { out.append(piece.substr(from, to - from)); },
        [&](const StartTag& tag, size_t lt) {
          auto spans = tag.Get("spans");
          if (!on_edited || !spans) {
            out.append(piece.substr(lt, tag.end - lt));
            return;
          }
          std::string shifted = ShiftedSpans(*spans, edit);
          if (shifted != *spans) result.changed = true;
          AppendTag(out, tag, "spans", shifted, tag.self_closing);
        },
        [&](const StartTag& tag, CellAddress at, size_t lt, size_t cb, size_t ce, size_t end) {
          int new_column = at.column;
          if (on_edited) {
            auto shifted = edit.Column(at.column);
            if (!shifted) {
              result.changed = true;
              return;
            }
            new_column = *shifted;
          }
          bool has_r = tag.Get("r").has_value();
          if (new_column != at.column || !has_r) {
            result.changed = true;
            AppendTag(out, tag, "r", CellText(new_column, at.row).view(), tag.self_closing);
          } else {
            out.append(piece.substr(lt, cb - lt));
          }
          if (tag.self_closing) return;
          std::string_view content = piece.substr(cb, ce - cb);
          std::optional<FormulaSpan> f = content.empty() ? std::nullopt : FindFormula(content, tags);
          if (!f) {
            out.append(piece.substr(cb, end - cb));
            return;
          }
          out.append(content.substr(0, f->begin));
          auto type = f->tag.Get("t").value_or("normal");
          std::string text = UnescapeXml(f->raw_text);
          std::string new_text;
          bool keep_shared = true;
          bool tag_changed = false;
          StartTag ftag = f->tag;
          std::string new_ref;
          std::string moved_inputs[2];
          if (type == "shared") {
            auto si = f->tag.Get("si");
            auto group = si ? groups.find(*si) : groups.end();
            if (group == groups.end()) {
              new_text = text;  // a member without a master: nothing to derive from
            } else if (group->second.expand) {
              const SharedGroup& g = group->second;
              keep_shared = false;
              std::string member = (g.master.row == at.row && g.master.column == at.column)
                                       ? g.text
                                       : refs::TranslateFormula(g.text, at.row - g.master.row,
                                                                at.column - g.master.column);
              new_text = edit.Formula(member, job.host_sheet, edit.TableAt(job.host_sheet, at.row, at.column));
            } else {
              new_text = f->tag.Get("ref") ? edit.Formula(text, job.host_sheet, edit.TableAt(job.host_sheet, at.row, at.column))
                                           : text;
              if (on_edited && f->tag.Get("ref")) {
                const SharedGroup& g = group->second;
                if (auto span = edit.Span(g.first.column, g.last.column))
                  new_ref = FormatRange({span->first, g.first.row}, {span->second, g.last.row});
              }
            }
          } else {
            new_text =
                text.empty() ? text : edit.Formula(text, job.host_sheet, edit.TableAt(job.host_sheet, at.row, at.column));
            if (on_edited && (type == "array" || type == "dataTable")) {
              if (auto ref = f->tag.Get("ref")) {
                if (auto range = ParseRange(*ref)) {
                  if (auto span = edit.Span(range->first.column, range->second.column))
                    new_ref = FormatRange({span->first, range->first.row}, {span->second, range->second.row});
                }
              }
              const std::string_view inputs[2] = {"r1", "r2"};
              for (int k = 0; k < 2; ++k) {
                auto value = f->tag.Get(inputs[k]);
                if (!value) continue;
                auto cell = ParseCell(*value);
                if (!cell) continue;
                auto moved = edit.Column(cell->column);
                if (!moved)
                  throw core::Error("Cannot delete the input cell " + std::string(*value) + " of a data table");
                if (*moved == cell->column) continue;
                moved_inputs[k] = FormatCell(*moved, cell->row);
                for (auto& a : ftag.attrs)
                  if (LocalOf(a.name) == inputs[k]) a.value = moved_inputs[k];
                tag_changed = true;
              }
            }
          }
          if (!new_ref.empty()) {
            for (auto& a : ftag.attrs)
              if (LocalOf(a.name) == "ref" && a.value != new_ref) {
                a.value = new_ref;
                tag_changed = true;
              }
          }
          if (keep_shared && !tag_changed && new_text == text) {
            out.append(content.substr(f->begin, f->end - f->begin));
          } else {
            result.changed = true;
            AppendFormula(out, ftag, new_text, keep_shared);
          }
          out.append(content.substr(f->end));
          out.append(piece.substr(ce, end - ce));
        });
    return result;
  };
  return RewriteInPieces(s, job.prefix, std::move(lead), rewrite);
}

}  // namespace spreadsheet::xlsx
