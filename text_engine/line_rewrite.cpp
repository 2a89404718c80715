// The line machinery shared by the four text operations: read in blocks, rewrite each line, write.
#include "text_engine/line_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "core/atomic_file.h"
#include "core/error.h"

namespace text_engine {
namespace {

constexpr std::int64_t kToLastField = std::numeric_limits<std::int64_t>::max();

// Fields first..last of a line are deleted; `deletes` false keeps every line whole. Where a line
// has fewer fields, the walk over its delimiters clamps the range (see LineRewriter::Line).
struct FieldSpan {
  bool deletes = false;
  std::int64_t first = 1;
  std::int64_t last = 1;
};

FieldSpan SpanOf(const LineRule& rule) {
  const std::int64_t n = rule.first;
  switch (rule.kind) {
    case LineRule::Kind::kNthColumn:
      if (n < 1) return {};
      return {true, n, n};
    case LineRule::Kind::kStartXY:
      if (rule.first > rule.second || rule.second < 1) return {};
      return {true, std::max<std::int64_t>(rule.first, 1), rule.second};
    case LineRule::Kind::kBefore:
      if (n < 1) return {};
      return {true, 1, n};
    case LineRule::Kind::kAfter:
      // Occurrence N ends field N; with N below 1 nothing before it remains.
      if (n < 1) return {true, 1, kToLastField};
      return {true, n + 1, kToLastField};
  }
  return {};
}

// The characters the line rules look at, as code units in the file's byte order.
template <class Unit>
struct Codes {
  Unit cr;
  Unit lf;
  Unit space;
};

template <class Unit>
Unit UnitFromFileBytes(const char* bytes) {
  Unit unit;
  std::memcpy(&unit, bytes, sizeof unit);
  return unit;
}

template <class Unit>
Codes<Unit> CodesFor(Encoding encoding) {
  if constexpr (sizeof(Unit) == 1) {
    return {'\r', '\n', ' '};
  } else {
    bool big = encoding == Encoding::kUtf16BE;
    auto unit = [big](char c) {
      const char bytes[2] = {big ? '\0' : c, big ? c : '\0'};
      return UnitFromFileBytes<Unit>(bytes);
    };
    return {unit('\r'), unit('\n'), unit(' ')};
  }
}

inline const char* FindUnit(const char* begin, const char* end, char unit) {
  return static_cast<const char*>(std::memchr(begin, unit, static_cast<std::size_t>(end - begin)));
}

inline const char16_t* FindUnit(const char16_t* begin, const char16_t* end, char16_t unit) {
  for (; begin != end; ++begin)
    if (*begin == unit) return begin;
  return nullptr;
}

void WriteAll(int fd, const void* data, std::size_t length, const std::string& destination) {
  core::WriteAll(fd, std::string_view(static_cast<const char*>(data), length), destination);
}

// Units per buffer: a block, or less for a smaller file, so that a run over many small files does
// not allocate and fault in large buffers for each. The one unit more lets the first read see the end.
template <class Unit>
std::size_t BufferUnits(const InputFile& input, std::size_t block_size) {
  const std::uint64_t content_units = (input.size() - input.data_offset()) / sizeof(Unit) + 1;
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(block_size / sizeof(Unit), content_units)));
}

template <class Unit>
class LineRewriter {
 public:
  LineRewriter(const InputFile& input, int out_fd, const std::string& destination, const LineRule& rule,
               std::string_view delimiter, std::size_t block_size)
      : input_(input),
        out_fd_(out_fd),
        destination_(destination),
        span_(SpanOf(rule)),
        codes_(CodesFor<Unit>(input.encoding())),
        block_units_(BufferUnits<Unit>(input, block_size)),
        in_(block_units_),
        out_(block_units_) {
    for (std::size_t i = 0; i + sizeof(Unit) <= delimiter.size(); i += sizeof(Unit))
      delimiter_.push_back(UnitFromFileBytes<Unit>(delimiter.data() + i));
  }

