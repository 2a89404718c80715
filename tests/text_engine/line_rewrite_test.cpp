// Tests of the line rules, the encodings and the block-wise reading behind the text operations.
#include "text_engine/line_rewrite.h"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "core/error.h"

namespace text_engine {

// Found by argument lookup, so beside the type rather than in the unnamed namespace.
[[maybe_unused]] static void PrintTo(Encoding e, std::ostream* os) {
  // Indexed by the enum's underlying value, so this array must keep the order of Encoding's
  // enumerators.
  static const char* const kNames[] = {"bytes", "utf-8 with mark", "utf-16le", "utf-16be"};
  *os << kNames[static_cast<int>(e)];
}

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Each helper builds a LineRule as {kind, first number, second number}. Only kStartXY uses the
// second number; the others pass 0.
LineRule Nth(std::int64_t n) { return {LineRule::Kind::kNthColumn, n, 0}; }
LineRule XY(std::int64_t x, std::int64_t y) { return {LineRule::Kind::kStartXY, x, y}; }
LineRule After(std::int64_t n) { return {LineRule::Kind::kAfter, n, 0}; }
LineRule Before(std::int64_t n) { return {LineRule::Kind::kBefore, n, 0}; }

// Rewrites `bytes` as a file and returns the bytes written.
std::string Rewrite(const std::string& bytes, const LineRule& rule, std::string_view delimiter,
                    std::size_t block_size = kDefaultBlockSize) {
  TempDir dir;
  WriteFile(dir / "in.txt", bytes);
  InputFile input = InputFile::Open(dir / "in.txt");
  // The UTF-8 delimiter is encoded for the encoding the opened input reports, so ASCII cases also
  // match UTF-16 code units.
  RewriteLines(input, dir / "out.txt", rule, EncodeDelimiter(delimiter, input.encoding()), block_size);
  // The output is read as raw bytes, mark included, so the mark must be written back as well.
  return ReadFile(dir / "out.txt");
}

// ASCII test text as a file of the given encoding, mark included.
std::string InEncoding(std::string_view ascii, Encoding encoding) {
  // The mark comes first, then each ASCII character as one code unit. UTF-16LE puts the zero byte
  // after the character and UTF-16BE puts it before, so "a" in UTF-16BE becomes the mark followed
  // by 00 61.
  std::string out(MarkOf(encoding));
  for (char c : ascii) {
    if (encoding == Encoding::kUtf16LE) {
      out += c;
      out += '\0';
    } else if (encoding == Encoding::kUtf16BE) {
      out += '\0';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

// `what` names the case in failure output. `delimiter` is UTF-8, and `input` and `expected` are
// ASCII that InEncoding turns into each encoding.
struct LineCase {
  const char* what;
  LineRule rule;
  const char* delimiter;
  std::string input;
  std::string expected;
};

// Output breaks are always CR LF. When the file holds a line feed, other carriage returns are
// dropped and do not split lines: in "a\rb,c\rd\ne,f" the first line becomes "ab,cd", and Nth(1)
// leaves "cd". XY clamps a start below 1 to 1 and an end past the last field to the last field, so
// XY(-3, 2) on "a,b,c,d" leaves "c,d".
const LineCase kLineCases[] = {
    // Which field goes.
    {"nth middle", Nth(2), ",", "a,b,c", "a,c"},
    {"nth last", Nth(3), ",", "a,b,c", "a,b"},
    {"nth first", Nth(1), ",", "a,b,c", "b,c"},
    {"nth beyond the line", Nth(4), ",", "a,b,c", "a,b,c"},
    {"nth zero", Nth(0), ",", "a,b,c", "a,b,c"},
    {"nth negative", Nth(-7), ",", "a,b,c", "a,b,c"},
    {"nth empty field", Nth(2), ",", "a,,c", "a,c"},
    {"nth after an empty field", Nth(3), ",", "a,,c", "a,"},
    {"nth leading delimiter", Nth(1), ",", ",b", "b"},
    {"nth trailing delimiter", Nth(2), ",", "a,", "a"},
    {"nth lone delimiter", Nth(1), ",", ",", ""},
    {"xy middle", XY(2, 3), ",", "a,b,c,d", "a,d"},
    {"xy all", XY(1, 9), ",", "a,b,c,d", ""},
    {"xy from below one", XY(-3, 2), ",", "a,b,c,d", "c,d"},
    {"xy one field", XY(4, 4), ",", "a,b,c,d", "a,b,c"},
    {"xy to beyond the end", XY(3, 100), ",", "a,b,c,d", "a,b"},
    {"xy reversed", XY(3, 2), ",", "a,b,c,d", "a,b,c,d"},
    {"xy beyond the line", XY(5, 9), ",", "a,b,c,d", "a,b,c,d"},
    {"xy below one", XY(-3, 0), ",", "a,b,c,d", "a,b,c,d"},
    {"xy per line", XY(2, 3), ",", "a,b,c,d\na,b\na,b,c", "a,d\r\na\r\na"},
    {"before 1st", Before(1), ",", "a,b,c", "b,c"},
    {"before 2nd", Before(2), ",", "a,b,c", "c"},
    {"before 3rd", Before(3), ",", "a,b,c", ""},
    {"before 0th", Before(0), ",", "a,b,c", "a,b,c"},
    {"before negative", Before(-1), ",", " a,b,c ", "a,b,c"},
    {"after 1st", After(1), ",", "a,b,c", "a"},
    {"after 2nd", After(2), ",", "a,b,c", "a,b"},
    {"after 3rd", After(3), ",", "a,b,c", "a,b,c"},
    {"after 0th", After(0), ",", "a,b,c", ""},
    {"after negative", After(-2), ",", "a,b,c", ""},
    // Lines without the delimiter are only trimmed, whatever the rule.
    {"no delimiter nth", Nth(1), ",", "  abc  ", "abc"},
    {"no delimiter after 0th", After(0), ",", "  abc  ", "abc"},
    {"no delimiter before 1st", Before(1), ",", " abc", "abc"},
    {"no delimiter xy all", XY(1, 9), ",", "abc ", "abc"},
    // Trimming takes spaces only.
    {"tabs stay", Nth(1), ",", "\tabc \t", "\tabc \t"},
    {"tab inside the trim", Nth(1), ",", "  \tx  ", "\tx"},
    {"trim after the join", After(1), ",", "a ,b", "a"},
    {"trim of the kept fields", Nth(2), ",", " a , b , c ", "a , c"},
    // Space delimiter: runs of spaces enclose empty fields that count.
    {"two spaces", Nth(2), " ", "x  y z", "x y z"},
    {"leading spaces", Nth(1), " ", "  a b", "a b"},
    {"before 1st of two spaces", Before(1), " ", "x  y", "y"},
    // Multi-character and case-sensitive delimiters.
    {"comma space after", After(1), ", ", "a, b,c", "a"},
    {"comma space before", Before(1), ", ", "a, b,c", "b,c"},
    {"case mismatch", Before(1), "X", "axbxc", "axbxc"},
    {"case match", Before(1), "x", "aXbxc", "c"},
    {"no overlap", Nth(1), "aa", "aaa", "a"},
    {"no overlap join", Nth(2), "aa", "aaaa", "aa"},
    {"word delimiter", Nth(2), "ab", "1ab2ab3", "1ab3"},
    // Lines and line breaks.
    {"empty content", Nth(1), ",", "", ""},
    {"lf to crlf", Nth(2), ",", "a,b\nc,d", "a\r\nc"},
    {"crlf input", Nth(1), ",", "a,b\r\nc,d\r\n", "b\r\nd\r\n"},
    {"final break kept", Nth(2), ",", "a,b\n", "a\r\n"},
    {"trailing blank lines kept", Nth(2), ",", "a,b\n\n\n", "a\r\n\r\n\r\n"},
    {"empty lines stay", Nth(1), ",", "a,b\n\nc,d\n", "b\r\n\r\nd\r\n"},
    {"line of one break", Nth(1), ",", "\n", "\r\n"},
    {"stray cr removed", Nth(1), ",", "a\r,b\nc", "b\r\nc"},
    {"cr pairs removed", Nth(2), ",", "a,b\r\r\nc,\rd\r\n", "a\r\nc\r\n"},
    {"line emptied by cr removal", Nth(1), ",", "\r\na,b", "\r\nb"},
    // Lines ending in carriage returns only (no line feed anywhere) split at each of them.
    {"mac lines", Nth(1), ",", "a,b\rc,d\r", "b\r\nd\r\n"},
    {"mac without final break", Nth(2), ",", "a,b\rc,d", "a\r\nc"},
    {"mac lone cr", Nth(1), ",", "\r", "\r\n"},
    {"one lf makes it a unix file", Nth(1), ",", "a\rb,c\rd\ne,f", "cd\r\nf"},
    {"long line", Nth(2), ",", std::string(300, 'x') + ",y," + std::string(300, 'z'),
     std::string(300, 'x') + "," + std::string(300, 'z')},
};

// Every line case in every encoding, read in blocks from a single unit upwards, so that lines,
// delimiters, line breaks and marks fall across block boundaries everywhere.
class LineRules : public testing::TestWithParam<std::tuple<Encoding, std::size_t>> {};

TEST_P(LineRules, RewriteEachLine) {
  const auto [encoding, block_size] = GetParam();
  // Both input and expected pass through InEncoding, so each case is written once in ASCII and
  // checked in every encoding.
  for (const auto& c : kLineCases) {
    EXPECT_EQ(Rewrite(InEncoding(c.input, encoding), c.rule, c.delimiter, block_size), InEncoding(c.expected, encoding))
        << c.what;
  }
}

// Four encodings times seven block sizes make 28 runs. Sizes 1 to 8 put block boundaries inside
// marks, UTF-16 units and multi-character delimiters.
INSTANTIATE_TEST_SUITE_P(EncodingsAndBlocks, LineRules,
                         testing::Combine(testing::Values(Encoding::kBytes, Encoding::kUtf8Mark, Encoding::kUtf16LE,
                                                          Encoding::kUtf16BE),
                                          testing::Values(1, 2, 3, 5, 8, 64, kDefaultBlockSize)));

TEST(LineRewrite, PlainBytesComeOutByteIdentical) {
  struct Case {
    const char* what;
    std::string input;
    LineRule rule;
    const char* delimiter;
    std::string expected;
  };
  // In kBytes files, invalid UTF-8, NUL and partial marks are plain content. For "\xC3,\x80\xC0"
  // with Nth(1), the field "\xC3" goes and "\x80\xC0" is kept byte for byte.
  const Case cases[] = {
      {"latin-1 and NUL", std::string("\xE9t\xE9,\0x,\xFF\n", 9), Nth(2), ",", "\xE9t\xE9,\xFF\r\n"},
      {"invalid UTF-8 kept", "\xC3,\x80\xC0", Nth(1), ",", "\x80\xC0"},
      {"FF without whole mark",
       "\xFF"
       "a,b",
       Nth(1), ",", "b"},
      {"FE without whole mark", "\xFE,x", Nth(2), ",", "\xFE"},
      {"half a UTF-8 mark", "\xEF\xBB,x", Nth(1), ",", "x"},
      {"UTF-8 delimiter",
       "a\xC2\xA7"
       "b\xC2\xA7"
       "c",
       Nth(2), "\xC2\xA7",
       "a\xC2\xA7"
       "c"},
      {"marked UTF-8 non-ASCII", "\xEF\xBB\xBF\xC3\xA9,\xE2\x82\xAC", Nth(2), ",", "\xEF\xBB\xBF\xC3\xA9"},
  };
  // A block size of 3 splits the two-byte delimiter and the three-byte mark across block
  // boundaries.
  for (const auto& c : cases) EXPECT_EQ(Rewrite(c.input, c.rule, c.delimiter, 3), c.expected) << c.what;
}

// UTF-16 in either byte order, from UTF-16 code units.
std::string Utf16(const std::u16string& units, Encoding encoding) {
  // Each unit is split into its low and high byte, low first for LE and high first for BE; U+00E9
  // becomes E9 00 in LE and 00 E9 in BE.
  std::string out(MarkOf(encoding));
  for (char16_t u : units) {
    char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
    out += encoding == Encoding::kUtf16LE ? low : high;
    out += encoding == Encoding::kUtf16LE ? high : low;
  }
  return out;
}

TEST(LineRewrite, Utf16WorksOnCodeUnitsNotBytes) {
  struct Case {
    const char* what;
    std::u16string input;
    LineRule rule;
    const char* delimiter;
    std::u16string expected;
  };
  // U+0A0A, U+0D0D and U+2020 hold the bytes of a line feed, a carriage return and a space.
  const Case cases[] = {
      {"LF byte inside a unit", u"a\u0A0A,b\n", Nth(1), ",", u"b\r\n"},
      {"CR byte inside a unit", u"\u0D0D,b", Nth(2), ",", u"\u0D0D"},
      {"space byte inside a unit", u"\u2020a,b\u2020", Nth(1), ",", u"b\u2020"},
      {"non-ASCII delimiter", u"1\u00E92\u00E93", Nth(2), "\xC3\xA9", u"1\u00E93"},
      {"delimiter outside the BMP", u"x\U0001F600y", After(1), "\xF0\x9F\x98\x80", u"x"},
      {"mac lines", u"a,b\rc,d", Nth(1), ",", u"b\r\nd"},
  };
  // Each case runs in both byte orders. Block size 1 splits every unit in half, and block size 4
  // splits pairs of units.
  for (Encoding encoding : {Encoding::kUtf16LE, Encoding::kUtf16BE}) {
    for (std::size_t block : {std::size_t{1}, std::size_t{4}, kDefaultBlockSize}) {
      for (const auto& c : cases)
        EXPECT_EQ(Rewrite(Utf16(c.input, encoding), c.rule, c.delimiter, block), Utf16(c.expected, encoding))
            << c.what << " block " << block;
    }
  }
}

TEST(LineRewrite, Utf16OddLastByteIsKeptAtTheEnd) {
  for (std::size_t block : {std::size_t{1}, std::size_t{3}, kDefaultBlockSize}) {
    // With an odd byte count, the last byte belongs to no unit and is copied after the rewritten
    // text. A file of only the mark and "Z" comes out unchanged.
    EXPECT_EQ(Rewrite(Utf16(u"a,b\n", Encoding::kUtf16LE) + "Z", Nth(1), ",", block),
              Utf16(u"b\r\n", Encoding::kUtf16LE) + "Z");
    EXPECT_EQ(Rewrite(std::string("\xFF\xFE") + "Z", Nth(1), ",", block), std::string("\xFF\xFE") + "Z");
  }
}

// kBytes and kUtf8Mark keep the delimiter's UTF-8 bytes as they are. UTF-16 gets code units in the
// file's byte order, and a character beyond the BMP becomes a surrogate pair, here D83D DE00
// written low byte first.
TEST(EncodeDelimiter, GivesTheFilesCodeUnits) {
  struct Case {
    std::string utf8;
    Encoding encoding;
    std::string expected;
  };
  const Case cases[] = {
      {",", Encoding::kBytes, ","},
      {"\xFF\xFE", Encoding::kBytes, "\xFF\xFE"},  // bytes files match bytes, whatever they are
      {", ", Encoding::kUtf8Mark, ", "},
      {",", Encoding::kUtf16LE, std::string(",\0", 2)},
      {",", Encoding::kUtf16BE, std::string("\0,", 2)},
      {"\xC3\xA9", Encoding::kUtf16LE, std::string("\xE9\0", 2)},
      {"\xE2\x82\xAC", Encoding::kUtf16BE, "\x20\xAC"},
      {"\xF0\x9F\x98\x80", Encoding::kUtf16LE, std::string("\x3D\xD8\x00\xDE", 4)},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeDelimiter(c.utf8, c.encoding), c.expected) << c.utf8;
}

TEST(EncodeDelimiter, RefusesWhatCannotMatch) {
  // An empty delimiter is refused in any encoding, because it could not match anything.
  EXPECT_THROW(EncodeDelimiter("", Encoding::kBytes), core::Error);
  EXPECT_THROW(EncodeDelimiter("", Encoding::kUtf16LE), core::Error);
  // Malformed UTF-8 is refused for UTF-16 files: a cut-off lead byte, an overlong form, an encoded
  // surrogate, a value above U+10FFFF, a lone continuation byte, and a cut-off sequence after
  // valid text.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "a\xE2\x82"})
    EXPECT_THROW(EncodeDelimiter(bad, Encoding::kUtf16LE), core::Error) << testing::PrintToString(std::string(bad));
}

}  // namespace
}  // namespace text_engine
