// The scrambler: exact codes, the repeating mask, round trips and the yield per byte.
#include "app/samples/scrambler.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(static_cast<unsigned char>(c)));
  return s;
}

struct CodeCase {
  int text_code;
  int mask_code;
  int scrambled;
  int unscrambled;  // what the scrambled code turns back into
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.text_code << " under " << c.mask_code; }

class ScramblerCodes : public testing::TestWithParam<CodeCase> {};

TEST_P(ScramblerCodes, ScramblesAndComesBack) {
  const CodeCase c = GetParam();
  const std::string mask = Bytes({c.mask_code});
  const std::string scrambled = samples::ScrambleText(Bytes({c.text_code}), mask);
  EXPECT_EQ(scrambled, Bytes({c.scrambled}));
  EXPECT_EQ(samples::UnscrambleText(scrambled, mask), Bytes({c.unscrambled}));
}

INSTANTIATE_TEST_SUITE_P(Examples, ScramblerCodes,
                         testing::Values(CodeCase{200, 100, 45, 200},   // over 255: 300 - 255
                                         CodeCase{60, 100, 160, 60},    // plain sum
                                         CodeCase{155, 100, 255, 155},  // sum exactly 255
                                         CodeCase{156, 100, 1, 156},    // sum exactly 256
                                         CodeCase{255, 255, 255, 255},  // the largest sum
                                         CodeCase{0, 100, 100, 255}));  // code 0 comes back as 255

TEST(Scrambler, EveryCodeAtEveryMaskPositionRoundTrips) {
  // Nine copies of each code so that every code meets every mask character, and the ninth
  // meets the first one again.
  std::string text;
  for (int code = 1; code <= 255; ++code) text += std::string(9, static_cast<char>(code));
  const std::string scrambled = samples::ScrambleText(text, samples::kScramblerMask);
  ASSERT_EQ(scrambled.size(), text.size());
  for (std::size_t i = 0; i < scrambled.size(); ++i) {
    ASSERT_NE(scrambled[i], '\0') << "at " << i;  // the stored text never holds a NUL
    if (i % 9 == 8) {
      EXPECT_EQ(scrambled[i], scrambled[i - 8]) << "mask did not repeat at " << i;
    }
  }
  EXPECT_EQ(samples::UnscrambleText(scrambled, samples::kScramblerMask), text);
}

TEST(Scrambler, UsesTheMaskCharactersInTurn) {
  // 'q' is 113 and 'u' 117: "a" (97) becomes 210 then 214.
  EXPECT_EQ(samples::ScrambleText("aa", samples::kScramblerMask), Bytes({210, 214}));
}

TEST(Scrambler, LongTextHasNoLimit) {
  const std::string text(100'000, 'x');
  const std::string scrambled = samples::ScrambleText(text, samples::kScramblerMask);
  EXPECT_EQ(scrambled.size(), text.size());
  EXPECT_EQ(samples::UnscrambleText(scrambled, samples::kScramblerMask), text);
}

TEST(Scrambler, YieldsOncePerByte) {
  int yields = 0;
  const samples::Yield count = [&] { ++yields; };
  const std::string text = "/home/\xC3\xBC/a.csv";  // "ü" is two bytes
  const std::string scrambled = samples::ScrambleText(text, samples::kScramblerMask, count);
  EXPECT_EQ(yields, static_cast<int>(text.size()));
  yields = 0;
  samples::UnscrambleText(scrambled, samples::kScramblerMask, count);
  EXPECT_EQ(yields, static_cast<int>(text.size()));
}

TEST(Scrambler, EmptyTextAndEmptyMask) {
  EXPECT_EQ(samples::ScrambleText("", samples::kScramblerMask), "");
  EXPECT_EQ(samples::UnscrambleText("", samples::kScramblerMask), "");
  EXPECT_THROW(samples::ScrambleText("a", ""), std::invalid_argument);
  EXPECT_THROW(samples::UnscrambleText("a", ""), std::invalid_argument);
}

}  // namespace
