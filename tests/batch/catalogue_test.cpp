// The option catalogue: lookups by display text are exact.
#include "batch/catalogue.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace batch {
namespace {

TEST(Catalogue, EveryTextLeadsBackToItsIndex) {
  std::set<std::string_view> seen;
  for (int i = 0; i < kOptionCount; ++i) {
    EXPECT_EQ(OptionIndex(OptionTexts()[i]), i);
    EXPECT_EQ(Options()[i].text, OptionTexts()[i]);
    EXPECT_TRUE(seen.insert(OptionTexts()[i]).second) << OptionTexts()[i];
  }
}

TEST(Catalogue, OnlyTheWholeExactTextMatches) {
  for (const char* text :
       {"", "delete nth column", "Delete Nth Column ", " Delete Nth Column", "Delete Nth", "DELETE NTH COLUMN", "0"})
    EXPECT_EQ(OptionIndex(text), std::nullopt) << '"' << text << '"';
}

TEST(Catalogue, ColumnOptionsSplitTxtAtBlanksAndCsvAtCommas) {
  for (int index : {0, 1}) {
    EXPECT_EQ(DelimiterFor(Options()[index], "TXT", "ignored"), " ");
    EXPECT_EQ(DelimiterFor(Options()[index], "CSV", "ignored"), ",");
  }
  // The typed text is handed on whole, whatever the file type.
  EXPECT_EQ(DelimiterFor(Options()[14], "CSV", "ab"), "ab");
  EXPECT_EQ(DelimiterFor(Options()[27], "TXT", "; "), "; ");
  // Fixed delimiters do not depend on the file type.
  EXPECT_EQ(DelimiterFor(Options()[8], "TXT", ""), ", ");
  EXPECT_EQ(DelimiterFor(Options()[8], "CSV", ""), ", ");
}

}  // namespace
}  // namespace batch