  void Run() {
    std::string_view mark = MarkOf(input_.encoding());
    WriteAll(out_fd_, mark.data(), mark.size(), destination_);
    read_offset_ = input_.data_offset();
    ReadMore();
    // Classic Mac files hold carriage returns but no line feed: those split at each carriage return.
    bool has_lf = FindUnit(in_.data(), in_.data() + have_, codes_.lf) != nullptr || (!eof_ && RestHasLineFeed());
    separator_ = has_lf ? codes_.lf : codes_.cr;
    remove_cr_ = has_lf;
    for (;;) {
      const Unit* base = in_.data();
      while (const Unit* sep = FindUnit(base + start_, base + have_, separator_)) {
        Line(base + start_, sep);
        start_ = static_cast<std::size_t>(sep - base) + 1;
      }
      if (eof_) break;
      Compact();
      ReadMore();
    }
    // Content with k separators has k + 1 lines; empty content has none.
    if (any_content_) Line(in_.data() + start_, in_.data() + have_);
    Flush();
    if (odd_byte_) WriteAll(out_fd_, &*odd_byte_, 1, destination_);
  }

 private:
  // Appends the next block of the file behind the units not yet used.
  void ReadMore() {
    if (have_ == in_.size()) in_.resize(in_.size() * 2);  // one line longer than the buffer
    std::size_t want = (in_.size() - have_) * sizeof(Unit);
    char* dest = reinterpret_cast<char*>(in_.data() + have_);
    std::size_t got = input_.ReadAt(read_offset_, dest, want);
    read_offset_ += got;
    if (got < want) eof_ = true;
    std::size_t units = got / sizeof(Unit);
    // A UTF-16 file of odd length: its last byte is no code unit; it is kept at the end of the output.
    if (got % sizeof(Unit) != 0) odd_byte_ = dest[got - 1];
    if (units > 0) any_content_ = true;
    have_ += units;
  }

  void Compact() {
    if (start_ == 0) return;
    std::memmove(in_.data(), in_.data() + start_, (have_ - start_) * sizeof(Unit));
    have_ -= start_;
    start_ = 0;
  }

  // Looks past the first block for a line feed without keeping what it reads.
  bool RestHasLineFeed() const {
    std::vector<Unit> probe(std::min<std::size_t>(block_units_, (std::size_t{64} << 10) / sizeof(Unit)));
    std::uint64_t offset = read_offset_;
    for (;;) {
      std::size_t got = input_.ReadAt(offset, probe.data(), probe.size() * sizeof(Unit));
      offset += got;
      std::size_t units = got / sizeof(Unit);
      if (FindUnit(probe.data(), probe.data() + units, codes_.lf)) return true;
      if (got < probe.size() * sizeof(Unit)) return false;
    }
  }

  const Unit* FindDelimiter(const Unit* begin, const Unit* end) const {
    const std::size_t length = delimiter_.size();
    const Unit head = delimiter_.front();
    if (length == 1) return FindUnit(begin, end, head);
    while (static_cast<std::size_t>(end - begin) >= length) {
      const Unit* p = FindUnit(begin, end - length + 1, head);
      if (!p) return nullptr;
      if (std::equal(delimiter_.begin() + 1, delimiter_.end(), p + 1)) return p;
      begin = p + 1;
    }
    return nullptr;
  }

  void Reserve(std::size_t units) {
    if (out_.size() - out_length_ >= units) return;
    Flush();
    if (out_.size() < units) out_.resize(units);
  }

  void Append(const Unit* begin, const Unit* end) {
    const auto n = static_cast<std::size_t>(end - begin);
    if (n) std::memcpy(out_.data() + out_length_, begin, n * sizeof(Unit));
    out_length_ += n;
  }

  // Removes spaces at both ends of what was appended since `from`; nothing else counts as blank.
  void TrimFrom(std::size_t from) {
    Unit* out = out_.data();
    while (out_length_ > from && out[out_length_ - 1] == codes_.space) --out_length_;
    std::size_t lead = from;
    while (lead < out_length_ && out[lead] == codes_.space) ++lead;
    if (lead > from) {
      std::memmove(out + from, out + lead, (out_length_ - lead) * sizeof(Unit));
      out_length_ -= lead - from;
    }
  }

