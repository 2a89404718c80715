// The column deletion over content.xml, which holds every sheet: read and written in one streamed pass.
#include "spreadsheet/ods/content_edit.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>

#include "core/error.h"
#include "spreadsheet/ods/of_refs.h"
#include "spreadsheet/ods/xml_pieces.h"
#include "spreadsheet/refs/cell_address.h"
#include "spreadsheet/refs/column_run.h"
#include "spreadsheet/xml_text.h"

namespace spreadsheet::ods {
namespace {

constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kCalcextNs = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";
constexpr size_t kFlushAt = 1u << 20;
// Repeat counts beyond any sheet's width are clamped, so that column sums cannot overflow.
constexpr int kMaxRepeat = 1 << 24;

// The prefixes a part binds to the namespaces we look at, from its root element.
struct Prefixes {
  std::string table = "table", calcext = "calcext";

  void Read(const StartTag& root) {
    for (const auto& a : root.attributes) {
      if (!a.name.starts_with("xmlns:")) continue;
      if (a.value == kTableNs) table = std::string(a.name.substr(6));
      if (a.value == kCalcextNs) calcext = std::string(a.name.substr(6));
    }
  }
};

bool StartsWithPrefix(std::string_view name, std::string_view prefix) {
  return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix && name[prefix.size()] == ':';
}

int ToInt(std::string_view text, int otherwise) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return otherwise;
  return value;
}

int Repeat(const StartTag& tag, std::string_view qualified) {
  const XmlAttribute* a = tag.Find(qualified);
  if (!a) return 1;
  int n = ToInt(a->value, 1);
  return n < 1 ? 1 : (n > kMaxRepeat ? kMaxRepeat : n);
}

enum class AttrKind { kNone, kFormula, kList, kListDrop, kAnchor };

AttrKind KindOf(std::string_view name, const Prefixes& prefixes) {
  std::string_view local = LocalPart(name);
  if (local == "formula" || local == "condition" || local == "expression") return AttrKind::kFormula;
  if (local == "value") return StartsWithPrefix(name, prefixes.calcext) ? AttrKind::kFormula : AttrKind::kNone;
  // Lists of ranges (print ranges, a chart's notify ranges, scenario ranges) and the target of a
  // format or database range lose what is deleted.
  if (local.ends_with("-ranges") || local == "target-range-address") return AttrKind::kListDrop;
  if (local == "base-cell-address" || local == "end-cell-address") return AttrKind::kAnchor;
  if (local.ends_with("-address") || local.ends_with("-addresses")) return AttrKind::kList;
  return AttrKind::kNone;
}

// Only tags that could hold a reference are parsed for one.
bool MayHoldReference(std::string_view markup) {
  if (markup.find('[') != std::string_view::npos) return true;
  // Address attributes are named ...-address, ...-addresses or ...-ranges: all end in 's'.
  for (size_t eq = markup.find('='); eq != std::string_view::npos; eq = markup.find('=', eq + 1)) {
    size_t end = eq;
    while (end > 0 && (markup[end - 1] == ' ' || markup[end - 1] == '\t' || markup[end - 1] == '\n')) --end;
    if (end < 7 || markup[end - 1] != 's') continue;
    std::string_view name = markup.substr(0, end);
    if (name.ends_with("address") || name.ends_with("addresses") || name.ends_with("ranges")) return true;
  }
  return false;
}

int SheetOf(std::string_view address_list, const std::vector<std::string>& names) {
  auto first = address_list.substr(0, address_list.find(' '));
  first = first.substr(0, first.find(':'));
  auto address = ParseOdfAddress(UnescapeXml(first));
  if (!address || !address->sheet) return -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == *address->sheet) return static_cast<int>(i);
  return -1;
}

// Rewrites the reference-bearing attributes of one start tag. New values live in `storage`.
// Returns false when an attribute that names the element's target range lost all of it.
struct AttributeEdit {
  bool changed = false;
  bool target_gone = false;  // the element's target range is wholly deleted
  bool emptied = false;      // some address attribute lost all its ranges and was removed
};

