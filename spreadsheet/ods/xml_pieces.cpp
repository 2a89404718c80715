// XML text arriving in pieces, split into markup and text without building a tree; start tags parsed on demand.
#include "spreadsheet/ods/xml_pieces.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace spreadsheet::ods {

void XmlPieces::Finish() const {
  // carry_ holds the unfinished markup tail of earlier pieces. If it is non-empty at the end, the
  // content stopped inside a tag.
  if (!carry_.empty()) throw core::Error("The spreadsheet is damaged: its content ends inside a tag");
}

namespace {
// Nonzero when some byte of `word` equals `byte`.
inline std::uint64_t HasByte(std::uint64_t word, unsigned char byte) {
  // XOR turns each byte equal to `byte` into zero. The subtract-and-mask step then sets a high bit
  // for a zero byte. Only whether the result is zero is used, and that is exact.
  const std::uint64_t x = word ^ (0x0101010101010101ull * byte);
  return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}
}  // namespace

// Returns the index just past the markup starting at text[at] == '<', or npos when the text ends
// first, so the caller can wait for more. For example, "<a b='>'/>" gives 10, because the quoted
// '>' is skipped.
size_t XmlPieces::MarkupEnd(std::string_view text, size_t at) {
  std::string_view rest = text.substr(at);
  auto until = [&](std::string_view close, size_t skip) -> size_t {
    // The search starts after the opener, so "<!-->" does not close on its own dashes. The result
    // is an index into `text`, not into `rest`.
    if (rest.size() < skip) return std::string_view::npos;
    size_t found = rest.find(close, skip);
    return found == std::string_view::npos ? found : at + found + close.size();
  };
  // These prefixes cannot yet be told apart from a comment's start, so the caller waits for more.
  if (rest.size() < 4 && (rest == "<" || rest == "<!" || rest == "<!-")) return std::string_view::npos;
  if (rest.starts_with("<!--")) return until("-->", 4);
  if (rest.starts_with("<?")) return until("?>", 2);
  if (rest.starts_with("<!")) {
    // Under 9 bytes, the text may still become "<![CDATA[", so the caller waits. Any other "<!"
    // form is rejected.
    if (rest.size() < 9) return std::string_view::npos;
    if (rest.starts_with("<![CDATA[")) return until("]]>", 9);
    throw core::Error("The spreadsheet is damaged: its content carries a document type declaration");
  }
  // One table lookup per byte: only quotes and '>' stop the scan.
  static constexpr auto kStops = [] {
    std::array<bool, 256> stops{};
    stops['"'] = stops['\''] = stops['>'] = true;
    return stops;
  }();
  const char* p = rest.data();
  const size_t n = rest.size();
  size_t i = 1;
  while (i < n) {
    // Eight bytes at a time while none of them is a stop.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      // memcpy reads eight bytes at any alignment. The loop stops at the first word holding a
      // quote or '>', and the byte loop below then finds which byte it is.
      if (HasByte(word, '"') | HasByte(word, '\'') | HasByte(word, '>')) break;
      i += 8;
    }
    while (i < n && !kStops[static_cast<unsigned char>(p[i])]) ++i;
    if (i >= n) break;
    if (p[i] == '>') return at + i + 1;
    // Inside a quoted value only the same quote ends it, so a '>' in between does not close the
    // tag. A quote never closed before the end gives npos.
    const void* close = std::memchr(p + i + 1, p[i], n - i - 1);
    if (!close) break;
    i = static_cast<size_t>(static_cast<const char*>(close) - p) + 1;
  }
  return std::string_view::npos;
}

const XmlAttribute* StartTag::Find(std::string_view qualified) const {
  for (const auto& a : attributes)
    if (a.name == qualified) return &a;
  return nullptr;
}

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

// The name and the attributes are views into `markup`, which must outlive `tag`. Values stay
// escaped as written.
bool ParseStartTag(std::string_view markup, StartTag& tag) {
  tag.attributes.clear();
  tag.empty = false;
  if (markup.size() < 3 || markup[0] != '<' || markup.back() != '>') return false;
  size_t end = markup.size() - 1;
  // In "<a/>" the slash marks an empty element and is kept out of the name and the attributes.
  if (markup[end - 1] == '/') {
    tag.empty = true;
    --end;
  }
  size_t i = 1;
  while (i < end && !IsSpace(markup[i])) ++i;
  tag.name = markup.substr(1, i - 1);
  if (tag.name.empty()) return false;
  while (true) {
    while (i < end && IsSpace(markup[i])) ++i;
    if (i >= end) return true;
    size_t name_start = i;
    while (i < end && markup[i] != '=' && !IsSpace(markup[i])) ++i;
    std::string_view name = markup.substr(name_start, i - name_start);
    while (i < end && IsSpace(markup[i])) ++i;
    if (i >= end || markup[i] != '=') return false;
    ++i;
    while (i < end && IsSpace(markup[i])) ++i;
    if (i >= end || (markup[i] != '"' && markup[i] != '\'')) return false;
    char quote = markup[i++];
    size_t value_start = i;
    while (i < end && markup[i] != quote) ++i;
    if (i >= end) return false;
    tag.attributes.push_back({name, markup.substr(value_start, i - value_start)});
    ++i;
  }
}

void AppendStartTag(std::string& out, std::string_view name, const std::vector<XmlAttribute>& attributes, bool empty) {
  out += '<';
  out += name;
  for (const auto& a : attributes) {
    out += ' ';
    out += a.name;
    out += "=\"";
    // A value first written between single quotes may hold a double quote.
    if (a.value.find('"') == std::string_view::npos) {
      out += a.value;
    } else {
      // Only the double quote is replaced. Entities already in the value pass through unchanged,
      // since values are stored escaped.
      for (char c : a.value) c == '"' ? out += "&quot;" : out += c;
    }
    out += '"';
  }
  out += empty ? "/>" : ">";
}

std::string_view LocalPart(std::string_view qualified) {
  // Returns the text after the first colon, or the whole name when it has no prefix.
  size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

}  // namespace spreadsheet::ods
