// Tests of the four text operations from input file to written result, errors included.
#include "text_engine/text_ops.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "core/error_report.h"
#include "core/scripted_dialogs.h"

namespace text_engine {
namespace {

using test_support::Exists;
using test_support::ModeOf;
using test_support::NamesIn;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;
using Names = std::set<std::string>;

struct Operation {
  const char* name;
  std::function<void(const std::string& path, std::string_view delimiter, const core::EngineContext&)> run;
  const char* result_of_abc;  // what the line a,b,c becomes
};

const Operation kOperations[] = {
    {"DeleteNthColumn", [](auto& p, auto d, auto& ctx) { DeleteNthColumn(p, 2, d, ctx); }, "a,c"},
    {"DeleteStartXY", [](auto& p, auto d, auto& ctx) { DeleteStartXY(p, 2, 3, d, ctx); }, "a"},
    {"DeleteAfterXCharText", [](auto& p, auto d, auto& ctx) { DeleteAfterXCharText(p, 2, d, ctx); }, "a,b"},
    {"DeleteBeforeXCharText", [](auto& p, auto d, auto& ctx) { DeleteBeforeXCharText(p, 1, d, ctx); }, "b,c"},
};

class TextOps : public testing::Test {
 protected:
  TextOps() {
    std::filesystem::create_directory(in_folder);
    std::filesystem::create_directory(out_folder);
  }

  void Run(const Operation& op, const std::string& path, std::string_view delimiter = ",") {
    op.run(path, delimiter, core::EngineContext{output, dialogs});
  }
  // The one report expected from `op` at `step`, whatever its description.
  void ExpectOneReport(const Operation& op, int step) {
    auto reports = dialogs.Reports();
    ASSERT_EQ(reports.size(), 1u) << op.name;
    std::string where = "in Pellarine2021/08/31.modTXT." + std::string(op.name) + " at line " + std::to_string(step);
    EXPECT_NE(reports[0].find(where), std::string::npos) << reports[0];
    dialogs.Clear();
  }

