// A failing step is reported with its number and the procedure goes on.
#include "core/step_trap.h"

#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/scripted_dialogs.h"

namespace {

TEST(StepTrap, ReportsEachFailingStepAndRunsTheNext) {
  core::ScriptedDialogs dialogs;
  core::StepTrap trap(dialogs, "Excel1.DeleteNthColumnExcel");
  std::vector<int> ran;
  EXPECT_TRUE(trap.Step(100, [&] { ran.push_back(100); }));
  EXPECT_FALSE(trap.Step(102, [&] { throw core::Error("Column out of range"); }));
  EXPECT_FALSE(trap.Step(104, [&] { throw 42; }));
  EXPECT_TRUE(trap.Step(106, [&] { ran.push_back(106); }));

  EXPECT_EQ(ran, (std::vector<int>{100, 106}));
  EXPECT_EQ(trap.failures(), 2);
  ASSERT_EQ(dialogs.Reports().size(), 2u);
  EXPECT_EQ(dialogs.Reports()[0], core::ComposeErrorReport("Column out of range", "Excel1.DeleteNthColumnExcel", 102));
  EXPECT_EQ(dialogs.Reports()[1], core::ComposeErrorReport("Unknown error", "Excel1.DeleteNthColumnExcel", 104));
}

// A report box that itself throws must not escape the trap.
class ThrowingDialogs : public core::ScriptedDialogs {
 public:
  void ErrorReport(std::string_view) override { throw std::runtime_error("no display"); }
};

TEST(StepTrap, SurvivesAFailingReportBox) {
  ThrowingDialogs dialogs;
  core::StepTrap trap(dialogs, "Form1.Form_Load");
  EXPECT_NO_THROW(trap.Step(100, [] { throw core::Error("x"); }));
  EXPECT_EQ(trap.failures(), 1);
}

}  // namespace
