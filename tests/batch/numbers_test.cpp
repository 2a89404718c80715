// Typed numbers: which texts are numeric in a locale, and the 16-bit values they round to.
#include "batch/numbers.h"

#include <gtest/gtest.h>

namespace batch {
namespace {

struct Case {
  const char* locale;
  const char* text;
  NumberCheck check;
  int value;
};

constexpr NumberCheck kNo = NumberCheck::NotNumeric;
constexpr NumberCheck kRange = NumberCheck::OutOfRange;
constexpr NumberCheck kOk = NumberCheck::Ok;

const Case kCases[] = {
    {"C", "5", kOk, 5},
    {"C", "  7 ", kOk, 7},
    {"C", "\t7\n", kOk, 7},
    {"C", "+3", kOk, 3},
    {"C", "-3", kOk, -3},
    {"C", "0", kOk, 0},
    {"C", "1,000", kOk, 1000},
    {"C", "1e3", kOk, 1000},
    {"C", "2.5E1", kOk, 25},
    // Halves go to the even neighbour, on both sides of zero.
    {"C", "0.5", kOk, 0},
    {"C", "1.5", kOk, 2},
    {"C", "2.5", kOk, 2},
    {"C", "3.5", kOk, 4},
    {"C", "-2.5", kOk, -2},
    {"C", "-3.5", kOk, -4},
    {"C", "2.4999", kOk, 2},
    {"C", "2.5001", kOk, 3},
    // The range applies to the rounded value.
    {"C", "32767", kOk, 32767},
    {"C", "32767.4", kOk, 32767},
    {"C", "32767.5", kRange, 0},
    {"C", "32768", kRange, 0},
    {"C", "-32768", kOk, -32768},
    {"C", "-32768.5", kOk, -32768},
    {"C", "-32769", kRange, 0},
    {"C", "40000", kRange, 0},
    {"C", "1e300", kRange, 0},
    {"C", "1e400", kNo, 0},
    {"C", "inf", kNo, 0},
    {"C", "nan", kNo, 0},
    {"C", "", kNo, 0},
    {"C", "   ", kNo, 0},
    {"C", "abc", kNo, 0},
    {"C", "5abc", kNo, 0},
    {"C", "- 5", kNo, 0},
    {"C", "0x10", kNo, 0},
    {"C", "2,5", kNo, 0},
    // A locale with the decimal comma reads the same texts its own way.
    {"de_DE", "2,5", kOk, 2},
    {"de_DE", "3,5", kOk, 4},
    {"de_DE", "1.000", kOk, 1000},
    {"de_DE", "2.5", kNo, 0},
};

TEST(ReadTypedNumber, FollowsTheLocaleAndRoundsHalvesToEven) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " '" + c.text + "'");
    TypedNumber n = ReadTypedNumber(c.text, QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(n.check, c.check);
    if (c.check == kOk) {
      EXPECT_EQ(n.value, c.value);
    }
  }
}

}  // namespace
}  // namespace batch
