// Tests of removal, clearing and the move gesture on the file list.
#include "file_list/list_editing.h"

#include <gtest/gtest.h>

#include "core/scripted_dialogs.h"

namespace file_list {
namespace {

using Items = std::vector<std::string>;

TEST(RemoveSelectedItem, RemovesOnlyAnExistingSelectionWhenIdle) {
  struct Case {
    const char* name;
    Items before;
    std::optional<std::int64_t> selected;
    bool busy;
    Items after;
  } cases[] = {
      {"middle item", {"a", "b", "c"}, 2, false, {"a", "c"}},
      {"last item", {"a", "b", "c"}, 3, false, {"a", "b"}},
      {"busy", {"a", "b", "c"}, 2, true, {"a", "b", "c"}},
      {"nothing selected", {"a", "b"}, std::nullopt, false, {"a", "b"}},
      {"empty list", {}, 1, false, {}},
      {"empty list while busy", {}, std::nullopt, true, {}},
      {"stale selection", {"a"}, 2, false, {"a"}},
      {"zero", {"a"}, 0, false, {"a"}},
  };
  for (const Case& c : cases) {
    VectorFileList list(c.before);
    const bool removed = RemoveSelectedItem(list, c.selected, c.busy);
    EXPECT_EQ(list.items(), c.after) << c.name;
    EXPECT_EQ(removed, c.before.size() != c.after.size()) << c.name;
  }
}

TEST(ClearList, ClearsUnlessBusy) {
  core::ScriptedDialogs dialogs;
  VectorFileList list({"a", "b"});
  ClearList(list, /*busy=*/true, dialogs);
  EXPECT_EQ(list.Count(), 2);
  ClearList(list, /*busy=*/false, dialogs);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(dialogs.events().empty());
}

// A list whose clearing fails, as a broken view might.
class ThrowingClear final : public FileListModel {
 public:
  std::int64_t Count() const override { return 1; }
  std::string Item(std::int64_t) const override { return "a"; }
  void Append(std::string_view) override {}
  void RemoveAt(std::int64_t) override {}
  void Clear() override { throw std::runtime_error("view gone"); }
  void SetText(std::int64_t, std::string_view) override {}
};

TEST(ClearList, AFailureIsReportedUnderTheButton) {
  core::ScriptedDialogs dialogs;
  ThrowingClear list;
  ClearList(list, false, dialogs);
  ASSERT_EQ(dialogs.Reports().size(), 1u);
  EXPECT_NE(dialogs.Reports()[0].find("view gone\r\nin Pellarine2021/08/31.Form1.PushButton5_Click at line 100"),
            std::string::npos)
      << dialogs.Reports()[0];
}

const PointerPlace kMiddle{100, 200, 10};

TEST(MoveGesture, MovingStraightOntoAnotherItemExchangesTheTwo) {
  VectorFileList list({"A", "B", "C", "D"});
  MoveGesture gesture;
  gesture.ItemClick(1);
  gesture.MouseDown();
  const auto step = gesture.MouseMove(list, 3, kMiddle);
  ASSERT_TRUE(step);
  EXPECT_EQ(list.items(), (Items{"C", "B", "A", "D"}));
  EXPECT_EQ(step->select, 3);
  EXPECT_EQ(gesture.dragged(), 3);
  // The entry keeps travelling with the pointer.
  ASSERT_TRUE(gesture.MouseMove(list, 4, kMiddle));
  EXPECT_EQ(list.items(), (Items{"C", "B", "D", "A"}));
}

TEST(MoveGesture, NothingMovesWithoutAHeldButtonAHoveredItemOrADifferentText) {
  struct Case {
    const char* name;
    bool press;
    bool release;
    std::optional<std::int64_t> hovered;
    Items items;
  } cases[] = {
      {"button not held", false, false, 2, {"A", "B", "C"}},
      {"button released", true, true, 2, {"A", "B", "C"}},
      {"no item under the pointer", true, false, std::nullopt, {"A", "B", "C"}},
      {"over itself", true, false, 1, {"A", "B", "C"}},
      {"same text elsewhere", true, false, 3, {"A", "B", "A"}},
      {"item number beyond the list", true, false, 9, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    VectorFileList list(c.items);
    MoveGesture gesture;
    gesture.ItemClick(1);
    if (c.press) gesture.MouseDown();
    if (c.release) gesture.MouseUp();
    EXPECT_FALSE(gesture.MouseMove(list, c.hovered, kMiddle)) << c.name;
    EXPECT_EQ(list.items(), c.items) << c.name;
  }
}

TEST(MoveGesture, WithoutAnItemClickNothingMoves) {
  VectorFileList list({"A", "B"});
  MoveGesture gesture;
  gesture.MouseDown();
  EXPECT_FALSE(gesture.MouseMove(list, 2, kMiddle));
}

TEST(MoveGesture, TheMovingEntryIsFollowedAcrossRemovals) {
  VectorFileList list({"A", "B", "C", "D"});
  MoveGesture gesture;
  gesture.ItemClick(3);  // C
  list.RemoveAt(1);
  gesture.ItemRemoved(1);
  EXPECT_EQ(gesture.dragged(), 2);
  gesture.MouseDown();
  ASSERT_TRUE(gesture.MouseMove(list, 3, kMiddle));
  EXPECT_EQ(list.items(), (Items{"B", "D", "C"}));

  list.RemoveAt(3);
  gesture.ItemRemoved(3);  // the moving entry itself went
  EXPECT_FALSE(gesture.dragged());
  EXPECT_FALSE(gesture.MouseMove(list, 1, kMiddle));
}

TEST(ItemToScrollIntoView, FollowsThePointerNearOrPastAnEdgeOfTheList) {
  // list of 10 items, 200 pixels high, edges 10 pixels wide
  struct Case {
    std::int64_t hovered;
    int y;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {5, 100, std::nullopt},   // well inside
      {5, 10, std::nullopt},    // just off the top band
      {5, 9, 4},                // in the top band
      {5, -40, 4},              // above the list
      {1, -40, std::nullopt},   // nothing above the first item
      {5, 190, std::nullopt},   // just off the bottom band
      {5, 191, 6},              // in the bottom band
      {5, 500, 6},              // below the list
      {10, 500, std::nullopt},  // nothing below the last item
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemToScrollIntoView(c.hovered, 10, c.y, 200, 10), c.expected) << c.hovered << " at " << c.y;
  }
}

TEST(MoveGesture, AnExchangeNearTheTopEdgeScrollsToTheItemAbove) {
  VectorFileList list({"A", "B", "C", "D"});
  MoveGesture gesture;
  gesture.ItemClick(4);
  gesture.MouseDown();
  const auto step = gesture.MouseMove(list, 2, PointerPlace{2, 200, 10});
  ASSERT_TRUE(step);
  EXPECT_EQ(step->scroll_to, 1);
}

}  // namespace
}  // namespace file_list
