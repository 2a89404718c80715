// Tests of the wildcard patterns, the refused-character test and the listing order.
#include "file_list/name_rules.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace file_list {
namespace {

TEST(WildcardPattern, MatchesAsTheClassicDirectoryListingDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool expected;
  } cases[] = {
      {"*.*", "notes.txt", true},
      {"*.*", "README", true},  // no dot at all
      {"*.*", ".profile", true},
      {"*.txt", "notes.txt", true},
      {"*.txt", "REPORT.TXT", true},  // case ignored
      {"*.TXT", "report.txt", true},
      {"*.txt", "notes.txt.bak", false},
      {"*.txt", "txt", false},
      {"*.txt", "notes.txts", false},
      {"*.xl*", "book.XLSX", true},
      {"*.xl*", "book.xls", true},
      {"*.xl*", "book.csv", false},
      {"*.t?t", "a.tXt", true},
      {"*.t?t", "a.tt", false},
      {"*.t?t", "a.tëxt", false},
      {"*.t?t", "a.tët", true},  // "?" is one character, not one byte
      {"x.*", "x", true},        // a trailing ".*" may match nothing
      {"x.*", "xy", false},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b*", "xxbxxaxx", false},
      {"*.csv", "ÄRGER.CSV", true},
      {"*.Ä*", "x.äbc", true},  // case ignored beyond ASCII
      {"*.txt", "bad\xff.txt", true},
      {"bad?.txt", "bad\xff.txt", true},  // a stray byte is one character
      {"*.TXT", "a.t\xffxt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardPattern(c.pattern).Matches(c.name), c.expected) << c.pattern << " vs " << c.name;
  }
}

TEST(HasInvalidNameChars, RefusesControlCharactersQuestionMarksAndBrokenUtf8) {
  struct Case {
    const char* name;
    bool expected;
  } cases[] = {
      {"plain folder", false},
      {"Ünïcødé 日本 😀", false},
      {"\xc2\xa0no-break space", false},  // U+00A0, just past the refused range
      {"tab\there", true},
      {"line\nfeed", true},
      {"\x1f", true},
      {"del\x7f", true},
      {"\xc2\x80", true},  // U+0080
      {"\xc2\x9f", true},  // U+009F
      {"what?", true},
      {"latin1 \xe9t\xe9", true},        // not UTF-8
      {"overlong \xc0\xaf", true},       // an overlong "/"
      {"surrogate \xed\xa0\x80", true},  // UTF-16 surrogates are not characters
      {"cut \xe6\x97", true},            // a sequence cut short
  };
  for (const Case& c : cases) EXPECT_EQ(HasInvalidNameChars(c.name), c.expected) << c.name;
}

TEST(ComesBeforeInListing, IgnoresLetterCaseAndIsTotal) {
  std::vector<std::string> names{"b", "a10", "B", "_x", "A2", "a", "Zeta", "alpha"};
  std::sort(names.begin(), names.end(),
            [](const std::string& x, const std::string& y) { return ComesBeforeInListing(x, y); });
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a10", "A2", "alpha", "B", "b", "Zeta", "_x"}));
}

}  // namespace
}  // namespace file_list
