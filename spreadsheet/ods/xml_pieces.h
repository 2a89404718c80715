// XML text arriving in pieces, split into markup and text without building a tree; start tags parsed on demand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace spreadsheet::ods {

// Hands each piece of markup ("<...>", whole) and each run of text between (possibly in several
// parts) to a handler with Text(std::string_view) and Markup(std::string_view). A document type
// declaration is refused: it could define entities that expand without bound.
class XmlPieces {
 public:
  template <class Handler>
  void Feed(std::string_view chunk, Handler& handler);
  // The input has ended; core::Error when it ends inside markup.
  void Finish() const;

 private:
  // Where the markup starting at `at` ends (one past '>'), or npos when it continues past `text`.
  static size_t MarkupEnd(std::string_view text, size_t at);
  template <class Handler>
  size_t Scan(std::string_view text, Handler& handler);

  std::string carry_;  // an unfinished piece of markup
};

struct XmlAttribute {
  std::string_view name;
  std::string_view value;  // as written, escapes unresolved
};

struct StartTag {
  std::string_view name;
  std::vector<XmlAttribute> attributes;
  bool empty = false;  // <x/>

  const XmlAttribute* Find(std::string_view qualified) const;
};

// Parses "<name a="1" b='2'>" or "<name/>"; false when it is not a well-formed start tag.
bool ParseStartTag(std::string_view markup, StartTag& tag);

// Writes a start tag back; values are written as given (already escaped) between double quotes.
void AppendStartTag(std::string& out, std::string_view name, const std::vector<XmlAttribute>& attributes, bool empty);

// The part after the prefix ("table:formula" -> "formula").
std::string_view LocalPart(std::string_view qualified);

template <class Handler>
void XmlPieces::Feed(std::string_view chunk, Handler& handler) {
  size_t from = 0;
  while (!carry_.empty()) {
    // Grow the unfinished markup one '>' at a time until it is complete.
    size_t gt = chunk.find('>', from);
    if (gt == std::string_view::npos) {
      carry_.append(chunk.substr(from));
      return;
    }
    carry_.append(chunk.substr(from, gt + 1 - from));
    from = gt + 1;
    if (MarkupEnd(carry_, 0) == carry_.size()) {
      std::string markup = std::move(carry_);
      carry_.clear();
      handler.Markup(markup);
    }
  }
  size_t done = Scan(chunk.substr(from), handler);
  carry_.assign(chunk.substr(from + done));
}

template <class Handler>
size_t XmlPieces::Scan(std::string_view text, Handler& handler) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) {
      handler.Text(text.substr(pos));
      return text.size();
    }
    if (lt > pos) handler.Text(text.substr(pos, lt - pos));
    size_t end = MarkupEnd(text, lt);
    if (end == std::string_view::npos) return lt;
    handler.Markup(text.substr(lt, end - lt));
    pos = end;
  }
  return pos;
}

}  // namespace spreadsheet::ods