// `drop_lists`: wholly deleted ranges leave every address list instead of becoming #REF! (a
// chart's ranges, which its application cannot read as #REF!).
AttributeEdit AdjustAttributes(StartTag& tag, std::vector<std::string>& storage, const ContentEdit& edit,
                               const Prefixes& prefixes, int host_sheet, bool drop_lists = false) {
  AttributeEdit result;
  storage.clear();
  storage.reserve(tag.attributes.size());
  RefSite site{&edit.sheet_names, edit.edited_sheet, host_sheet};
  if (host_sheet < 0) {
    for (const auto& a : tag.attributes)
      if (LocalPart(a.name) == "base-cell-address") site.host_sheet = SheetOf(a.value, edit.sheet_names);
  }
  for (size_t i = 0; i < tag.attributes.size(); ++i) {
    XmlAttribute& a = tag.attributes[i];
    AttrKind kind = KindOf(a.name, prefixes);
    if (drop_lists && kind == AttrKind::kList) kind = AttrKind::kListDrop;
    if (kind == AttrKind::kNone || a.value.empty()) continue;
    if (kind == AttrKind::kFormula && a.value.find('[') == std::string_view::npos) continue;
    std::string text = UnescapeXml(a.value);
    std::string adjusted;
    switch (kind) {
      case AttrKind::kFormula: adjusted = AdjustFormula(text, site, edit.deletion); break;
      case AttrKind::kList: adjusted = AdjustAddressList(text, site, edit.deletion, WhenDeleted::kError); break;
      case AttrKind::kListDrop: adjusted = AdjustAddressList(text, site, edit.deletion, WhenDeleted::kDrop); break;
      case AttrKind::kAnchor: adjusted = AdjustAnchorAddress(text, site, edit.deletion); break;
      case AttrKind::kNone: break;
    }
    if (adjusted == text) continue;
    result.changed = true;
    if (kind == AttrKind::kListDrop && adjusted.empty()) {
      if (LocalPart(a.name) == "target-range-address") result.target_gone = true;
      result.emptied = true;
      tag.attributes.erase(tag.attributes.begin() + static_cast<long>(i));
      --i;
      continue;
    }
    storage.push_back(EscapeXmlAttribute(adjusted));
    a.value = storage.back();
  }
  return result;
}

void SetAttribute(StartTag& tag, std::string_view name, std::string_view value) {
  for (auto& a : tag.attributes)
    if (a.name == name) {
      a.value = value;
      return;
    }
  tag.attributes.push_back({name, value});
}

void RemoveAttribute(StartTag& tag, std::string_view name) {
  for (size_t i = 0; i < tag.attributes.size(); ++i)
    if (tag.attributes[i].name == name) {
      tag.attributes.erase(tag.attributes.begin() + static_cast<long>(i));
      return;
    }
}

bool IsEndTag(std::string_view m) { return m.size() > 1 && m[1] == '/'; }
bool IsOther(std::string_view m) { return m.size() > 1 && (m[1] == '!' || m[1] == '?'); }
bool IsEmptyTag(std::string_view m) { return m.size() > 2 && m[m.size() - 2] == '/'; }

std::string_view TagName(std::string_view m) {
  size_t end = 1;
  while (end < m.size() && m[end] != ' ' && m[end] != '>' && m[end] != '/' && m[end] != '\t' && m[end] != '\n' &&
         m[end] != '\r')
    ++end;
  return m.substr(1, end - 1);
}

}  // namespace

class ContentRewriter::Pass {
 public:
  Pass(ContentEdit edit, std::function<void(std::string_view)> sink) : edit_(std::move(edit)), sink_(std::move(sink)) {}

  void Feed(std::string_view piece) { pieces_.Feed(piece, *this); }

  void Finish() {
    pieces_.Finish();
    if (!root_seen_ || depth_ != 0) throw core::Error("The spreadsheet is damaged: its content ends early");
    if (!out_.empty()) sink_(out_);
    out_.clear();
  }

  void Text(std::string_view text) {
    if (skip_depth_ < 0) Write(text);
  }

  void Markup(std::string_view m) {
    if (skip_depth_ >= 0) {
      if (IsEndTag(m)) {
        if (--depth_ == skip_depth_) skip_depth_ = -1;
      } else if (!IsOther(m) && !IsEmptyTag(m)) {
        ++depth_;
      }
      return;
    }
    if (IsOther(m)) return Write(m);
    if (IsEndTag(m)) return End(m);
    Start(m);
  }

