// Tests for moving the column references of BIFF8 formula tokens.
#include "spreadsheet/xls/ptg.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spreadsheet/xls/formula_text.h"

namespace spreadsheet::xls {
namespace {

constexpr std::uint16_t kColRel = 0x4000;
constexpr std::uint16_t kRowRel = 0x8000;

Bytes Ref(std::uint8_t id, int row, std::uint16_t column) {
  return {id, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(row >> 8), static_cast<std::uint8_t>(column),
          static_cast<std::uint8_t>(column >> 8)};
}
Bytes Area(std::uint8_t id, int r1, int r2, std::uint16_t c1, std::uint16_t c2) {
  return {id,
          static_cast<std::uint8_t>(r1),
          static_cast<std::uint8_t>(r1 >> 8),
          static_cast<std::uint8_t>(r2),
          static_cast<std::uint8_t>(r2 >> 8),
          static_cast<std::uint8_t>(c1),
          static_cast<std::uint8_t>(c1 >> 8),
          static_cast<std::uint8_t>(c2),
          static_cast<std::uint8_t>(c2 >> 8)};
}
Bytes Ref3d(std::uint16_t xti, int row, std::uint16_t column) {
  Bytes t = Ref(0x3A, row, column);
  t.insert(t.begin() + 1, {static_cast<std::uint8_t>(xti), static_cast<std::uint8_t>(xti >> 8)});
  return t;
}

const FormulaNames kNames{{"Edited", "Other"}, {}};

struct Case {
  const char* what;
  Bytes tokens;
  int first, last;       // deleted columns, 1-based
  std::string expected;  // as text afterwards
  bool lost;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class AdjustTokensTest : public ::testing::TestWithParam<Case> {};

TEST_P(AdjustTokensTest, MovesReferencesOfTheEditedSheet) {
  const Case& c = GetParam();
  Bytes tokens = c.tokens;
  const std::size_t size = tokens.size();
  const std::vector<bool> xti_hits{true, false};
  RefContext context;
  context.deletion = {c.first, c.last};
  context.plain_refs_on_edited_sheet = true;
  context.xti_on_edited_sheet = &xti_hits;
  const AdjustOutcome outcome = AdjustTokens(tokens, context);
  EXPECT_EQ(FormulaText(tokens, kNames), c.expected) << c.what;
  EXPECT_EQ(outcome.reference_lost, c.lost) << c.what;
  EXPECT_EQ(tokens.size(), size) << "token sizes never change";
  EXPECT_TRUE(outcome.walked);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, AdjustTokensTest,
    ::testing::Values(Case{"left of the gap", Ref(0x24, 0, 0 | kColRel | kRowRel), 2, 2, "A1", false},
                      Case{"in the gap", Ref(0x24, 0, 1 | kColRel | kRowRel), 2, 2, "#REF!", true},
                      Case{"right of the gap, absolute", Ref(0x44, 3, 4), 2, 3, "$C$4", false},
                      Case{"range straddling the gap shrinks",
                           Area(0x25, 0, 2, 0 | kColRel | kRowRel, 3 | kColRel | kRowRel), 2, 2, "A1:C3", false},
                      Case{"range wholly in the gap", Area(0x25, 0, 2, 1, 2), 2, 3, "#REF!", true},
                      Case{"range starting in the gap", Area(0x25, 0, 0, 1, 4), 2, 3, "$B$1:$C$1", false},
                      Case{"whole row keeps every column", Area(0x25, 0, 0, 0, 255), 1, 5, "$A$1:$IV$1", false},
                      Case{"3D reference to the edited sheet", Ref3d(0, 0, 5), 2, 2, "Edited!$E$1", false},
                      Case{"3D reference into the gap", Ref3d(0, 0, 1), 2, 2, "Edited!#REF!", true},
                      Case{"3D reference to another sheet", Ref3d(1, 0, 5), 2, 2, "Other!$F$1", false},
                      Case{"last column", Ref(0x24, 0, 255), 256, 256, "#REF!", true}));

TEST(AdjustTokens, LeavesPlainReferencesOfOtherSheetsAlone) {
  Bytes tokens = Ref(0x24, 0, 5);
  RefContext context;
  context.deletion = {1, 3};
  EXPECT_FALSE(AdjustTokens(tokens, context).changed);
  EXPECT_EQ(FormulaText(tokens, kNames), "$F$1");
}

TEST(AdjustTokens, OffsetReferencesFollowTheirBaseCell) {
  // A rule on C1:D5 (base C) refers to the cell on its left: offset -1 reaches B from C.
  Bytes tokens = Ref(0x2C, 0, static_cast<std::uint16_t>(0xFF | kColRel | kRowRel));
  RefContext context;
  context.deletion = {1, 1};
  context.plain_refs_on_edited_sheet = true;
  context.base_column = 2;
  context.base_column_after = 1;
  AdjustTokens(tokens, context);
  EXPECT_EQ(FormulaText(tokens, kNames, 0, 1), "A1");
  Bytes lost = Ref(0x2C, 0, static_cast<std::uint16_t>(0xFF | kColRel | kRowRel));
  context.deletion = {2, 2};
  EXPECT_TRUE(AdjustTokens(lost, context).reference_lost);
}

TEST(AdjustTokens, StopsAtAnUnknownTokenWithoutTouchingTheRest) {
  Bytes tokens = {0x18, 0x01};  // an extended token whose size we do not know
  const Bytes tail = Ref(0x24, 0, 5);
  tokens.insert(tokens.end(), tail.begin(), tail.end());
  const Bytes before = tokens;
  RefContext context;
  context.deletion = {1, 1};
  context.plain_refs_on_edited_sheet = true;
  EXPECT_FALSE(AdjustTokens(tokens, context).walked);
  EXPECT_EQ(tokens, before);
}

TEST(AdjustTokens, StepsOverEveryKindOfOperand) {
  // "text" & 1 + 2.5, IF(...) with an attribute token, then a reference that must still move.
  Bytes tokens = {0x17, 0x04, 0x00, 't', 'e',  'x',  't',  0x1E, 0x01, 0x00, 0x08, 0x1F, 0,    0,
                  0,    0,    0,    0,   0x04, 0x40, 0x19, 0x40, 0x00, 0x01, 0x1D, 0x01, 0x1C, 0x17};
  const Bytes tail = Ref(0x24, 0, 5);
  tokens.insert(tokens.end(), tail.begin(), tail.end());
  RefContext context;
  context.deletion = {1, 1};
  context.plain_refs_on_edited_sheet = true;
  EXPECT_TRUE(AdjustTokens(tokens, context).walked);
  EXPECT_EQ(tokens[tokens.size() - 2], 4);
}

TEST(ExpandSharedTokens, GivesEachCellItsOwnCoordinates) {
  // Shared "=RC[-1]*2" (offsets: row 0, column -1) seen from C7 (row 6, column 2).
  const Bytes shared = Ref(0x2C, 0, static_cast<std::uint16_t>(0xFF | kColRel | kRowRel));
  const Bytes cell = ExpandSharedTokens(shared, 6, 2);
  EXPECT_EQ(cell[0], 0x24);
  EXPECT_EQ(FormulaText(cell, kNames), "B7");
  const Bytes absolute = ExpandSharedTokens(Ref(0x2C, 3, 4), 6, 2);
  EXPECT_EQ(FormulaText(absolute, kNames), "$E$4");
}

TEST(TokenDataSize, RefusesTokensRunningPastTheEnd) {
  const Bytes cut = {0x24, 0x00, 0x00};
  EXPECT_FALSE(TokenDataSize(cut, 0).has_value());
  const Bytes choose = {0x19, 0x04, 0xFF, 0xFF};  // a choose table far longer than the formula
  EXPECT_FALSE(TokenDataSize(choose, 0).has_value());
}

}  // namespace
}  // namespace spreadsheet::xls
