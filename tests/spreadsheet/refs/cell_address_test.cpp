// Tests for A1 addresses and column letters.
#include "spreadsheet/refs/cell_address.h"

#include <gtest/gtest.h>

namespace spreadsheet::refs {
namespace {

TEST(ColumnLettersTest, RoundTripsEveryColumn) {
  for (int column = 1; column <= kMaxColumn; ++column) {
    ASSERT_EQ(ColumnFromLetters(ColumnLetters(column)), column) << ColumnLetters(column);
  }
}

TEST(ColumnLettersTest, LettersAtTheCarries) {
  const std::pair<int, const char*> cases[] = {
      {1, "A"},     {26, "Z"},      {27, "AA"}, {52, "AZ"}, {53, "BA"},  {702, "ZZ"},
      {703, "AAA"}, {16384, "XFD"}, {0, ""},    {-1, ""},   {16385, ""},
  };
  for (const auto& [column, letters] : cases) EXPECT_EQ(ColumnLetters(column), letters) << column;
}

TEST(ColumnLettersTest, RejectsWhatIsNotAColumn) {
  for (const char* text : {"", "XFE", "ZZZ", "ABCD", "A1", "$A", "Ä"}) {
    EXPECT_EQ(ColumnFromLetters(text), std::nullopt) << text;
  }
  EXPECT_EQ(ColumnFromLetters("xfd"), 16384);
}

TEST(ParseCellAddressTest, ValidAndInvalidAddresses) {
  const std::pair<const char*, std::optional<CellAddress>> cases[] = {
      {"B7", CellAddress{2, 7}}, {"$B$7", CellAddress{2, 7}}, {"XFD1048576", CellAddress{16384, 1048576}},
      {"B0", std::nullopt},      {"B1048577", std::nullopt},  {"B99999999999", std::nullopt},
      {"XFE1", std::nullopt},    {"7B", std::nullopt},        {"B", std::nullopt},
      {"B7 ", std::nullopt},     {"B7:C8", std::nullopt},     {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseCellAddress(text), expected) << text;
}

TEST(FormatCellAddressTest, WritesLettersThenRow) {
  EXPECT_EQ(FormatCellAddress({16384, 1048576}), "XFD1048576");
  EXPECT_EQ(FormatCellAddress({28, 3}), "AB3");
}

TEST(CellRangeTest, ReadsAndWritesBothCorners) {
  using Corners = std::pair<CellAddress, CellAddress>;
  EXPECT_EQ(ParseCellRange("B7:D9"), (Corners{{2, 7}, {4, 9}}));
  EXPECT_EQ(ParseCellRange("B7"), (Corners{{2, 7}, {2, 7}}));
  EXPECT_EQ(ParseCellRange("B7:"), std::nullopt);
  EXPECT_EQ(FormatCellRange({2, 7}, {4, 9}), "B7:D9");
  EXPECT_EQ(FormatCellRange({2, 7}, {2, 7}), "B7");
}

}  // namespace
}  // namespace spreadsheet::refs