 private:
  struct Names {
    std::string table, column, column_group, header_columns, columns, row, cell, covered, database_range,
        conditional_format, repeated, spanned, rows_spanned, matrix;
    explicit Names(const Prefixes& p) {
      const std::string t = p.table + ":";
      table = t + "table";
      column = t + "table-column";
      column_group = t + "table-column-group";
      header_columns = t + "table-header-columns";
      columns = t + "table-columns";
      row = t + "table-row";
      cell = t + "table-cell";
      covered = t + "covered-table-cell";
      database_range = t + "database-range";
      conditional_format = p.calcext + ":conditional-format";
      repeated = t + "number-columns-repeated";
      spanned = t + "number-columns-spanned";
      rows_spanned = t + "number-rows-spanned";
      matrix = t + "number-matrix-columns-spanned";
    }
  };

  // A merge whose first cell is deleted while some of its columns survive: the first surviving
  // covered cell of the row takes its place.
  struct PendingAnchor {
    bool active = false;
    int column = 0;  // old column of the covered cell that takes over
    int columns = 1;
    std::string rows = "1";
  };

  struct Container {
    std::string start;
    int depth;
    bool written = false;
  };

  void Write(std::string_view text) {
    out_.append(text);
    if (out_.size() >= kFlushAt) {
      sink_(out_);
      out_.clear();
    }
  }

  void Skip(std::string_view m, int element_depth) {
    if (IsEmptyTag(m)) return;
    skip_depth_ = element_depth;
    ++depth_;
  }

  void Emit(const StartTag& tag) {
    scratch_.clear();
    AppendStartTag(scratch_, tag.name, tag.attributes, tag.empty);
    Write(scratch_);
  }

  void Start(std::string_view m) {
    const int element_depth = depth_;
    const bool empty = IsEmptyTag(m);
    if (!root_seen_) {
      if (!ParseStartTag(m, tag_)) throw core::Error("The spreadsheet is damaged: its content cannot be read");
      prefixes_.Read(tag_);
      names_ = std::make_unique<Names>(prefixes_);
      root_seen_ = true;
      Write(m);
      if (!empty) ++depth_;
      return;
    }
    const Names& n = *names_;
    std::string_view name = TagName(m);
    bool handled = false;
    if (name == n.table && table_depth_ < 0) {
      ++table_index_;
      table_depth_ = element_depth;
      edited_ = table_index_ == edit_.edited_sheet;
      column_ = 1;
      WriteAdjusted(m);
      handled = true;
    } else if (edited_ && row_depth_ < 0 && (name == n.column_group || name == n.header_columns || name == n.columns)) {
      if (empty) return;  // nothing inside to keep or drop
      containers_.push_back({std::string(m), element_depth});
      ++depth_;
      return;
    } else if (edited_ && row_depth_ < 0 && name == n.column) {
      return Column(m, element_depth);
    } else if (edited_ && row_depth_ < 0 && name == n.row) {
      row_depth_ = element_depth;
      cell_column_ = 1;
      pending_ = {};
    } else if (edited_ && row_depth_ >= 0 && element_depth == row_depth_ + 1 && (name == n.cell || name == n.covered)) {
      return Cell(m, element_depth, name == n.covered);
    } else if (name == n.database_range) {
      return DatabaseRange(m, element_depth);
    } else if (database_depth_ >= 0 && m.find("field-number") != std::string_view::npos) {
      return FieldNumbers(m, element_depth);
    } else if (name == n.conditional_format) {
      if (!ParseStartTag(m, tag_)) return Write(m);
      if (AdjustAttributes(tag_, storage_, edit_, prefixes_, HostSheet()).target_gone) return Skip(m, element_depth);
      Emit(tag_);
      handled = true;
    }
    if (!handled) WriteAdjusted(m);
    if (!empty) ++depth_;
  }

  int HostSheet() const { return table_depth_ >= 0 ? table_index_ : -1; }

  void WriteAdjusted(std::string_view m) {
    if (!MayHoldReference(m) || !ParseStartTag(m, tag_)) return Write(m);
    if (AdjustAttributes(tag_, storage_, edit_, prefixes_, HostSheet()).changed) return Emit(tag_);
    Write(m);
  }

