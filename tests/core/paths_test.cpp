// Tests of the path questions and path reshaping.
#include "core/paths.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "common/temp_dir.h"

namespace core {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

struct FixCase {
  std::string input;
  std::string expected;
};

TEST(FixSeparatorsWindows, CollapsesPairsAndKeepsTheShareForm) {
  const FixCase cases[] = {
      {R"(C:\folder\\name.csv)", R"(C:\folder\name.csv)"},  // a folder that ended in a backslash
      {R"(C:\\name.csv)", R"(C:\name.csv)"},                // a drive root
      {R"(C:\a\\\b)", R"(C:\a\\b)"},                        // three become two
      {R"(C:\a\\\\b)", R"(C:\a\\b)"},                       // four become two
      {R"(C:\a\\\\\b)", R"(C:\a\\\b)"},                     // five become three
      {R"(C:\a\b.txt)", R"(C:\a\b.txt)"},
      {R"(\server\share\f.txt)", R"(\\server\share\f.txt)"},
      {R"(\\server\share\f.txt)", R"(\\server\share\f.txt)"},
      {R"(\\\server\share)", R"(\\server\share)"},
      {R"(\\\\server\\share)", R"(\\server\share)"},
      {R"(\\\\\)", R"(\\)"},
      {R"(\)", R"(\\)"},
      {"", ""},
      {"name.csv", "name.csv"},
      {"a/b//c", "a/b//c"},  // slashes are ordinary characters in this form
  };
  for (const auto& c : cases) EXPECT_EQ(FixSeparatorsWindows(c.input), c.expected) << c.input;
}

TEST(FixSeparatorsPosix, CollapsesPairsAndLeavesOneLeadingSlash) {
  const FixCase cases[] = {
      {"/home/user//name.csv", "/home/user/name.csv"},
      {"//name.csv", "/name.csv"},  // the root folder joined with a name
      {"/a///b", "/a//b"},
      {"/a////b", "/a//b"},
      {"/a/////b", "/a///b"},
      {"///x//y", "/x/y"},
      {"/", "/"},
      {"////", "/"},
      {"", ""},
      {"relative//name", "relative/name"},
      {R"(C:\\x)", R"(C:\\x)"},
  };
  for (const auto& c : cases) EXPECT_EQ(FixSeparatorsPosix(c.input), c.expected) << c.input;
}

TEST(FixBackslashes, UsesThePlatformForm) {
  EXPECT_EQ(FixBackslashes("/out//a.csv"), "/out/a.csv");
  EXPECT_EQ(FixBackslashes("///srv/a.csv"), "/srv/a.csv");
}

TEST(GetFileName, TakesTheTextAfterTheLastSeparator) {
  struct Case {
    std::string path;
    char separator;
    std::string expected;
  };
  const Case cases[] = {
      {R"(C:\data\in.csv)", '\\', "in.csv"},
      {"in.csv", '\\', "in.csv"},
      {R"(C:\data\)", '\\', ""},
      {"/data/in.csv", '\\', "/data/in.csv"},
      {"/data/in.csv", '/', "in.csv"},
      {"/data/", '/', ""},
      {"in.csv", '/', "in.csv"},
      {"", '/', ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileNameWith(c.path, c.separator), c.expected) << c.path;
  EXPECT_EQ(GetFileName("/data/in.csv"), "in.csv");
}

TEST(FileExistsAndIsFolder, AnswerWithoutThrowing) {
  TempDir dir;
  WriteFile(dir / "f.txt", "x");
  struct Case {
    std::string path;
    bool exists;
    bool folder;
  };
  const Case cases[] = {
      {dir / "f.txt", true, false},
      {dir.path(), true, true},
      {dir / "missing.txt", false, false},
      {dir / "missing/deeper.txt", false, false},
      {dir / "f.txt/below", false, false},
      {"", false, false},
      {dir / "f.txt" + std::string(1, '\0') + "x", false, false},  // a NUL must not cut the name short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.exists) << c.path;
    EXPECT_EQ(IsFolder(c.path), c.folder) << c.path;
  }
}

TEST(ExpandHomeWith, ALeadingTildeIsTheHomeFolder) {
  const struct {
    std::string typed, home, expected;
  } cases[] = {
      {"~", "/home/ann", "/home/ann"},
      {"~/", "/home/ann", "/home/ann/"},
      {"~/out/x", "/home/ann", "/home/ann/out/x"},
      {"~/out", "/home/ann/", "/home/ann/out"},
      {"~/out", "/", "/out"},
      {"~", "/", "/"},
      {"~ann/out", "/home/ann", "~ann/out"},  // another user's home is not looked up
      {"/data/~/out", "/home/ann", "/data/~/out"},
      {"out/~", "/home/ann", "out/~"},
      {"", "/home/ann", ""},
      {"~/out", "", "~/out"},  // no home known: as typed
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandHomeWith(c.typed, c.home), c.expected) << c.typed << " " << c.home;
}

TEST(ExpandHome, UsesHome) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) GTEST_SKIP() << "HOME is not set";
  EXPECT_EQ(ExpandHome("~/x"), ExpandHomeWith("~/x", home));
}

TEST(OutputPathFor, FollowsTheOutputChoice) {
  struct Case {
    bool to_folder;
    bool in_place;
    std::string folder;
    std::string expected;
  };
  const std::string input = "/data/in/a.csv";
  const Case cases[] = {
      {true, false, "/out", "/out/a.csv"}, {true, false, "/out/", "/out/a.csv"},
      {true, false, "/", "/a.csv"},        {true, true, "/out", "/out/a.csv"},  // the folder choice is asked first
      {false, true, "/out", input},        {false, false, "/out", ""},
  };
  for (const auto& c : cases) {
    core::FixedOutputChoice choice(c.to_folder, c.in_place, c.folder);
    EXPECT_EQ(OutputPathFor(choice, input), c.expected) << c.folder;
  }
}

}  // namespace
}  // namespace core
