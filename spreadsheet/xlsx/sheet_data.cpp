// Streaming rewrite of a worksheet's cell table (<sheetData>), which can be far too large for a DOM.
#include "spreadsheet/xlsx/sheet_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/error.h"
#include "spreadsheet/refs/formula_text.h"
#include "spreadsheet/xlsx/cell_ref.h"
#include "spreadsheet/xlsx/xml.h"
#include "spreadsheet/xml_text.h"

namespace spreadsheet::xlsx {
namespace {

// Column arithmetic of the deletion ------------------------------------------------------------
// Everything the cell table needs to know about where columns go, in one place.

// Where a column of the edited sheet lands; nullopt when deleted.
std::optional<int> MovedColumn(const ColumnEdit& edit, int column) { return edit.Column(column); }

// What remains of columns first..last, moved; nullopt when all of them are deleted.
std::optional<std::pair<int, int>> MovedSpan(const ColumnEdit& edit, int first, int last) {
  return edit.Span(first, last);
}

// Markup --------------------------------------------------------------------------------------

struct RawAttr {
  std::string_view name;
  std::string_view value;  // as written, still escaped
};

// Names are a few bytes long: a plain loop, where find() would call memchr for each.
std::string_view LocalOf(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i)
    if (name[i] == ':') return name.substr(i + 1);
  return name;
}

struct StartTag {
  std::string_view name;
  std::vector<RawAttr> attrs;
  bool self_closing = false;
  // Written as AppendStartTag writes it (one space before each attribute, double quotes, nothing
  // else): a copy of the text is then the same as writing the tag again.
  bool plain = false;
  size_t end = 0;  // one past '>'

  std::optional<std::string_view> Get(std::string_view local) const {
    for (const auto& a : attrs)
      if (LocalOf(a.name) == local) return a.value;
    return std::nullopt;
  }
};

[[noreturn]] void Damaged(std::string_view what) { throw core::Error("The workbook is damaged: " + std::string(what)); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr size_t kNeedMore = std::string_view::npos;

// Markup in a cell table is dense: the next '<' or quote is mostly a few bytes away, where one
// 16-byte comparison beats both a plain loop and the set-up of memchr.
const char* FindChar(const char* p, const char* end, char c) {
#ifdef __SSE2__
  const __m128i wanted = _mm_set1_epi8(c);
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))) return p + __builtin_ctz(hits);
  }
#endif
  for (; p < end; ++p)
    if (*p == c) return p;
  return nullptr;
}

// Whether the bytes at `p` spell the literal `word` (without its terminating zero), compared as
// a few whole words.
template <size_t N>
bool Spells(const char* p, const char (&word)[N]) {
  return std::memcmp(p, word, N - 1) == 0;
}

// Whether the bytes at `p` spell `word`: a few bytes, compared inline rather than by memcmp.
bool SameBytes(const char* p, std::string_view word) {
  for (size_t k = 0; k < word.size(); ++k)
    if (p[k] != word[k]) return false;
  return true;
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

// Bytes of the attribute names a cell written the plain way has.
bool IsPlainNameByte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Parses the start tag at s[lt] == '<' into `tag` (reusing its storage). A tag that runs past
// the end of `s` is damaged when `s` is all there is (`last`), else it is continued in the next
// piece: false then.
// What a byte is to the start tag scanner.
enum : unsigned char { kOther = 0, kSpace = 1, kEquals = 2, kTagEnd = 4 };
constexpr auto kTagBytes = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned char c : {' ', '\t', '\r', '\n'}) table[c] = kSpace;
  table['='] = kEquals;
  table['>'] = kTagEnd;
  table['/'] = kTagEnd;
  return table;
}();
unsigned char TagByte(char c) { return kTagBytes[static_cast<unsigned char>(c)]; }

bool ParseStartTag(std::string_view s, size_t lt, StartTag& tag, bool last = true) {
  auto cut_off = [&](std::string_view what) {
    if (last) Damaged(what);
    return false;
  };
  tag.attrs.clear();
  tag.plain = true;
  const char* const text = s.data();
  const size_t size = s.size();
  size_t i = lt + 1;
  size_t name_start = i;
  while (i < size && (TagByte(text[i]) & (kSpace | kTagEnd)) == 0) ++i;
  tag.name = s.substr(name_start, i - name_start);
  while (true) {
    size_t gap = i;
    while (i < size && TagByte(text[i]) == kSpace) ++i;
    if (i >= size) return cut_off("a cell table element is cut off");
    if (s[i] == '>') {
      tag.plain = tag.plain && gap == i;
      tag.self_closing = false;
      tag.end = i + 1;
      return true;
    }
    if (s[i] == '/') {
      if (i + 1 >= size) return cut_off("a cell table element is malformed");
      if (s[i + 1] != '>') Damaged("a cell table element is malformed");
      tag.plain = tag.plain && gap == i;
      tag.self_closing = true;
      tag.end = i + 2;
      return true;
    }
    if (i != gap + 1 || text[gap] != ' ') tag.plain = false;
    size_t an = i;
    while (i < size && TagByte(text[i]) == kOther) ++i;
    std::string_view name = s.substr(an, i - an);
    size_t before_equals = i;
    while (i < size && TagByte(text[i]) == kSpace) ++i;
    if (i >= size) return cut_off("a cell table attribute is malformed");
    if (s[i] != '=') Damaged("a cell table attribute is malformed");
    ++i;
    size_t after_equals = i;
    while (i < size && TagByte(text[i]) == kSpace) ++i;
    if (i >= size) return cut_off("a cell table attribute is malformed");
    if (s[i] != '"' && s[i] != '\'') Damaged("a cell table attribute is malformed");
    if (i != after_equals || before_equals + 1 != after_equals || s[i] != '"') tag.plain = false;
    char quote = s[i++];
    const char* found = FindChar(text + i, text + size, quote);
    if (!found) return cut_off("a cell table attribute is cut off");
    auto close = static_cast<size_t>(found - text);
    tag.attrs.push_back({name, s.substr(i, close - i)});
    i = close + 1;
  }
}

