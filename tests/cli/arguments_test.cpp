// Arguments survive the trip through QString byte for byte, UTF-8 or not.
#include "cli/arguments.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(Arguments, AnyBytesComeBackUnchanged) {
  const std::string cases[] = {
      "",
      "plain.csv",
      "caf\xc3\xa9.csv",              // UTF-8
      "\xf0\x9f\x93\x84 report.txt",  // outside the basic plane
      "caf\xe9.csv",                  // Latin-1, not UTF-8
      "\xff\xfe",                     // never valid in UTF-8
      "\xc3",                         // cut-off sequence
      "\xc0\xaf",                     // overlong "/"
      "\xed\xa0\x80",                 // an encoded surrogate
      "\xf4\x90\x80\x80",             // beyond U+10FFFF
      std::string("a\0b", 3),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(EncodeArgument(DecodeArgument(bytes)), bytes);
  }
}

TEST(Arguments, ValidUtf8ReadsAsItsCharacters) {
  EXPECT_EQ(DecodeArgument("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
  EXPECT_EQ(DecodeArgument("\xf0\x9f\x93\x84"), QString::fromUtf8("\xf0\x9f\x93\x84"));
  // An invalid byte never turns into a character that changes the meaning of a path.
  const QString latin1 = DecodeArgument("a\xe9/b");
  EXPECT_EQ(latin1.size(), 4);
  EXPECT_EQ(latin1[2], QChar('/'));
  EXPECT_TRUE(latin1[1].isLowSurrogate());
}

}  // namespace
}  // namespace cli
