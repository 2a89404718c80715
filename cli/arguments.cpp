// Command-line arguments as QString without losing bytes that are not UTF-8.
#include "cli/arguments.h"

#include <cstdint>

#include "core/utf8.h"

namespace cli {
namespace {

// Length of the valid UTF-8 sequence starting at `i` and its code point; 0 when invalid.
std::size_t ValidSequence(std::string_view s, std::size_t i, char32_t& code) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t length;
  char32_t min;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms and encoded surrogates are invalid; they would break the round trip.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

QString DecodeArgument(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t code = 0;
    std::size_t length = ValidSequence(bytes, i, code);
    if (length == 0) {
      out += QChar(static_cast<char16_t>(0xDC00 + static_cast<std::uint8_t>(bytes[i])));
      ++i;
      continue;
    }
    if (code < 0x10000) {
      out += QChar(static_cast<char16_t>(code));
    } else {
      out += QChar(QChar::highSurrogate(code));
      out += QChar(QChar::lowSurrogate(code));
    }
    i += length;
  }
  return out;
}

std::string EncodeArgument(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      core::AppendUtf8(out, QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
      ++i;
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      out += static_cast<char>(unit - 0xDC00);
    } else {
      core::AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace cli