  void FlushContainers() {
    for (auto& c : containers_) {
      if (c.written) continue;
      Write(c.start);
      c.written = true;
    }
  }

  void Column(std::string_view m, int element_depth) {
    if (!ParseStartTag(m, tag_)) throw core::Error("The spreadsheet is damaged: a column cannot be read");
    int repeat = Repeat(tag_, names_->repeated);
    int kept = refs::SurvivingColumns(column_, repeat, edit_.deletion);
    column_ += repeat;
    if (kept == 0) return Skip(m, element_depth);
    FlushContainers();
    if (kept != repeat) {
      number_ = std::to_string(kept);
      if (kept == 1)
        RemoveAttribute(tag_, names_->repeated);
      else
        SetAttribute(tag_, names_->repeated, number_);
      Emit(tag_);
    } else {
      Write(m);
    }
    if (!tag_.empty) ++depth_;
  }

  void Cell(std::string_view m, int element_depth, bool covered) {
    // Most cells repeat nothing, span nothing and refer to nothing: they only count and move.
    if (m.find("number-") == std::string_view::npos && !(pending_.active && covered)) {
      const int first = cell_column_;
      cell_column_ = std::min(first + 1, kMaxRepeat);
      if (!edit_.deletion.Shift(first)) return Skip(m, element_depth);
      pending_.active = false;
      WriteAdjusted(m);
      if (!IsEmptyTag(m)) ++depth_;
      return;
    }
    if (!ParseStartTag(m, tag_)) throw core::Error("The spreadsheet is damaged: a cell cannot be read");
    const Names& n = *names_;
    const int first = cell_column_;
    const int repeat = Repeat(tag_, n.repeated);
    cell_column_ = first + repeat > kMaxRepeat ? kMaxRepeat : first + repeat;
    if (const XmlAttribute* matrix = tag_.Find(n.matrix)) {
      int width = ToInt(matrix->value, 1);
      if (width > 1 && edit_.deletion.CutsThrough(first, first + width - 1))
        throw core::Error("Cannot change part of an array (an array formula at column " + refs::ColumnLetters(first) +
                          " of the sheet)");
    }
    const int span = covered ? 1 : Repeat(tag_, n.spanned);
    const int kept = refs::SurvivingColumns(first, repeat, edit_.deletion);
    if (kept == 0) {
      if (!covered && repeat == 1 && span > 1) {
        if (auto shifted = edit_.deletion.Span(first, first + span - 1)) {
          pending_.active = true;
          pending_.column = edit_.deletion.last + 1;
          pending_.columns = shifted->second - shifted->first + 1;
          const XmlAttribute* rows = tag_.Find(n.rows_spanned);
          pending_.rows = rows ? std::string(rows->value) : "1";
        }
      }
      return Skip(m, element_depth);
    }
    const bool takes_over = pending_.active && covered && first <= pending_.column && pending_.column < first + repeat;
    pending_.active = false;
    AdjustAttributes(tag_, storage_, edit_, prefixes_, table_index_);
    if (takes_over) return TakeOver(m, kept);
    if (kept != repeat) {
      number_ = std::to_string(kept);
      if (kept == 1)
        RemoveAttribute(tag_, n.repeated);
      else
        SetAttribute(tag_, n.repeated, number_);
    }
    if (span > 1 && repeat == 1) {
      auto shifted = edit_.deletion.Span(first, first + span - 1);
      int columns = shifted ? shifted->second - shifted->first + 1 : 1;
      const XmlAttribute* rows = tag_.Find(n.rows_spanned);
      if (columns == 1 && (!rows || ToInt(rows->value, 1) <= 1)) {
        // As for a merged range: a single cell is no merge.
        RemoveAttribute(tag_, n.spanned);
        RemoveAttribute(tag_, n.rows_spanned);
      } else if (columns != span) {
        span_text_ = std::to_string(columns);
        SetAttribute(tag_, n.spanned, span_text_);
      }
    }
    Emit(tag_);
    if (!tag_.empty) ++depth_;
  }

