// The scripted dialogs answer from their queue and cancel when it runs dry.
#include "core/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptedDialogs, AnswersInOrderThenCancels) {
  core::ScriptedDialogs d;
  d.QueueInput("5");
  d.QueueInput(std::string());
  d.QueueInput(std::nullopt);
  EXPECT_EQ(d.InputBox("Enter X: ", "Input X"), "5");
  EXPECT_EQ(d.InputBox("Enter X: ", "Input X"), "");
  EXPECT_EQ(d.InputBox("Enter X: ", "Input X"), std::nullopt);
  EXPECT_EQ(d.InputBox("Enter X: ", "Input X"), std::nullopt);
  EXPECT_FALSE(d.AskYesNo("?"));
  ASSERT_EQ(d.events().size(), 5u);
  EXPECT_EQ(d.events()[0].title, "Input X");
  EXPECT_EQ(d.Prompts().size(), 4u);
}

}  // namespace