// An attribute to give a new value, or to leave out (no value).
struct AttrChange {
  std::string_view local;
  std::optional<std::string_view> value;
};

void AppendAttr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

// The one attribute writer: every attribute as read unless a change names it; a change whose
// attribute is not there is added at the end.
void AppendStartTag(std::string& out, const StartTag& tag, std::initializer_list<AttrChange> changes,
                    bool self_closing) {
  out += '<';
  out += tag.name;
  bool applied[4] = {};
  for (const auto& a : tag.attrs) {
    const AttrChange* change = nullptr;
    size_t k = 0;
    for (const auto& c : changes) {
      if (LocalOf(a.name) == c.local) {
        change = &c;
        applied[k] = true;
        break;
      }
      ++k;
    }
    if (!change)
      AppendAttr(out, a.name, a.value);
    else if (change->value)
      AppendAttr(out, a.name, *change->value);
  }
  size_t k = 0;
  for (const auto& c : changes)
    if (!applied[k++] && c.value) AppendAttr(out, c.local, *c.value);
  out += self_closing ? "/>" : ">";
}

int ParseInt(std::string_view text) {
  int value = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || p != text.data() + text.size()) return -1;
  return value;
}

// The formula element's open and close tags for one namespace prefix.
struct FormulaTags {
  explicit FormulaTags(std::string_view prefix)
      : open("<" + std::string(prefix) + "f"), close("</" + std::string(prefix) + "f>") {}
  std::string open, close;
};

// The formula element inside a cell's content, if any.
struct FormulaSpan {
  size_t begin = 0, end = 0;  // of the whole element, relative to the content
  StartTag tag;
  std::string_view raw_text;
};

// Whether the formula's start tag begins at s[at]: its name, then a space or the tag's end.
bool FormulaOpensAt(std::string_view s, size_t at, const FormulaTags& tags) {
  const std::string& open = tags.open;
  size_t after = at + open.size();
  if (after >= s.size() || !SameBytes(s.data() + at, open)) return false;
  return IsSpace(s[after]) || s[after] == '>' || s[after] == '/';
}

// The formula element whose start tag begins at content[at].
FormulaSpan FormulaAt(std::string_view content, size_t at, const FormulaTags& tags) {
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

// The end of a cell's content (where its end tag begins) from `from` on, and the first formula
// in it, both in one walk over its markup. `end` npos: the cell is not closed within `s`.
struct CellContent {
  size_t end = std::string_view::npos;
  size_t formula = std::string_view::npos;
};
CellContent ScanCellContent(std::string_view s, size_t from, std::string_view cell_close, const FormulaTags& tags) {
  CellContent found;
  const char* const text = s.data();
  const char* const stop = text + s.size();
  const char* p = text + from;
  while ((p = FindChar(p, stop, '<')) != nullptr) {
    auto at = static_cast<size_t>(p - text);
    if (static_cast<size_t>(stop - p) >= cell_close.size() && SameBytes(p, cell_close)) {
      found.end = at;
      return found;
    }
    if (found.formula == std::string_view::npos && FormulaOpensAt(s, at, tags)) found.formula = at;
    ++p;
  }
  found.formula = std::string_view::npos;
  return found;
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
        if (auto s = MovedSpan(edit, a, b)) {
          if (!out.empty()) out += ' ';
          out += std::to_string(s->first) + ":" + std::to_string(s->second);
        }
      }
    }
    i = j + 1;
  }
  return out;
}

// Formula groups ------------------------------------------------------------------------------

// A shared-formula group as its master cell declares it.
struct SharedGroup {
  CellAddress master;
  CellAddress first, last;  // the group's range
  std::string text;         // unescaped master formula
  bool expand = false;      // written out as plain formulas in every member cell
};