  // The covered cell that becomes the first cell of a merge whose first cell was deleted.
  void TakeOver(std::string_view, int kept) {
    const Names& n = *names_;
    RemoveAttribute(tag_, n.repeated);
    span_text_ = std::to_string(pending_.columns);
    const bool single = pending_.columns == 1 && ToInt(pending_.rows, 1) <= 1;
    StartTag anchor = tag_;
    anchor.name = n.cell;
    if (!single) {
      SetAttribute(anchor, n.spanned, span_text_);
      SetAttribute(anchor, n.rows_spanned, pending_.rows);
    }
    if (!tag_.empty) {
      // Content of its own: the whole element becomes the anchor, its end tag renamed.
      Emit(anchor);
      renames_.emplace_back(depth_, "</" + n.cell + ">");
      ++depth_;
      return;
    }
    anchor.empty = true;
    Emit(anchor);
    if (kept > 1) {
      number_ = std::to_string(kept - 1);
      if (kept - 1 > 1) SetAttribute(tag_, n.repeated, number_);
      Emit(tag_);
    }
  }

  void DatabaseRange(std::string_view m, int element_depth) {
    if (!ParseStartTag(m, tag_)) return Write(m);
    const XmlAttribute* target = tag_.Find(prefixes_.table + ":target-range-address");
    if (target && database_depth_ < 0 && !IsEmptyTag(m)) {
      std::string range = UnescapeXml(target->value);
      auto colon = range.find(':');
      auto from = ParseOdfAddress(range.substr(0, colon));
      auto to = colon == std::string::npos ? from : ParseOdfAddress(range.substr(colon + 1));
      int sheet = SheetOf(target->value, edit_.sheet_names);
      if (from && to && sheet == edit_.edited_sheet && from->column > 0 && to->column >= from->column) {
        if (auto span = edit_.deletion.Span(from->column, to->column)) {
          database_depth_ = element_depth;
          database_old_first_ = from->column;
          database_new_first_ = span->first;
        }
      }
    }
    if (AdjustAttributes(tag_, storage_, edit_, prefixes_, -1).target_gone) {
      database_depth_ = -1;
      return Skip(m, element_depth);
    }
    Emit(tag_);
    if (!tag_.empty) ++depth_;
  }

  // Filter, sort and subtotal fields count from the first column of their range.
  void FieldNumbers(std::string_view m, int element_depth) {
    if (!ParseStartTag(m, tag_)) return Write(m);
    storage_.clear();
    storage_.reserve(tag_.attributes.size());
    for (auto& a : tag_.attributes) {
      std::string_view local = LocalPart(a.name);
      if (local != "field-number" && local != "group-by-field-number") continue;
      int field = ToInt(a.value, -1);
      if (field < 0) continue;
      auto moved = edit_.deletion.Shift(database_old_first_ + field);
      if (!moved) return Skip(m, element_depth);
      storage_.push_back(std::to_string(*moved - database_new_first_));
      a.value = storage_.back();
    }
    Emit(tag_);
    if (!tag_.empty) ++depth_;
  }

  void End(std::string_view m) {
    const int element_depth = --depth_;
    if (element_depth < 0) throw core::Error("The spreadsheet is damaged: its content has an unmatched end tag");
    if (!renames_.empty() && renames_.back().first == element_depth) {
      Write(renames_.back().second);
      renames_.pop_back();
      return;
    }
    if (!containers_.empty() && containers_.back().depth == element_depth) {
      if (containers_.back().written) Write(m);
      containers_.pop_back();
      return;
    }
    if (element_depth == row_depth_) row_depth_ = -1;
    if (element_depth == table_depth_) {
      table_depth_ = -1;
      edited_ = false;
    }
    if (element_depth == database_depth_) database_depth_ = -1;
    Write(m);
  }

  ContentEdit edit_;
  std::function<void(std::string_view)> sink_;
  XmlPieces pieces_;
  std::string out_, scratch_, number_, span_text_;
  StartTag tag_;
  std::vector<std::string> storage_;
  Prefixes prefixes_;
  std::unique_ptr<Names> names_;
  bool root_seen_ = false;
  int depth_ = 0;
  int skip_depth_ = -1;
  int table_index_ = -1, table_depth_ = -1;
  bool edited_ = false;
  int column_ = 1;
  std::vector<Container> containers_;
  int row_depth_ = -1, cell_column_ = 1;
  PendingAnchor pending_;
  std::vector<std::pair<int, std::string>> renames_;
  int database_depth_ = -1, database_old_first_ = 0, database_new_first_ = 0;
};

