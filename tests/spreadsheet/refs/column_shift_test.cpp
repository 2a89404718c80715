// Tests for column and span arithmetic under a column deletion.
#include "spreadsheet/refs/column_shift.h"

#include <gtest/gtest.h>

namespace spreadsheet::refs {
namespace {

struct ColumnCase {
  int column;
  ColumnDeletion deletion;
  std::optional<int> expected;
};

TEST(ColumnDeletionShiftTest, MovesOnlyColumnsRightOfTheDeletion) {
  const ColumnCase cases[] = {
      {1, {3, 4}, 1},
      {2, {3, 4}, 2},
      {3, {3, 4}, std::nullopt},
      {4, {3, 4}, std::nullopt},
      {5, {3, 4}, 3},
      {16384, {3, 4}, 16382},
      {1, {1, 1}, std::nullopt},
      {2, {1, 1}, 1},
      {16384, {16384, 16384}, std::nullopt},
      // A deletion that names no column moves nothing.
      {5, {0, 0}, 5},
      {5, {4, 3}, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.deletion.Shift(c.column), c.expected)
        << "column " << c.column << " deleting " << c.deletion.first << ".." << c.deletion.last;
  }
}

struct SpanCase {
  int first;
  int last;
  ColumnDeletion deletion;
  std::optional<std::pair<int, int>> expected;
};

TEST(ColumnDeletionSpanTest, ShrinksMovesOrDeletes) {
  using P = std::pair<int, int>;
  const SpanCase cases[] = {
      {1, 2, {3, 4}, P{1, 2}},       // left of the deletion
      {5, 7, {3, 4}, P{3, 5}},       // right of it
      {1, 7, {3, 4}, P{1, 5}},       // around it
      {3, 4, {3, 4}, std::nullopt},  // exactly it
      {3, 3, {2, 5}, std::nullopt},  // inside it
      {2, 3, {3, 4}, P{2, 2}},       // last end deleted
      {4, 6, {3, 4}, P{3, 4}},       // first end deleted
      {3, 6, {3, 4}, P{3, 4}},       // starts with the deletion
      {1, 4, {3, 4}, P{1, 2}},       // ends with it
      {1, 16384, {1, 1}, P{1, 16383}}, {2, 3, {0, 0}, P{2, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.deletion.Span(c.first, c.last), c.expected)
        << c.first << ".." << c.last << " deleting " << c.deletion.first << ".." << c.deletion.last;
  }
}

TEST(ColumnDeletionSpanTest, AgreesWithDeletingOneColumnAtATime) {
  // Deleting x..y at once must equal deleting column x y-x+1 times.
  for (int first = 1; first <= 8; ++first) {
    for (int last = first; last <= 8; ++last) {
      for (int x = 1; x <= 8; ++x) {
        for (int y = x; y <= 8; ++y) {
          std::optional<std::pair<int, int>> stepwise = std::pair{first, last};
          for (int i = x; i <= y && stepwise; ++i) {
            stepwise = ColumnDeletion{x, x}.Span(stepwise->first, stepwise->second);
          }
          EXPECT_EQ((ColumnDeletion{x, y}.Span(first, last)), stepwise)
              << first << ".." << last << " deleting " << x << ".." << y;
        }
      }
    }
  }
}

TEST(CutsThroughTest, OnlyAPartialOverlapCounts) {
  struct Case {
    int first, last;
    ColumnDeletion deletion;
    bool expected;
  };
  const Case cases[] = {
      {2, 4, {3, 3}, true},  {2, 4, {1, 2}, true},  {2, 4, {4, 9}, true},  {2, 4, {2, 4}, false},
      {2, 4, {1, 5}, false}, {2, 4, {5, 6}, false}, {2, 4, {1, 1}, false}, {2, 4, {0, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.deletion.CutsThrough(c.first, c.last), c.expected)
        << c.first << ".." << c.last << " deleting " << c.deletion.first << ".." << c.deletion.last;
  }
}

TEST(LostBeforeTest, CountsDeletedColumnsLeftOfAnEdge) {
  struct Case {
    int column;
    ColumnDeletion deletion;
    int expected;
  };
  const Case cases[] = {
      {1, {3, 4}, 0}, {3, {3, 4}, 0}, {4, {3, 4}, 1}, {5, {3, 4}, 2}, {99, {3, 4}, 2}, {5, {0, 0}, 0}, {2, {1, 1}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.deletion.LostBefore(c.column), c.expected)
        << "before " << c.column << " deleting " << c.deletion.first << ".." << c.deletion.last;
  }
}

TEST(LandingTest, TheColumnThatMovesIntoTheGapWithinTheSheet) {
  struct Case {
    ColumnDeletion deletion;
    int limit;
    int expected;
  };
  const Case cases[] = {
      {{3, 4}, 256, 3},        // the column after the gap moves in
      {{250, 256}, 256, 249},  // nothing moves in from the sheet's end: the last column kept
      {{1, 256}, 256, 1},      // a sheet emptied of columns still has its first
      {{16384, 16384}, 16384, 16383},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.deletion.Landing(c.limit), c.expected)
        << "deleting " << c.deletion.first << ".." << c.deletion.last << " of " << c.limit;
  }
  // Zero-based formats land one lower, and a collapsing anchor keeps to the gap's left edge.
  const ZeroBasedColumns zero{{3, 4}};
  EXPECT_EQ(zero.Landing(256), 2);
  EXPECT_EQ(zero.Collapse(2), 2);
  EXPECT_EQ(zero.Collapse(3), 2);
  EXPECT_EQ(zero.Collapse(5), 3);
  EXPECT_EQ(zero.LostBefore(4), 2);
}

TEST(OriginTest, UndoesShiftForEveryColumnThatStays) {
  const ColumnDeletion deletions[] = {{3, 4}, {1, 1}, {1, 5}, {250, 256}, {0, 0}};
  for (const auto& d : deletions) {
    for (int column = 1; column <= 256; ++column) {
      const auto moved = d.Shift(column);
      if (moved) {
        EXPECT_EQ(d.Origin(*moved), column) << column << " deleting " << d.first << ".." << d.last;
      }
    }
  }
  const ZeroBasedColumns zero{{3, 4}};
  EXPECT_EQ(zero.Origin(1), 1);
  EXPECT_EQ(zero.Origin(2), 4);
  EXPECT_TRUE(zero.Overlaps(0, 2));
  EXPECT_FALSE(zero.Overlaps(4, 9));
}

}  // namespace
}  // namespace spreadsheet::refs