  void Line(const Unit* begin, const Unit* end) {
    if (remove_cr_) {
      if (begin != end && end[-1] == codes_.cr) --end;
      if (const Unit* cr = FindUnit(begin, end, codes_.cr)) {
        scratch_.assign(begin, cr);
        for (const Unit* p = cr + 1; p != end; ++p)
          if (*p != codes_.cr) scratch_.push_back(*p);
        begin = scratch_.data();
        end = begin + scratch_.size();
      }
    }
    Reserve(static_cast<std::size_t>(end - begin) + delimiter_.size() + 2);
    if (!first_line_) {
      out_[out_length_++] = codes_.cr;
      out_[out_length_++] = codes_.lf;
    }
    first_line_ = false;
    if (begin == end) return;
    const std::size_t from = out_length_;
    const Unit* first_delimiter = span_.deletes ? FindDelimiter(begin, end) : nullptr;
    if (!first_delimiter) {
      Append(begin, end);
      TrimFrom(from);
      return;
    }
    // Walk the delimiters: `at` is occurrence number `count`.
    const std::size_t length = delimiter_.size();
    const Unit* at = first_delimiter;
    std::int64_t count = 1;
    auto seek = [&](std::int64_t target) {
      while (count < target) {
        const Unit* next = FindDelimiter(at + length, end);
        if (!next) return false;
        at = next;
        ++count;
      }
      return true;
    };
    // The kept fields before the span end where occurrence first - 1 begins.
    const Unit* prefix_end = nullptr;
    if (span_.first > 1) {
      if (!seek(span_.first - 1)) {  // the line has no field `first`: nothing to delete
        Append(begin, end);
        TrimFrom(from);
        return;
      }
      prefix_end = at;
    }
    // The kept fields after the span start behind occurrence `last`; a line without it loses all.
    const Unit* suffix_begin = nullptr;
    if (span_.last != kToLastField && seek(span_.last)) suffix_begin = at + length;
    if (prefix_end) Append(begin, prefix_end);
    if (suffix_begin) {
      if (prefix_end) Append(delimiter_.data(), delimiter_.data() + length);
      Append(suffix_begin, end);
    }
    TrimFrom(from);
  }

  void Flush() {
    WriteAll(out_fd_, out_.data(), out_length_ * sizeof(Unit), destination_);
    out_length_ = 0;
  }

  const InputFile& input_;
  int out_fd_;
  const std::string& destination_;
  FieldSpan span_;
  Codes<Unit> codes_;
  std::vector<Unit> delimiter_;
  std::size_t block_units_;

  std::vector<Unit> in_;
  std::size_t start_ = 0;  // first unit not yet part of a finished line
  std::size_t have_ = 0;   // units read into in_
  std::uint64_t read_offset_ = 0;
  bool eof_ = false;
  bool any_content_ = false;
  std::optional<char> odd_byte_;

  Unit separator_{};
  bool remove_cr_ = true;
  std::vector<Unit> scratch_;

  std::vector<Unit> out_;
  std::size_t out_length_ = 0;
  bool first_line_ = true;
};

// Decodes UTF-8 strictly; nullopt for anything that is not well-formed text.
std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    std::size_t extra = 0;
    char32_t cp = b0;
    if ((b0 & 0xE0) == 0xC0) {
      extra = 1, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, cp = b0 & 0x07;
    } else if (b0 >= 0x80) {
      return std::nullopt;
    }
    if (text.size() - i <= extra) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      unsigned char b = byte(i + k);
      if ((b & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

}  // namespace

std::string EncodeDelimiter(std::string_view utf8, Encoding encoding) {
  if (utf8.empty()) throw core::Error("The delimiter is empty.");
  if (encoding == Encoding::kBytes || encoding == Encoding::kUtf8Mark) return std::string(utf8);
  auto code_points = DecodeUtf8(utf8);
  if (!code_points) throw core::Error("The delimiter is not valid UTF-8 text.");
  const bool big = encoding == Encoding::kUtf16BE;
  std::string out;
  auto put = [&](char32_t unit) {
    char low = static_cast<char>(unit & 0xFF);
    char high = static_cast<char>((unit >> 8) & 0xFF);
    out.push_back(big ? high : low);
    out.push_back(big ? low : high);
  };
  for (char32_t cp : *code_points) {
    if (cp < 0x10000) {
      put(cp);
    } else {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    }
  }
  return out;
}

void RewriteLines(const InputFile& input, const std::string& destination, const LineRule& rule,
                  std::string_view delimiter, std::size_t block_size) {
  const bool utf16 = input.encoding() == Encoding::kUtf16LE || input.encoding() == Encoding::kUtf16BE;
  if (delimiter.empty() || (utf16 && delimiter.size() % 2 != 0))
    throw core::Error("The delimiter is not text of this file's encoding.");
  core::WriteStreamAtomically(destination, [&](int out) {
    if (utf16) {
      LineRewriter<char16_t>(input, out, destination, rule, delimiter, block_size).Run();
    } else {
      LineRewriter<char>(input, out, destination, rule, delimiter, block_size).Run();
    }
  });
}

}  // namespace text_engine