ContentRewriter::ContentRewriter(ContentEdit edit, std::function<void(std::string_view)> sink)
    : pass_(std::make_unique<Pass>(std::move(edit), std::move(sink))) {}
ContentRewriter::~ContentRewriter() = default;
void ContentRewriter::Feed(std::string_view piece) { pass_->Feed(piece); }
void ContentRewriter::Finish() { pass_->Finish(); }

// Only the start tags of sheets are looked for, by their text: reading every tag of a large
// document would double the time it takes to open.
class SheetNameReader::Pass {
 public:
  // Completes the sheet start tag held in pending_ with the start of `piece`: the position just
  // after its '>', or nullopt when the tag goes on into the next piece.
  std::optional<size_t> FinishPending(std::string_view piece) {
    const size_t gt = piece.find('>');
    if (gt == std::string_view::npos) {
      pending_.append(piece);
      return std::nullopt;
    }
    pending_.append(piece.substr(0, gt + 1));
    Take(pending_);
    pending_.clear();
    return gt + 1;
  }

  void Feed(std::string_view piece) {
    size_t pos = 0;
    if (!root_seen_) {
      // The root element comes first, in a short prologue.
      const size_t before = head_.size();
      head_.append(piece.substr(0, std::min(piece.size(), kHeadLimit - std::min(before, kHeadLimit))));
      size_t end = ReadRoot(head_);
      if (!root_seen_) {
        if (head_.size() >= kHeadLimit) Damaged();
        return;
      }
      // Continue in this piece just after the root element.
      pos = end - before;
      head_.clear();
    } else if (!pending_.empty()) {
      // A sheet's start tag begun in an earlier piece.
      const std::optional<size_t> after = FinishPending(piece);
      if (!after) return;
      pos = *after;
    } else if (!tail_.empty()) {
      // A sheet's start tag may begin in the bytes kept from earlier pieces.
      std::string joined = tail_ + std::string(piece.substr(0, needle_.size() - 1));
      size_t at = joined.find(needle_);
      if (at != std::string::npos && at < tail_.size()) {
        pending_ = tail_.substr(at);
        tail_.clear();
        const std::optional<size_t> after = FinishPending(piece);
        if (!after) return;
        pos = *after;
      }
    }
    const std::string earlier = pos == 0 ? std::move(tail_) : std::string();
    tail_.clear();
    while (true) {
      size_t at = Find(piece, pos);
      if (at == std::string_view::npos) {
        // Keep the last bytes that could start a match, from before this piece too if it is short.
        const size_t need = needle_.size() - 1;
        std::string_view rest = piece.substr(pos);
        if (rest.size() >= need) {
          tail_.assign(rest.substr(rest.size() - need));
        } else {
          std::string context = (pos == 0 ? earlier : std::string()) + std::string(rest);
          tail_ = context.substr(context.size() - std::min(context.size(), need));
        }
        return;
      }
      size_t gt = piece.find('>', at);
      if (gt == std::string_view::npos) {
        pending_.assign(piece.substr(at));
        return;
      }
      Take(piece.substr(at, gt + 1 - at));
      pos = gt + 1;
    }
  }

  std::vector<std::string> Finish() {
    if (!root_seen_) Damaged();
    return std::move(names_);
  }

 private:
  static constexpr size_t kHeadLimit = 1u << 20;

  // A skipping search: far faster over long texts than one led by the needle's first byte '<'.
  size_t Find(std::string_view text, size_t from) const {
    auto at = std::search(text.begin() + static_cast<long>(from), text.end(), *searcher_);
    return at == text.end() ? std::string_view::npos : static_cast<size_t>(at - text.begin());
  }