  TempDir dir;
  std::string in_folder = dir / "in";
  std::string out_folder = dir / "out";
  std::string input = in_folder + "/a.csv";
  core::ScriptedDialogs dialogs;
  core::FixedOutputChoice output{true, false, out_folder};
};

TEST_F(TextOps, ToFolderWritesTheResultUnderTheInputsName) {
  for (const auto& op : kOperations) {
    WriteFile(input, "a,b,c\n");
    Run(op, input);
    EXPECT_EQ(ReadFile(out_folder + "/a.csv"), op.result_of_abc + std::string("\r\n")) << op.name;
    EXPECT_EQ(ReadFile(input), "a,b,c\n");
    EXPECT_TRUE(dialogs.events().empty());
  }
}

TEST_F(TextOps, InPlaceReplacesTheInputAndLeavesNoTemporaryFile) {
  output.Set(false, true, out_folder);
  for (const auto& op : kOperations) {
    WriteFile(input, "a,b,c");
    Run(op, input);
    EXPECT_EQ(ReadFile(input), op.result_of_abc) << op.name;
    EXPECT_EQ(NamesIn(in_folder), Names{"a.csv"});
    EXPECT_EQ(NamesIn(out_folder), Names{});
  }
}

TEST_F(TextOps, FolderOfTheInputItselfReplacesTheInput) {
  output.Set(true, false, in_folder + "/");
  WriteFile(input, "a,b,c");
  Run(kOperations[0], input);
  EXPECT_EQ(ReadFile(input), "a,c");
  EXPECT_EQ(NamesIn(in_folder), Names{"a.csv"});
}

TEST_F(TextOps, NeitherChoiceWritesNothing) {
  output.Set(false, false, out_folder);
  WriteFile(input, "a,b,c");
  Run(kOperations[0], input);
  EXPECT_EQ(ReadFile(input), "a,b,c");
  EXPECT_EQ(NamesIn(out_folder), Names{});
  EXPECT_TRUE(dialogs.events().empty());
}

TEST_F(TextOps, MissingInputIsReportedAndNothingAppears) {
  const std::string missing = in_folder + "/missing.csv";
  for (bool in_place : {false, true}) {
    output.Set(!in_place, in_place, out_folder);
    for (const auto& op : kOperations) {
      Run(op, missing);
      ASSERT_EQ(dialogs.Reports().size(), 1u);
      EXPECT_EQ(dialogs.Reports()[0],
                core::ComposeErrorReport("Cannot open '" + missing + "': No such file or directory",
                                         "modTXT." + std::string(op.name), 100));
      dialogs.Clear();
      EXPECT_EQ(NamesIn(in_folder), Names{});
      EXPECT_EQ(NamesIn(out_folder), Names{});
    }
  }
}

TEST_F(TextOps, FolderAsInputIsReported) {
  Run(kOperations[1], in_folder);
  ExpectOneReport(kOperations[1], 100);
  EXPECT_EQ(NamesIn(out_folder), Names{});
}

TEST_F(TextOps, EmptyInputGivesEmptyResult) {
  for (const auto& op : kOperations) {
    for (const char* delimiter : {" ", ","}) {
      WriteFile(input, "");
      WriteFile(out_folder + "/a.csv", "stale");
      Run(op, input, delimiter);
      EXPECT_EQ(ReadFile(out_folder + "/a.csv"), "") << op.name;
      EXPECT_TRUE(dialogs.events().empty());
    }
  }
}

TEST_F(TextOps, EmptyDelimiterIsReportedAndNothingWritten) {
  WriteFile(input, "a,b,c");
  for (const auto& op : kOperations) {
    Run(op, input, "");
    ExpectOneReport(op, 102);
  }
  EXPECT_EQ(NamesIn(out_folder), Names{});
}

TEST_F(TextOps, ReadOnlyDestinationIsReportedAndLeftAlone) {
  WriteFile(input, "a,b,c");
  const std::string target = out_folder + "/a.csv";
  WriteFile(target, "old");
  ::chmod(target.c_str(), 0444);
  for (const auto& op : kOperations) {
    Run(op, input);
    ExpectOneReport(op, 106);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(ModeOf(target), 0444u);
    EXPECT_EQ(NamesIn(out_folder), Names{"a.csv"});
  }
  // The same when the input itself is the read-only destination.
  output.Set(false, true, out_folder);
  Run(kOperations[0], target);
  ExpectOneReport(kOperations[0], 106);
  EXPECT_EQ(ReadFile(target), "old");
}

TEST_F(TextOps, MissingDestinationFolderIsReported) {
  WriteFile(input, "a,b,c");
  output.Set(true, false, dir / "no-such-folder");
  for (const auto& op : kOperations) {
    Run(op, input);
    ExpectOneReport(op, 106);
  }
  EXPECT_FALSE(Exists(dir / "no-such-folder"));
  EXPECT_EQ(ReadFile(input), "a,b,c");
}

TEST_F(TextOps, ReplacedFileKeepsItsPermissionBits) {
  output.Set(false, true, out_folder);
  WriteFile(input, "a,b,c");
  ::chmod(input.c_str(), 0604);
  Run(kOperations[3], input);
  EXPECT_EQ(ReadFile(input), "b,c");
  EXPECT_EQ(ModeOf(input), 0604u);
}

TEST_F(TextOps, Utf16FileKeepsItsEncoding) {
  output.Set(false, true, out_folder);
  WriteFile(input, std::string("\xFF\xFE"
                               "a\0,\0b\0,\0c\0\n\0",
                               14));
  Run(kOperations[0], input);
  EXPECT_EQ(ReadFile(input), std::string("\xFF\xFE"
                                         "a\0,\0c\0\r\0\n\0",
                                         12));
  EXPECT_TRUE(dialogs.events().empty());
}

// Several blocks of input, rewritten in place: the file being replaced is also the one being read.
TEST_F(TextOps, LargeFileInPlace) {
  std::string content, expected;
  for (int i = 0; i < 120000; ++i) {
    std::string n = std::to_string(i);
    content += n + ",some filler text here," + n + "\r\n";
    expected += n + "," + n + "\r\n";
  }
  ASSERT_GT(content.size(), 3u << 20);
  output.Set(false, true, out_folder);
  WriteFile(input, content);
  Run(kOperations[0], input);
  EXPECT_TRUE(ReadFile(input) == expected);
  EXPECT_EQ(NamesIn(in_folder), Names{"a.csv"});
}

}  // namespace
}  // namespace text_engine
