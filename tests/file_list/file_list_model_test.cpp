// Tests of the list model: the exact duplicate test and item numbering.
#include "file_list/file_list_model.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace file_list {
namespace {

TEST(ListHasItem, MatchesWholeTextExactly) {
  const VectorFileList list({"/data/x.txt", "/data/y.csv", "/Data/Z.csv"});
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {"/data/x.txt", true},
      {"/Data/Z.csv", true},   // the last item counts
      {"/data/X.txt", false},  // letter case matters
      {"/Data/x.txt", false},
      {"/data/x.txt ", false},  // no trimming
      {"/data//x.txt", false},  // no separator fixing
      {"/data/x", false},       // no prefix match
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ListHasItem(list, c.text), c.expected) << c.text;
}

TEST(ListHasItem, EmptyListHasNothing) { EXPECT_FALSE(ListHasItem(VectorFileList(), "")); }

TEST(VectorFileList, NumbersFromOneAndRefusesOtherNumbers) {
  VectorFileList list({"a", "b", "c"});
  EXPECT_EQ(list.Item(1), "a");
  EXPECT_EQ(list.Item(3), "c");
  EXPECT_THROW(list.Item(0), core::Error);
  EXPECT_THROW(list.Item(4), core::Error);
  EXPECT_THROW(list.RemoveAt(4), core::Error);
  list.RemoveAt(2);
  EXPECT_EQ(list.items(), (std::vector<std::string>{"a", "c"}));
}

}  // namespace
}  // namespace file_list