  // Where the root element ends in `text`, once it is there.
  size_t ReadRoot(std::string_view text) {
    size_t pos = 0;
    while (true) {
      size_t lt = text.find('<', pos);
      if (lt == std::string_view::npos || lt + 1 >= text.size()) return 0;
      if (text[lt + 1] == '?' || text[lt + 1] == '!') {
        if (text.substr(lt).starts_with("<!DOCTYPE"))
          throw core::Error("The spreadsheet is damaged: its content carries a document type declaration");
        size_t gt = text.find('>', lt);
        if (gt == std::string_view::npos) return 0;
        pos = gt + 1;
        continue;
      }
      size_t gt = text.find('>', lt);
      if (gt == std::string_view::npos) return 0;
      StartTag root;
      if (!ParseStartTag(text.substr(lt, gt + 1 - lt), root)) Damaged();
      prefixes_.Read(root);
      needle_ = "<" + prefixes_.table + ":table ";
      searcher_.emplace(needle_.begin(), needle_.end());
      root_seen_ = true;
      return gt + 1;
    }
  }

  void Take(std::string_view markup) {
    StartTag tag;
    if (!ParseStartTag(markup, tag)) return;
    if (const XmlAttribute* name = tag.Find(prefixes_.table + ":name")) names_.push_back(UnescapeXml(name->value));
  }

  [[noreturn]] void Damaged() { throw core::Error("The spreadsheet is damaged: its content cannot be read"); }

  std::string head_, tail_, pending_, needle_;
  std::optional<std::boyer_moore_horspool_searcher<std::string::const_iterator>> searcher_;
  Prefixes prefixes_;
  bool root_seen_ = false;
  std::vector<std::string> names_;
};

SheetNameReader::SheetNameReader() : pass_(std::make_unique<Pass>()) {}
SheetNameReader::~SheetNameReader() = default;
void SheetNameReader::Feed(std::string_view piece) { pass_->Feed(piece); }
std::vector<std::string> SheetNameReader::Finish() { return pass_->Finish(); }

namespace {

// Adjusts the references of every start tag of a small part; text and structure stay.
class PartPass {
 public:
  explicit PartPass(const ContentEdit& edit) : edit_(edit) {}
  void Text(std::string_view text) {
    if (skip_depth_ < 0) out_.append(text);
  }
  void Markup(std::string_view m) {
    if (skip_depth_ >= 0) {
      if (IsEndTag(m)) {
        if (--depth_ == skip_depth_) skip_depth_ = -1;
      } else if (!IsOther(m) && !IsEmptyTag(m)) {
        ++depth_;
      }
      return;
    }
    if (IsEndTag(m))
      --depth_;
    else if (!IsOther(m) && !IsEmptyTag(m))
      ++depth_;
    if (IsOther(m) || IsEndTag(m) || !MayHoldReference(m) || !ParseStartTag(m, tag_)) {
      if (!root_seen_ && !IsOther(m) && !IsEndTag(m) && ParseStartTag(m, tag_)) {
        prefixes_.Read(tag_);
        root_seen_ = true;
      }
      out_.append(m);
      return;
    }
    root_seen_ = true;
    AttributeEdit result = AdjustAttributes(tag_, storage_, edit_, prefixes_, -1, true);
    std::string_view local = LocalPart(tag_.name);
    if (result.emptied && (local == "series" || local == "categories" || local == "domain")) {
      // A series, its categories or its domain without any cells left goes.
      changed_ = true;
      if (!tag_.empty) skip_depth_ = depth_ - 1;
      return;
    }
    if (result.changed) {
      AppendStartTag(out_, tag_.name, tag_.attributes, tag_.empty);
      changed_ = true;
    } else {
      out_.append(m);
    }
  }
  bool changed() const { return changed_; }
  std::string& out() { return out_; }

 private:
  const ContentEdit& edit_;
  std::string out_;
  StartTag tag_;
  std::vector<std::string> storage_;
  Prefixes prefixes_;
  bool root_seen_ = false, changed_ = false;
  int depth_ = 0, skip_depth_ = -1;
};

}  // namespace

std::string AdjustReferencesInPart(std::string_view xml, const ContentEdit& edit) {
  XmlPieces pieces;
  PartPass pass(edit);
  pieces.Feed(xml, pass);
  pieces.Finish();
  return pass.changed() ? std::move(pass.out()) : std::string(xml);
}

}  // namespace spreadsheet::ods
