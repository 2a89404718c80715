// Tests of the command line's file arguments with folders among them.
#include "file_list/file_arguments.h"

#include <gtest/gtest.h>

#include "core/scripted_dialogs.h"
#include "temp_tree.h"

namespace file_list {
namespace {

using testing::TempTree;
using Paths = std::vector<std::string>;

TEST(ExpandFileArguments, FoldersExpandInPlaceOtherArgumentsStay) {
  TempTree t;
  t.File("in/a.csv");
  t.File("in/B.TXT");
  t.File("in/README");
  t.File("in/~$lock.csv");
  t.File("in/deep/c.csv");
  const std::string loose = t.File("~loose.txt");
  struct Case {
    const char* name;
    std::optional<std::string_view> extension;
    Paths expected;
  } cases[] = {
      {"every file",
       std::nullopt,
       {loose, t.Path("in/a.csv"), t.Path("in/B.TXT"), t.Path("in/README"), t.Path("in/deep/c.csv"), "missing.csv"}},
      {"csv only", "csv", {loose, t.Path("in/a.csv"), t.Path("in/deep/c.csv"), "missing.csv"}},
      {"case ignored", "txt", {loose, t.Path("in/B.TXT"), "missing.csv"}},
      {"star",
       "*",
       {loose, t.Path("in/a.csv"), t.Path("in/B.TXT"), t.Path("in/README"), t.Path("in/deep/c.csv"), "missing.csv"}},
  };
  for (const Case& c : cases) {
    core::ScriptedDialogs dialogs;
    EXPECT_EQ(ExpandFileArguments({loose, t.Path("in"), "missing.csv"}, c.extension, dialogs), c.expected) << c.name;
    EXPECT_TRUE(dialogs.events().empty());
  }
}

}  // namespace
}  // namespace file_list
