// Rules about single file and folder names: wildcard patterns, refused characters, listing order.
#include "file_list/name_rules.h"

#include <algorithm>
#include <cstdint>

#include <QChar>

namespace file_list {
namespace {

// A byte outside valid UTF-8 stands for itself in this private range, which no valid sequence
// decodes to (lone surrogates are refused below).
constexpr char32_t kRawByteBase = 0xDC00;

struct Decoded {
  char32_t value;
  std::size_t length;
  bool valid;
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point at `at`; strict: no overlong forms, no surrogates, nothing above U+10FFFF.
Decoded DecodeAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const Decoded raw{kRawByteBase + lead, 1, false};
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return raw;
  }
  if (at + length > text.size()) return raw;
  const unsigned char second = byte(at + 1);
  if (second < low || second > high) return raw;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(at + i))) return raw;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  return {value, length, true};
}

char32_t Fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  if (c >= kRawByteBase && c <= kRawByteBase + 0xFF) return c;
  return QChar::toCaseFolded(c);
}

std::u32string Folded(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Decoded d = DecodeAt(text, i);
    out.push_back(Fold(d.value));
    i += d.length;
  }
  return out;
}

// "*" and "?" over code points; the last "*" seen is the only backtracking point needed.
bool Glob(std::u32string_view pattern, std::u32string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::u32string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::u32string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

unsigned char UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

}  // namespace

WildcardPattern::WildcardPattern(std::string_view pattern) : pattern_(Folded(pattern)) {
  if (pattern_.size() >= 2 && pattern_.ends_with(U".*")) {
    short_pattern_ = pattern_.substr(0, pattern_.size() - 2);
    has_short_ = true;
  }
}

bool WildcardPattern::Matches(std::string_view name) const {
  const std::u32string folded = Folded(name);
  if (Glob(pattern_, folded)) return true;
  return has_short_ && Glob(short_pattern_, folded);
}

bool HasInvalidNameChars(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const Decoded d = DecodeAt(name, i);
    if (!d.valid) return true;
    if (d.value < 32 || (d.value >= 127 && d.value <= 159) || d.value == U'?') return true;
    i += d.length;
  }
  return false;
}

bool ComesBeforeInListing(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = UpperAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = UpperAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace file_list