// The shared groups a rewrite knows. Pieces of one table walked at once share the book: a piece
// that meets a member of a group it does not know waits until the pieces before it are walked.
class GroupBook {
 public:
  // The group `si`, or null when none is declared before `piece` (-1: a walk in one go, which
  // never waits).
  const SharedGroup* Find(std::string_view si, int piece) {
    std::unique_lock lock(mutex_);
    while (true) {
      auto it = groups_.find(si);
      if (it != groups_.end()) return &it->second;
      if (piece < 0 || walked_below_ >= piece) return nullptr;
      changed_.wait(lock);
    }
  }
  // False when the group was declared before; `replace` then keeps the new declaration.
  bool Add(std::string_view si, SharedGroup group, bool replace) {
    bool fresh;
    {
      std::lock_guard lock(mutex_);
      auto it = groups_.find(si);
      fresh = it == groups_.end();
      if (fresh)
        groups_.emplace(std::string(si), std::move(group));
      else if (replace)
        it->second = std::move(group);
    }
    changed_.notify_all();
    return fresh;
  }
  void Walked(int piece) {
    {
      std::lock_guard lock(mutex_);
      walked_.insert(piece);
      while (walked_.count(walked_below_)) ++walked_below_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, SharedGroup, std::less<>> groups_;
  std::set<int> walked_;
  int walked_below_ = 0;  // pieces 0 .. walked_below_ - 1 are walked
};

// A rewrite that learns the groups as their masters come cannot give the single walk's result.
struct NeedsFirstPass {};

// What a formula becomes: its new text and the attributes that change.
struct FormulaEdit {
  explicit FormulaEdit(std::string new_text) : text(std::move(new_text)) {}
  std::string text;
  bool keep_shared = true;               // false: a shared member written out as a plain formula
  std::optional<std::string> ref;        // the array's or group's new range
  std::optional<std::string> inputs[2];  // a data table's moved input cells (r1, r2)
};

// Where a cell stands: its old address, and the sheet it is on.
struct CellSite {
  CellAddress at;
  const SheetDataJob& job;
  bool on_edited;
  std::string_view table() const { return job.edit.TableAt(job.host_sheet, at.row, at.column); }
  std::string Adjusted(std::string_view text) const { return job.edit.Formula(text, job.host_sheet, table()); }
};

FormulaEdit PlainFormula(std::string_view text, const CellSite& site) {
  return FormulaEdit(text.empty() ? std::string(text) : site.Adjusted(text));
}

// `group`: the one the formula's si names, null when none is known.
FormulaEdit SharedFormula(const FormulaSpan& f, std::string text, const CellSite& site, const SharedGroup* group,
                          bool groups_known) {
  if (!group) {
    if (!groups_known) throw NeedsFirstPass{};
    return FormulaEdit(std::move(text));  // a member without a master: nothing to derive from
  }
  const SharedGroup& g = *group;
  const CellAddress at = site.at;
  if (g.expand) {
    std::string member = (g.master.row == at.row && g.master.column == at.column)
                             ? g.text
                             : refs::TranslateFormula(g.text, at.row - g.master.row, at.column - g.master.column);
    FormulaEdit edit(site.Adjusted(member));
    edit.keep_shared = false;
    return edit;
  }
  if (!f.tag.Get("ref")) return FormulaEdit(std::move(text));
  FormulaEdit edit(site.Adjusted(text));
  if (site.on_edited)
    if (auto span = MovedSpan(site.job.edit, g.first.column, g.last.column))
      edit.ref = FormatRange({span->first, g.first.row}, {span->second, g.last.row});
  return edit;
}

// Array formulas and data tables: their range and a data table's input cells move too.
FormulaEdit ArrayFormula(const FormulaSpan& f, std::string_view text, const CellSite& site) {
  FormulaEdit edit = PlainFormula(text, site);
  if (!site.on_edited) return edit;
  if (auto ref = f.tag.Get("ref"))
    if (auto range = ParseRange(*ref))
      if (auto span = MovedSpan(site.job.edit, range->first.column, range->second.column))
        edit.ref = FormatRange({span->first, range->first.row}, {span->second, range->second.row});
  const std::string_view inputs[2] = {"r1", "r2"};
  for (int k = 0; k < 2; ++k) {
    auto value = f.tag.Get(inputs[k]);
    if (!value) continue;
    auto cell = ParseCell(*value);
    if (!cell) continue;
    auto moved = MovedColumn(site.job.edit, cell->column);
    if (!moved) throw core::Error("Cannot delete the input cell " + std::string(*value) + " of a data table");
    if (*moved != cell->column) edit.inputs[k] = FormatCell(*moved, cell->row);
  }
  return edit;
}

// Writes the formula element; false when it stays as it was (and is then not written).
bool AppendFormula(std::string& out, const FormulaSpan& f, std::string_view text, const FormulaEdit& edit) {
  auto ref = f.tag.Get("ref");
  bool ref_changed = edit.ref && ref && *ref != *edit.ref;
  if (edit.keep_shared && !ref_changed && !edit.inputs[0] && !edit.inputs[1] && edit.text == text) return false;
  auto value = [](const std::optional<std::string>& v) -> std::optional<std::string_view> {
    return v ? std::optional<std::string_view>(*v) : std::nullopt;
  };
  const bool self_closing = edit.text.empty();
  if (!edit.keep_shared) {
    AppendStartTag(out, f.tag, {{"t", std::nullopt}, {"ref", std::nullopt}, {"si", std::nullopt}}, self_closing);
  } else {
    // Only attributes that are there change; nothing is added.
    AppendStartTag(out, f.tag,
                   {{"ref", ref_changed ? value(edit.ref) : ref},
                    {"r1", edit.inputs[0] ? value(edit.inputs[0]) : f.tag.Get("r1")},
                    {"r2", edit.inputs[1] ? value(edit.inputs[1]) : f.tag.Get("r2")}},
                   self_closing);
  }
  if (self_closing) return true;
  AppendEscapedXml(out, edit.text);
  out += "</";
  out += f.tag.name;
  out += '>';
  return true;
}

// One pass over the cell table ----------------------------------------------------------------

// A walk's output. Most of it is the walked text itself: such bytes are held back while they
// follow on from each other and go out in one copy when something else comes between, so that a
// run of cells that stay as they are costs one copy, and a moved cell about two.
class Emitter {
 public:
  // `out` null: nothing is written.
  void Start(std::string* out) {
    out_ = out;
    begin_ = end_ = nullptr;
  }
  // Bytes [from, to) of the walked text.
  void Copy(const char* from, const char* to) {
    if (from != end_) {
      Flush();
      begin_ = from;
    }
    end_ = to;
  }
  void Put(std::string_view text) { Flushed().append(text); }
  // A few bytes, such as a cell's new column letters.
  void PutShort(const char* text, size_t n) {
    std::string& out = Flushed();
    for (size_t k = 0; k < n; ++k) out.push_back(text[k]);
  }
  // The output with everything held back written, to append to directly.
  std::string& Flushed() {
    Flush();
    return *out_;
  }
  void Flush() {
    if (out_ && end_ != begin_) out_->append(begin_, static_cast<size_t>(end_ - begin_));
    begin_ = end_ = nullptr;
  }

 private:
  std::string* out_ = nullptr;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
};

class CellTablePass {
 public:
  enum class Kind {
    kFirst,     // learns the shared groups and refuses, writes nothing
    kLearning,  // rewrites, learning the groups as their masters come
    kRewrite,   // rewrites with the groups of a first pass
  };

  // `piece`: the number of the piece of the table this pass walks, when pieces are walked at once.
  CellTablePass(const SheetDataJob& job, Kind kind, GroupBook& groups, int piece = -1)
      : job_(job),
        kind_(kind),
        groups_(groups),
        piece_(piece),
        on_edited_(job.host_sheet == job.edit.edited_sheet),
        formula_tags_(job.prefix),
        cell_open_("<" + std::string(job.prefix) + "c"),
        cell_close_("</" + std::string(job.prefix) + "c>"),
        table_close_("</" + std::string(job.prefix) + "sheetData>") {
    if (on_edited_)
      for (int column = 1; column <= kLookedUpColumns; ++column)
        moves_[static_cast<size_t>(column)] = MoveOf(job.edit, column);
  }

  struct Taken {
    size_t used = 0;
    bool closed = false;  // stopped at the table's end tag, which `used` leaves out
  };
  // Walks whole items of `s`, writing to `out` (unless a first pass). Unless `last`, an item cut
  // off at the end of `s` is left for the next piece. With `stop_at_close`, the walk ends at the
  // table's end tag.
  Taken Take(std::string_view s, bool last, bool stop_at_close, std::string* out) {
    emit_.Start(out);
    Taken taken = TakeItems(s, last, stop_at_close, out);
    emit_.Flush();
    return taken;
  }

  bool changed() const { return changed_; }

 private:
  static constexpr size_t kClosed = kNeedMore - 1;

  Taken TakeItems(std::string_view s, bool last, bool stop_at_close, std::string* out) {
    size_t pos = 0;
    while (pos < s.size()) {
      const char* found = FindChar(s.data() + pos, s.data() + s.size(), '<');
      if (!found) {
        Text(s, pos, s.size(), out);
        return {s.size(), false};
      }
      auto lt = static_cast<size_t>(found - s.data());
      size_t end = Item(s, lt, last, stop_at_close, out, pos);
      if (end == kNeedMore) return {pos, false};
      if (end == kClosed) return {lt, true};
      pos = end;
    }
    return {pos, false};
  }

  void Text(std::string_view s, size_t from, size_t to, std::string* out) {
    if (out && to > from) emit_.Copy(s.data() + from, s.data() + to);
  }

  // The item at s[lt] == '<', with the text since `pos` before it; returns where it ends.
  size_t Item(std::string_view s, size_t lt, bool last, bool stop_at_close, std::string* out, size_t pos) {
    auto need_more = [&](std::string_view what) {
      if (last) Damaged(what);
      return kNeedMore;
    };
    if (lt + 1 >= s.size()) return need_more("the cell table is cut off");
    char next = s[lt + 1];
    if (next == '/' || next == '!' || next == '?') {
      if (next == '!' && s.size() - lt < 4 && !last) return kNeedMore;
      std::string_view closer = next == '/' ? ">" : s.compare(lt, 4, "<!--") == 0 ? "-->" : next == '?' ? "?>" : "]]>";
      size_t end = s.find(closer, lt);
      if (end == std::string_view::npos) return need_more("the cell table is cut off");
      end += closer.size();
      if (stop_at_close && s.substr(lt, end - lt) == table_close_) {
        Text(s, pos, lt, out);
        return kClosed;
      }
      Text(s, pos, end, out);
      return end;
    }
    if (const size_t end = PlainCell(s, lt, pos, out); end != kNeedMore) return end;
    if (!ParseStartTag(s, lt, tag_, last)) return kNeedMore;
    std::string_view local = LocalOf(tag_.name);
    if (local == "row") {
      Text(s, pos, lt, out);
      Row(s, lt, out);
      return tag_.end;
    }
    if (local != "c") {
      Text(s, pos, tag_.end, out);
      return tag_.end;
    }
    // The address is checked first, as the walk over a whole table does; it counts only once
    // the cell is whole.
    const std::optional<std::string_view> r = tag_.Get("r");
    const CellAddress at = Address(r);
    size_t content_end = tag_.end, end = tag_.end, formula = std::string_view::npos;
    if (!tag_.self_closing) {
      const CellContent content = ScanCellContent(s, tag_.end, cell_close_, formula_tags_);
      if (content.end == std::string_view::npos) return need_more("a cell is not closed");
      content_end = content.end;
      formula = content.formula;
      end = content_end + cell_close_.size();
    }
    Text(s, pos, lt, out);
    column_ = at.column;
    Cell(s, lt, at, r.has_value(), content_end, end, formula, out);
    return end;
  }

  // Most items are cells without a formula written the plain way: `<c r="B7" s="1">…</c>`, one
  // space before each attribute, double quotes, an upper-case address without leading zeros.
  // Such a cell is walked here, without the general parse, to the same result. kNeedMore: not
  // such a cell, or not whole in `s`; nothing is done then, and the general walk decides.
  size_t PlainCell(std::string_view s, size_t lt, size_t pos, std::string* out) {
    const char* const text = s.data();
    const char* const stop = text + s.size();
    if (s.size() - lt <= cell_open_.size() || !SameBytes(text + lt, cell_open_)) return kNeedMore;
    const char* p = text + lt + cell_open_.size();
    const char* r_value = nullptr;
    const char* r_end = nullptr;
    bool self_closing = false;
    while (true) {
      if (p >= stop) return kNeedMore;
      if (*p == '>') {
        ++p;
        break;
      }
      if (*p == '/') {
        if (stop - p < 2 || p[1] != '>') return kNeedMore;
        self_closing = true;
        p += 2;
        break;
      }
      if (*p != ' ') return kNeedMore;
      const char* name = ++p;
      while (p < stop && IsPlainNameByte(*p)) ++p;
      if (p == name || stop - p < 2 || p[0] != '=' || p[1] != '"') return kNeedMore;
      const char* value = p + 2;
      const char* close = FindChar(value, stop, '"');
      if (!close) return kNeedMore;
      if (p - name == 1 && *name == 'r') {
        if (r_value) return kNeedMore;
        r_value = value;
        r_end = close;
      }
      p = close + 1;
    }
    if (!r_value) return kNeedMore;
    const char* digits = r_value;
    int column = 0;
    while (digits < r_end && digits - r_value < 3 && *digits >= 'A' && *digits <= 'Z')
      column = column * 26 + (*digits++ - 'A' + 1);
    if (digits == r_value || r_end - digits < 1 || r_end - digits > 7 || *digits == '0') return kNeedMore;
    int row = 0;
    for (const char* d = digits; d < r_end; ++d) {
      if (*d < '0' || *d > '9') return kNeedMore;
      row = row * 10 + (*d - '0');
    }
    if (column > kMaxColumn || row > kMaxRow) return kNeedMore;
    auto end = static_cast<size_t>(p - text);
    if (const char* after = self_closing ? nullptr : ValueOnlyEnd(p, stop)) {
      end = static_cast<size_t>(after - text);
    } else if (!self_closing) {
      const CellContent content = ScanCellContent(s, end, cell_close_, formula_tags_);
      if (content.end == std::string_view::npos || content.formula != std::string_view::npos) return kNeedMore;
      end = content.end + cell_close_.size();
    }
    column_ = column;
    if (!out) return end;
    Text(s, pos, lt, out);
    ColumnMove move = on_edited_ ? Move(column) : ColumnMove{};
    if (move.deleted) {
      changed_ = true;
      return end;
    }
    if (move.length == 0) {
      emit_.Copy(text + lt, text + end);
      return end;
    }
    changed_ = true;
    emit_.Copy(text + lt, r_value);
    emit_.PutShort(move.letters.data(), move.length);
    emit_.Copy(digits, text + end);
    return end;
  }

  // Where a column of this sheet goes: deleted, staying (no letters), or moving to new letters.
  struct ColumnMove {
    bool deleted = false;
    std::uint8_t length = 0;
    std::array<char, 3> letters{};
  };
  static ColumnMove MoveOf(const ColumnEdit& edit, int column) {
    ColumnMove move;
    const std::optional<int> moved = MovedColumn(edit, column);
    if (!moved) {
      move.deleted = true;
    } else if (*moved != column) {
      move.length = static_cast<std::uint8_t>(refs::WriteColumnLetters(*moved, move.letters.data()));
    }
    return move;
  }
  // The first columns, where nearly every cell stands, are looked up.
  static constexpr int kLookedUpColumns = 64;
  ColumnMove Move(int column) const {
    return column <= kLookedUpColumns ? moves_[static_cast<size_t>(column)] : MoveOf(job_.edit, column);
  }

  // The usual content, a value and nothing else ("<v>", text without markup, "</v></c>"): one
  // past its cell's end tag; null when the content at `p` is anything else.
  const char* ValueOnlyEnd(const char* p, const char* stop) const {
    if (!job_.prefix.empty() || stop - p < 12 || !Spells(p, "<v>")) return nullptr;
    const char* value_end = FindChar(p + 3, stop, '<');
    if (!value_end || stop - value_end < 8 || !Spells(value_end, "</v></c>")) return nullptr;
    return value_end + 8;
  }

  void Row(std::string_view s, size_t lt, std::string* out) {
    auto r = tag_.Get("r");
    int number = r ? ParseInt(*r) : row_ + 1;
    if (number < 1 || number > kMaxRow) Damaged("a row number is invalid");
    row_ = number;
    column_ = 0;
    if (!out) return;
    auto spans = tag_.Get("spans");
    if (!on_edited_ || !spans) {
      emit_.Copy(s.data() + lt, s.data() + tag_.end);
      return;
    }
    std::string shifted = ShiftedSpans(*spans, job_.edit);
    if (shifted != *spans) changed_ = true;
    AppendStartTag(emit_.Flushed(), tag_,
                   {{"spans", shifted.empty() ? std::nullopt : std::optional<std::string_view>(shifted)}},
                   tag_.self_closing);
  }

  // The cell's own address, or the one after the cell before it in its row.
  CellAddress Address(std::optional<std::string_view> r) const {
    CellAddress at{column_ + 1, row_};
    if (r) {
      auto parsed = ParseCell(*r);
      if (!parsed) Damaged("a cell address is invalid");
      at = *parsed;
    }
    if (at.row < 1 || at.column > kMaxColumn) Damaged("a cell lies outside the sheet");
    return at;
  }

  // `formula`: where the cell's formula element begins in `s`, npos when it has none.
  void Cell(std::string_view s, size_t lt, CellAddress at, bool has_r, size_t content_end, size_t end, size_t formula,
            std::string* out) {
    const size_t content_begin = tag_.end;
    std::string_view content = s.substr(content_begin, content_end - content_begin);
    std::optional<FormulaSpan> f;
    if (formula != std::string_view::npos) f = FormulaAt(content, formula - content_begin, formula_tags_);
    if (kind_ != Kind::kRewrite && f) Learn(*f, at);
    if (out) Rewrite(s, lt, content_begin, end, at, has_r, f);
  }

  // The first pass's part: shared-group masters, and the refusals that must come before any change.
  void Learn(const FormulaSpan& f, CellAddress at) {
    auto type = f.tag.Get("t").value_or("normal");
    auto ref = f.tag.Get("ref");
    if (type == "shared" && ref) {
      auto range = ParseRange(*ref);
      auto si = f.tag.Get("si");
      if (!range || !si) return;
      SharedGroup group{at, range->first, range->second, UnescapeXml(f.raw_text)};
      group.expand = Expands(group);
      // A group declared again: the last declaration counts for every member, even earlier ones.
      if (!groups_.Add(*si, std::move(group), kind_ == Kind::kFirst) && kind_ == Kind::kLearning)
        throw NeedsFirstPass{};
    } else if ((type == "array" || type == "dataTable") && ref && on_edited_ && !IsDynamicArray(type)) {
      auto range = ParseRange(*ref);
      if (!range) Damaged("an array formula's range is invalid");
      if (job_.edit.deletion.CutsThrough(range->first.column, range->second.column))
        throw core::Error("Cannot change part of an array (" + std::string(*ref) +
                          "): the columns to delete cut through it");
    }
  }

  // A spilled range is a result, recomputed after the edit, so only legacy arrays are refused.
  bool IsDynamicArray(std::string_view type) const {
    auto cm = tag_.Get("cm");
    return type == "array" && cm && job_.metadata && job_.metadata->IsDynamicArray(*cm);
  }

  // A group across columns is written out as plain formulas where its members would no longer
  // derive from the master: when its formula names the edited sheet, or the deletion cuts it.
  bool Expands(const SharedGroup& g) const {
    bool multi_column = g.first.column != g.last.column;
    bool touches = job_.edit.TouchesEditedSheet(g.text, job_.host_sheet);
    if (!on_edited_) return touches && multi_column;
    return multi_column && (touches || job_.edit.deletion.Overlaps(g.first.column, g.last.column));
  }

  void Rewrite(std::string_view s, size_t lt, size_t content_begin, size_t end, CellAddress at, bool has_r,
               const std::optional<FormulaSpan>& f) {
    int new_column = at.column;
    if (on_edited_) {
      auto moved = MovedColumn(job_.edit, at.column);
      if (!moved) {
        changed_ = true;
        return;
      }
      new_column = *moved;
    }
    // Without a formula the cell's content goes out as it is, with its start tag.
    const size_t through = f ? content_begin : end;
    if (new_column != at.column || !has_r) {
      changed_ = true;
      const refs::CellAddressText address({new_column, at.row});
      if (const RawAttr* r = has_r && tag_.plain ? SoleAttr("r") : nullptr) {
        // The tag as written with the one value replaced is the tag written anew.
        const char* value = r->value.data();
        emit_.Copy(s.data() + lt, value);
        emit_.Put(address.view());
        emit_.Copy(value + r->value.size(), s.data() + through);
      } else {
        AppendStartTag(emit_.Flushed(), tag_, {{"r", address.view()}}, tag_.self_closing);
        emit_.Copy(s.data() + content_begin, s.data() + through);
      }
    } else {
      emit_.Copy(s.data() + lt, s.data() + through);
    }
    if (!f) return;
    const char* content = s.data() + content_begin;
    emit_.Copy(content, content + f->begin);
    const CellSite site{at, job_, on_edited_};
    auto type = f->tag.Get("t").value_or("normal");
    std::string text = UnescapeXml(f->raw_text);
    auto si = type == "shared" ? f->tag.Get("si") : std::nullopt;
    const SharedGroup* group = si ? groups_.Find(*si, kind_ == Kind::kLearning ? piece_ : -1) : nullptr;
    FormulaEdit edit = type == "shared" ? SharedFormula(*f, text, site, group, kind_ == Kind::kRewrite)
                       : type == "array" || type == "dataTable" ? ArrayFormula(*f, text, site)
                                                                : PlainFormula(text, site);
    if (AppendFormula(emit_.Flushed(), *f, text, edit))
      changed_ = true;
    else
      emit_.Copy(content + f->begin, content + f->end);
    emit_.Copy(content + f->end, s.data() + end);
  }

  // The tag's only attribute of that local name; null when none or several.
  const RawAttr* SoleAttr(std::string_view local) const {
    const RawAttr* found = nullptr;
    for (const auto& a : tag_.attrs) {
      if (LocalOf(a.name) != local) continue;
      if (found) return nullptr;
      found = &a;
    }
    return found;
  }

  const SheetDataJob& job_;
  const Kind kind_;
  GroupBook& groups_;
  const int piece_;
  const bool on_edited_;
  const FormulaTags formula_tags_;
  const std::string cell_open_;
  std::array<ColumnMove, kLookedUpColumns + 1> moves_{};
  const std::string cell_close_;
  const std::string table_close_;
  StartTag tag_;
  Emitter emit_;
  int row_ = 0;
  int column_ = 0;
  bool changed_ = false;
};

// Reads pieces into one buffer; what a pass leaves (an item cut at the piece's end) leads the next.
class PieceBuffer {
 public:
  PieceBuffer(PieceReader& in, size_t piece_size) : in_(in), piece_size_(std::max<size_t>(piece_size, 64)) {}

  // The bytes not yet taken, after reading more; `last` when the reader has ended.
  std::string_view Fill() {
    Compact();
    // A lone item larger than a piece makes the buffer grow until it holds it whole.
    More();
    return data_;
  }
  bool last() const { return ended_; }
  void Take(size_t n) { taken_ += n; }
  // What follows the taken bytes, read to the end.
  std::string Rest() {
    Compact();
    while (More()) {
    }
    return std::move(data_);
  }

  // The next `size` bytes or a little more, up to a row with its number, where a walk can begin
  // afresh; nullopt (nothing taken) when the table ends first. Whether they hold the table's end
  // is left to the chunk's walk, which meets it anyway. The chunk takes the buffer's storage with
  // it, so that its bytes are not copied.
  std::optional<std::string> Chunk(size_t size, std::string_view row_open) {
    constexpr size_t kMargin = 16u << 10;  // where the next numbered row is looked for
    Compact();
    while (data_.size() < size + kMargin && More(size + kMargin - data_.size())) {
    }
    if (data_.size() < size + kMargin) return std::nullopt;
    std::string_view held = data_;
    StartTag tag;
    for (size_t at = FindMarkup(held, size, row_open); at != std::string_view::npos;
         at = FindMarkup(held, at + row_open.size(), row_open)) {
      size_t after = at + row_open.size();
      if (after >= held.size()) break;
      if (!(IsSpace(held[after]) || held[after] == '>' || held[after] == '/')) continue;
      bool whole;
      try {
        whole = ParseStartTag(held, at, tag, false);
      } catch (const core::Error&) {
        break;  // left to the walk to report
      }
      if (!whole) break;
      if (!tag.Get("r")) continue;
      std::string chunk;
      chunk.swap(data_);
      data_.reserve(chunk.capacity());
      data_.assign(chunk, at, std::string::npos);
      chunk.resize(at);
      return chunk;
    }
    return std::nullopt;
  }

 private:
  void Compact() {
    if (taken_ == 0) return;
    data_.erase(0, taken_);
    taken_ = 0;
  }
  // Appends one piece, or `want` bytes; false once the reader has ended.
  bool More(size_t want = 0) {
    if (ended_) return false;
    const size_t piece = want > 0 ? std::min(want, piece_size_) : piece_size_;
    size_t filled = data_.size();
    data_.resize(filled + piece);
    size_t got = 0;
    while (got < piece && !ended_) {
      size_t n = in_.Read(data_.data() + filled + got, piece - got);
      if (n == 0) ended_ = true;
      got += n;
    }
    data_.resize(filled + got);
    return true;
  }

  PieceReader& in_;
  const size_t piece_size_;
  std::string data_;
  size_t taken_ = 0;
  bool ended_ = false;
};

struct ChunkResult {
  std::string text;
  bool changed = false;
};

// One chunk of a table walked on its own: it begins at a row with its number (or the table's
// start) and ends before one, so that a walk over the whole table is between items there.
// `into`: where the result goes, its room already taken. A chunk that holds the table's end
// throws, as one that does not end between items does: the caller then walks without chunks.
ChunkResult WalkChunk(const SheetDataJob& job, CellTablePass::Kind kind, GroupBook& groups, std::string_view chunk,
                      std::string into, int number) {
  struct Walked {
    GroupBook& book;
    int number;
    ~Walked() { book.Walked(number); }
  } walked{groups, number};
  CellTablePass pass(job, kind, groups, number);
  ChunkResult result;
  result.text = std::move(into);
  if (pass.Take(chunk, true, true, &result.text).closed) throw core::Error("The cell table ends within a chunk");
  result.changed = pass.changed();
  return result;
}

// One pass over a reader, from its start; output goes to `out` in pieces of about piece_size.
// A rewrite walks the table in chunks, each on a thread of its own with a few in flight, while
// this thread reads the next and hands the walked ones on in order, until the table's end is
// near; a chunk that does not end between items throws, and the caller then walks without chunks.
StreamedSheetData StreamPass(PieceReader& in, const SheetDataJob& job, CellTablePass::Kind kind, GroupBook& groups,
                             PieceWriter* out, size_t piece_size, bool in_chunks = true) {
  in.Rewind();
  PieceBuffer buffer(in, piece_size);
  StreamedSheetData result;
  if (in_chunks && out && kind != CellTablePass::Kind::kFirst && std::thread::hardware_concurrency() > 1) {
    const std::string row_open = "<" + std::string(job.prefix) + "row";
    const size_t chunk_size = std::max<size_t>(2 * piece_size, 64u << 10);
    // Enough to keep both cores busy while the next chunk is read; few enough to bound memory.
    constexpr size_t kInFlight = 2;
    std::deque<std::future<ChunkResult>> walking;
    auto hand_on = [&] {
      ChunkResult walked = walking.front().get();
      walking.pop_front();
      result.changed = result.changed || walked.changed;
      out->Write(std::move(walked.text));
    };
    int number = 0;
    while (std::optional<std::string> chunk = buffer.Chunk(chunk_size, row_open)) {
      // The large buffers are all taken here, so that their memory is used again from one
      // place rather than kept by every thread that walked a chunk.
      std::string into;
      into.reserve(chunk->size() + chunk->size() / 8);
      auto walk = [&job, kind, &groups, text = std::move(*chunk), into = std::move(into), number]() mutable {
        return WalkChunk(job, kind, groups, text, std::move(into), number);
      };
      ++number;
      try {
        walking.push_back(std::async(std::launch::async, std::move(walk)));
      } catch (const std::system_error&) {
        std::promise<ChunkResult> done;  // no thread to be had: walked here, in turn
        done.set_value(walk());
        walking.push_back(done.get_future());
      }
      while (walking.size() >= kInFlight) hand_on();
    }
    while (!walking.empty()) hand_on();
  }
  // The rest in one walk, from a row with its number or from the table's start.
  CellTablePass pass(job, kind, groups);
  std::string written;
  while (true) {
    std::string_view data = buffer.Fill();
    bool last = buffer.last();
    auto taken = pass.Take(data, last, true, out ? &written : nullptr);
    buffer.Take(taken.used);
    if (out && (written.size() >= piece_size || taken.closed || last)) {
      out->Write(std::move(written));
      written = std::string();
      written.reserve(piece_size + piece_size / 8);
    }
    if (taken.closed) {
      result.closed = true;
      result.tail = buffer.Rest();
      break;
    }
    if (last) break;
  }
  result.changed = result.changed || pass.changed();
  return result;
}

}  // namespace

SheetDataResult RewriteSheetData(std::string_view s, const SheetDataJob& job, std::string lead) {
  const bool on_edited = job.host_sheet == job.edit.edited_sheet;
  if (!on_edited && FindMarkup(s, 0, FormulaTags(job.prefix).open) == std::string_view::npos) return {};
  auto rewrite = [&](CellTablePass::Kind kind, GroupBook& groups) {
    SheetDataResult result;
    result.content = lead;
    result.content.reserve(result.content.size() + s.size() + s.size() / 16);
    CellTablePass pass(job, kind, groups);
    pass.Take(s, true, false, &result.content);
    result.changed = pass.changed();
    return result;
  };
  // Groups are learned as their masters come; where that cannot give the result of a first
  // pass (or errors that a first pass would have raised in another order), one runs.
  try {
    GroupBook groups;
    return rewrite(CellTablePass::Kind::kLearning, groups);
  } catch (const NeedsFirstPass&) {
  } catch (const core::Error&) {
  }
  GroupBook groups;
  CellTablePass first(job, CellTablePass::Kind::kFirst, groups);
  first.Take(s, true, false, nullptr);
  return rewrite(CellTablePass::Kind::kRewrite, groups);
}

StreamedSheetData RewriteSheetData(PieceReader& in, const SheetDataJob& job, PieceWriter& out, size_t piece_size) {
  try {
    GroupBook groups;
    return StreamPass(in, job, CellTablePass::Kind::kLearning, groups, &out, piece_size);
  } catch (const NeedsFirstPass&) {
  } catch (const core::Error&) {
  }
  out.Rewind();
  GroupBook groups;
  StreamPass(in, job, CellTablePass::Kind::kFirst, groups, nullptr, piece_size);
  try {
    return StreamPass(in, job, CellTablePass::Kind::kRewrite, groups, &out, piece_size);
  } catch (const core::Error&) {
  }
  // A chunk that did not end between items (a row's markup in a comment, say).
  out.Rewind();
  return StreamPass(in, job, CellTablePass::Kind::kRewrite, groups, &out, piece_size, false);
}

StreamedSheetData ProbeSheetData(PieceReader& in, const SheetDataJob& job, size_t piece_size) {
  StreamedSheetData result;
  result.changed = true;
  try {
    in.Rewind();
    GroupBook groups;
    CellTablePass pass(job, CellTablePass::Kind::kLearning, groups);
    PieceBuffer buffer(in, piece_size);
    std::string written;
    while (true) {
      std::string_view data = buffer.Fill();
      auto taken = pass.Take(data, buffer.last(), true, &written);
      buffer.Take(taken.used);
      written.clear();
      if (pass.changed()) return result;
      if (taken.closed) {
        result.closed = true;
        result.tail = buffer.Rest();
      }
      if (taken.closed || buffer.last()) break;
    }
  } catch (const NeedsFirstPass&) {
    return result;
  } catch (const core::Error&) {
    return result;
  }
  result.changed = false;
  return result;
}

}  // namespace spreadsheet::xlsx
