// Tests for reading and adjusting the bracket part of structured references.
#include "spreadsheet/refs/structured_ref.h"

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace spreadsheet::refs {
namespace {

TEST(ColumnNameEscapeTest, EscapesTheFourSpecialCharactersAndReadsThemBack) {
  const std::pair<const char*, const char*> cases[] = {
      {"Amount", "Amount"}, {"Q#1", "Q'#1"}, {"It's", "It''s"}, {"[x]", "'[x']"}, {"Unit Price, $", "Unit Price, $"},
      {"''", "''''"},       {"", ""},
  };
  for (const auto& [name, escaped] : cases) {
    EXPECT_EQ(EscapeColumnName(name), escaped) << name;
    EXPECT_EQ(UnescapeColumnName(escaped), name) << escaped;
  }
  // A quote escapes whatever follows; a lone one at the end stays.
  EXPECT_EQ(UnescapeColumnName("a'b'"), "ab'");
}

TEST(TableEditTest, FindsColumnsAndTablesIgnoringCase) {
  const std::vector<TableEdit> tables = {
      {"Sales", {{"Amount", true}, {"Total", false}}}, {"Gone", {{"A", true}}}, {"Empty", {}}};
  EXPECT_EQ(FindTable(tables, "SALES"), &tables[0]);
  EXPECT_EQ(FindTable(tables, "Sale"), nullptr);
  EXPECT_EQ(tables[0].Find("total"), 1u);
  EXPECT_EQ(tables[0].Find("Totals"), std::nullopt);
  EXPECT_FALSE(tables[0].WhollyDeleted());
  EXPECT_TRUE(tables[1].WhollyDeleted());
  // A table without columns (a damaged part) loses nothing.
  EXPECT_FALSE(tables[2].WhollyDeleted());
}

TEST(AdjustStructuredReferenceTest, OddBracketTextIsKeptAsWritten) {
  const TableEdit table{"Sales", {{"Amount", true}, {" ", false}, {"Total", false}}};
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", ""},
      {"[", "["},
      {"]", "]"},
      {"[]", "[]"},
      {"[']", "[']"},
      {"[[]]", "[[]]"},
      {"[[Amount']]", "[[Amount']]"},
      {"[[Amount],]", "[[Amount],]"},
      {"[[Amount]:]", "[[Amount]:]"},
      {"[[Amount];[Total]]", "[[Amount];[Total]]"},
      {"[[Total],[#Data]]", "[[Total],[#Data]]"},
      {"[@]", "[@]"},
      {"[#This Row]", "[#This Row]"},
      // A column named with spaces only is still a column.
      {"[[ ]]", "[[ ]]"},
      {"[[Amount]:[ ]]", "[[ ]:[ ]]"},
      // Spaces just inside the brackets are not part of the name.
      {"[[ Amount ]]", std::nullopt},
      {"[[ Amount ]:[Total]]", "[[ ]:[Total]]"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(AdjustStructuredReference(text, table), expected) << text;
}

}  // namespace
}  // namespace spreadsheet::refs
