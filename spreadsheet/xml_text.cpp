// XML text both backends write and read: escaping, and resolving entity and character references.
#include "spreadsheet/xml_text.h"

#include "core/utf8.h"

namespace spreadsheet {
namespace {

// Appends `text` escaped; the runs between characters that need it go out whole.
void Escape(std::string& out, std::string_view text, bool quotes) {
  // `run` marks where the text not yet copied begins. For "a<b" the loop appends "a", then "&lt;",
  // and the final append adds "b".
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      // With quotes off the entity stays empty, so the quote remains in the run and is copied
      // unchanged.
      case '"': entity = quotes ? "&quot;" : ""; break;
      case '\'': entity = quotes ? "&apos;" : ""; break;
      default: break;
    }
    if (entity.empty()) continue;
    out.append(text.substr(run, i - run));
    out.append(entity);
    run = i + 1;
  }
  out.append(text.substr(run));
}

std::string Escape(std::string_view text, bool quotes) {
  std::string out;
  // Leaves room for a few entities; a longer result just grows the string.
  out.reserve(text.size() + (quotes ? 8 : 0));
  Escape(out, text, quotes);
  return out;
}

// The code point of "#65" or "#x41"; 0 when it is no well-formed reference to a character XML allows.
char32_t CharacterReference(std::string_view entity) {
  // "#x41" and "#65" both give 65. A bare "#" or "#x" has no digits and gives 0.
  if (entity.empty() || entity[0] != '#') return 0;
  bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
  size_t first = hex ? 2 : 1;
  if (entity.size() <= first) return 0;
  char32_t code = 0;
  for (size_t k = first; k < entity.size(); ++k) {
    char c = entity[k];
    int digit = c >= '0' && c <= '9'          ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
    if (digit < 0) return 0;
    code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    // Checked after every digit, so the value can't wrap char32_t however many digits follow.
    if (code > 0x10FFFF) return 0;
  }
  return code;
}

}  // namespace

std::string EscapeXml(std::string_view text) { return Escape(text, false); }

void AppendEscapedXml(std::string& out, std::string_view text) { Escape(out, text, false); }

std::string EscapeXmlAttribute(std::string_view text) { return Escape(text, true); }

std::string UnescapeXml(std::string_view text) {
  // Text without '&' is copied and returned without scanning.
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    // The entity runs to the next ';' wherever it is, so in "AT&T; x" the name read is "T", which
    // is unknown, and that '&' is kept.
    size_t semi = text.find(';', i);
    if (semi == std::string_view::npos) {
      out += text[i];
      continue;
    }
    std::string_view entity = text.substr(i + 1, semi - i - 1);
    if (entity == "amp")
      out += '&';
    else if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "quot")
      out += '"';
    else if (entity == "apos")
      out += '\'';
    else if (char32_t code = CharacterReference(entity))
      core::AppendUtf8(out, code);
    else {
      // An unresolved '&' is copied and scanning resumes at the next character, so the text up to
      // the ';' comes out unchanged.
      out += text[i];
      continue;
    }
    // Moves to the ';', and the loop's increment then steps past it.
    i = semi;
  }
  return out;
}

}  // namespace spreadsheet
