// A worksheet's OfficeArt drawing: its shapes, and removing some whole.
#include "spreadsheet/xls/sheet_drawing.h"

#include <algorithm>

namespace spreadsheet::xls {

namespace {

// OfficeArt record types the walk recognises. Records of any other type are stepped over by their
// stated length.
constexpr std::uint16_t kDrawingContainer = 0xF002, kGroupContainer = 0xF003, kShapeContainer = 0xF004,
                        kSolverContainer = 0xF005, kDrawingAtom = 0xF008, kShapeAtom = 0xF00A, kClientAnchor = 0xF010,
                        kConnectorRule = 0xF012, kArcRule = 0xF014, kCalloutRule = 0xF017;
constexpr std::uint32_t kGroupFlag = 0x1, kPatriarchFlag = 0x4;
// Every OfficeArt header holds 2 bytes of version and instance, 2 of type and 4 of data length.
constexpr std::size_t kHeader = 8;

struct Header {
  std::uint16_t version_instance;
  std::uint16_t type;
  std::size_t end;  // just past the record's data
};

// The OfficeArt record header at `pos`, when the record lies within [pos, limit).
std::optional<Header> HeaderAt(ByteView data, std::size_t pos, std::size_t limit) {
  // A record whose length would run past its parent's end is refused. E.g. at pos 8 with limit
  // 100, a length of 93 exceeds the 84 bytes left.
  if (limit > data.size() || pos > limit || limit - pos < kHeader) return std::nullopt;
  const std::size_t length = U32(data, pos + 4);
  if (length > limit - pos - kHeader) return std::nullopt;
  return Header{U16(data, pos), U16(data, pos + 2), pos + kHeader + length};
}

// A version nibble of 0xF marks a container, whose data is a sequence of records.
bool IsContainer(const Header& header) { return (header.version_instance & 0x0F) == 0x0F; }

// Lowers the data length in the header at `header_at`; `by` must not exceed that length.
void Shrink(MutableBytes data, std::size_t header_at, std::size_t by) {
  PutU32(data, header_at + 4, static_cast<std::uint32_t>(U32(data, header_at + 4) - by));
}

}  // namespace

bool DrawingContinues::IsDrawing(std::uint16_t type, ByteView body) {
  constexpr std::uint16_t kObj = 0x005D, kTxo = 0x01B6;
  // An embedded chart's substream stands between its OBJ and drawing data that writers continue
  // after it; the chart's closing EOF (the only EOF fed at the sheet's level) leaves the state as is.
  if (type == rt::kEof) return false;
  // Only records other than CONTINUE set previous_, so every CONTINUE in a run after an MSODRAWING
  // or OBJ counts as drawing data. A TXO starts the count of text characters and run bytes still
  // to come.
  if (type != rt::kContinue) {
    previous_ = type;
    if (type == kTxo) {
      text_left_ = body.size() >= 12 ? U16(body, 10) : 0;
      runs_left_ = body.size() >= 14 ? U16(body, 12) : 0;
    }
    return false;
  }
  if (previous_ == rt::kMsoDrawing || previous_ == kObj) return true;
  if (previous_ != kTxo) return false;
  if (text_left_ > 0) {
    // Each piece of the text starts with its own flags byte: bit 0 set for two-byte characters.
    const std::size_t chars = body.empty() ? text_left_ : (body.size() - 1) / ((body[0] & 1) ? 2 : 1);
    text_left_ -= std::min(chars, text_left_);
    return false;
  }
  // Formatting runs are counted in bytes, after all of the text.
  if (runs_left_ > 0) {
    runs_left_ -= std::min(body.size(), runs_left_);
    return false;
  }
  return true;
}

SheetDrawing::SheetDrawing(Bytes data) : data_(std::move(data)) { Parse(); }

void SheetDrawing::Parse() {
  const auto drawing = HeaderAt(data_, 0, data_.size());
  // Without a drawing container at offset 0, nothing is recorded and sound_ stays false.
  if (!drawing || drawing->type != kDrawingContainer || !IsContainer(*drawing)) return;
  drawing_at_ = 0;
  bool has_group = false;
  // A child header that does not fit returns at once, before sound_ is set.
  for (std::size_t pos = kHeader; pos < drawing->end;) {
    const auto child = HeaderAt(data_, pos, drawing->end);
    if (!child) return;
    // The drawing atom needs 8 bytes of data; Remove lowers the shape count held in its first 4.
    if (child->type == kDrawingAtom && child->end - pos >= kHeader + 8) {
      fdg_at_ = pos;
      has_fdg_ = true;
    } else if (child->type == kGroupContainer && IsContainer(*child) && !has_group) {
      group_at_ = pos;
      has_group = true;
      for (std::size_t at = pos + kHeader; at < child->end;) {
        const auto member = HeaderAt(data_, at, child->end);
        if (!member) return;
        // Each direct member, single shape or group, becomes one entry in offset order, which
        // ShapeAt relies on.
        if (member->type == kShapeContainer || member->type == kGroupContainer) {
          DrawingShape shape;
          shape.begin = at;
          shape.end = member->end;
          shape.group = member->type == kGroupContainer;
          // A shape's atoms, or for a group those of its first member: the group's own shape.
          std::size_t inner = at + kHeader;
          if (shape.group) {
            const auto first = HeaderAt(data_, inner, member->end);
            if (first && first->type == kShapeContainer) inner += kHeader;
          }
          for (std::size_t p = inner; p < member->end;) {
            const auto atom = HeaderAt(data_, p, member->end);
            if (!atom) break;
            if (atom->type == kShapeAtom && atom->end - p >= kHeader + 8) {
              shape.id = U32(data_, p + kHeader);
              const std::uint32_t flags = U32(data_, p + kHeader + 4);
              shape.patriarch = (flags & kPatriarchFlag) != 0;
              shape.group = shape.group || (flags & kGroupFlag) != 0;
            } else if (atom->type == kClientAnchor && atom->end - p >= kHeader + 18) {
              shape.anchor_flags = U16(data_, p + kHeader);
              shape.left_column = U16(data_, p + kHeader + 2);
              shape.right_column = U16(data_, p + kHeader + 10);
              shape.top_row = U16(data_, p + kHeader + 6);
            }
            if (atom->type == kShapeContainer) break;  // a member of the group: not the group's own
            p = atom->end;
          }
          shapes_.push_back(shape);
        }
        at = member->end;
      }
    } else if (child->type == kSolverContainer && IsContainer(*child) && !has_solver_) {
      solver_at_ = pos;
      has_solver_ = true;
      for (std::size_t at = pos + kHeader; at < child->end;) {
        const auto rule = HeaderAt(data_, at, child->end);
        if (!rule) return;
        Rule entry{at, rule->end, {}};
        const std::size_t body = at + kHeader;
        const std::size_t length = rule->end - body;
        // A connector rule names three shapes, at offsets 4, 8 and 12 of its data. Arc and callout
        // rules name one, at 4.
        if (rule->type == kConnectorRule && length >= 16) {
          for (std::size_t field : {4, 8, 12}) entry.shape_ids.push_back(U32(data_, body + field));
        } else if ((rule->type == kArcRule || rule->type == kCalloutRule) && length >= 8) {
          entry.shape_ids.push_back(U32(data_, body + 4));
        }
        rules_.push_back(std::move(entry));
        at = rule->end;
      }
    }
    pos = child->end;
  }
  // Reached only when the walk ran to the drawing's end. Without a group container, the lists are
  // emptied and Remove does nothing.
  sound_ = has_group;
  if (!sound_) {
    shapes_.clear();
    rules_.clear();
  }
}

std::optional<std::size_t> SheetDrawing::ShapeAt(std::size_t offset) const {
  // The last shape starting at or before `offset` is the only candidate. E.g. with shapes at
  // [100,200) and [200,260), offset 210 gives index 1 and offset 90 gives none.
  const auto after = std::upper_bound(shapes_.begin(), shapes_.end(), offset,
                                      [](std::size_t value, const DrawingShape& shape) { return value < shape.begin; });
  if (after == shapes_.begin()) return std::nullopt;
  const auto shape = std::prev(after);
  if (offset >= shape->end) return std::nullopt;
  return static_cast<std::size_t>(shape - shapes_.begin());
}

std::size_t SheetDrawing::Remove(const std::vector<std::size_t>& shapes) {
  if (!sound_) return 0;
  std::vector<std::uint32_t> gone_ids;
  std::size_t shape_bytes = 0, shape_count = 0;
  for (std::size_t index : shapes) {
    // Indices out of range, the patriarch and any shape already removed, by an earlier call or
    // listed twice, are skipped.
    if (index >= shapes_.size() || shapes_[index].patriarch) continue;
    const DrawingShape& shape = shapes_[index];
    if (std::find(removed_.begin(), removed_.end(), std::pair{shape.begin, shape.end}) != removed_.end()) continue;
    removed_.emplace_back(shape.begin, shape.end);
    gone_ids.push_back(shape.id);
    shape_bytes += shape.end - shape.begin;
    ++shape_count;
  }
  std::size_t rule_bytes = 0, rule_count = 0;
  // A rule goes when it names any shape removed in this call.
  for (const Rule& rule : rules_) {
    const bool names_gone = std::any_of(rule.shape_ids.begin(), rule.shape_ids.end(), [&](std::uint32_t id) {
      return std::find(gone_ids.begin(), gone_ids.end(), id) != gone_ids.end();
    });
    if (!names_gone) continue;
    removed_.emplace_back(rule.begin, rule.end);
    rule_bytes += rule.end - rule.begin;
    ++rule_count;
  }
  if (shape_count == 0) return 0;
  // Kept walks removed_ in order.
  std::sort(removed_.begin(), removed_.end());
  // The group holds the shapes, the solver holds the rules and the drawing container holds both,
  // so each shrinks by what it lost.
  Shrink(data_, group_at_, shape_bytes);
  if (rule_count > 0) {
    Shrink(data_, solver_at_, rule_bytes);
    // The solver's instance bits count its rules. E.g. 0x003F holds 3; removing one gives 0x002F,
    // with the version nibble kept.
    const std::uint16_t version_instance = U16(data_, solver_at_);
    const std::uint16_t rules_left =
        static_cast<std::uint16_t>((version_instance >> 4) - std::min<std::size_t>(rule_count, version_instance >> 4));
    PutU16(data_, solver_at_, static_cast<std::uint16_t>((rules_left << 4) | (version_instance & 0x0F)));
  }
  Shrink(data_, drawing_at_, shape_bytes + rule_bytes);
  if (has_fdg_) {
    const std::uint32_t count = U32(data_, fdg_at_ + kHeader);
    PutU32(data_, fdg_at_ + kHeader, count - std::min<std::uint32_t>(count, static_cast<std::uint32_t>(shape_count)));
  }
  return shape_count;
}

Bytes SheetDrawing::Kept(std::size_t begin, std::size_t end) const {
  // Copies [begin, end) around the removed ranges. E.g. with [10,20) and [30,40) removed, Kept(0,
  // 35) returns bytes 0..10 and 20..30. Lengths lowered by Remove appear in the copied headers.
  Bytes kept;
  end = std::min(end, data_.size());
  std::size_t pos = begin;
  for (const auto& [from, to] : removed_) {
    if (to <= pos) continue;
    if (from >= end) break;
    if (from > pos)
      kept.insert(kept.end(), data_.begin() + static_cast<std::ptrdiff_t>(pos),
                  data_.begin() + static_cast<std::ptrdiff_t>(from));
    // max keeps pos from stepping back when ranges overlap.
    pos = std::max(pos, to);
  }
  if (pos < end)
    kept.insert(kept.end(), data_.begin() + static_cast<std::ptrdiff_t>(pos),
                data_.begin() + static_cast<std::ptrdiff_t>(end));
  return kept;
}

}  // namespace spreadsheet::xls
