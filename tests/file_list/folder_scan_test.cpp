// Tests of the folder scan over temporary trees: order, filters, unreadable folders, links.
#include "file_list/folder_scan.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "core/scripted_dialogs.h"
#include "temp_tree.h"

namespace file_list {
namespace {

using testing::TempTree;
using Paths = std::vector<std::string>;

Paths Scan(const std::string& folder, const std::string& pattern, core::Dialogs& dialogs, const YieldFn& yield = {}) {
  Paths found;
  AddFolderTree(
      folder, pattern, [&](std::string_view path) { found.emplace_back(path); }, dialogs, yield);
  return found;
}

Paths Scan(const std::string& folder, const std::string& pattern = "*.*") {
  core::ScriptedDialogs dialogs;
  Paths found = Scan(folder, pattern, dialogs);
  EXPECT_TRUE(dialogs.events().empty());
  return found;
}

TEST(AddFolderTree, OwnFilesFirstThenLevelByLevelGroupedByParent) {
  TempTree t;
  t.File("R/r1.txt");
  t.File("R/B/b1.txt");
  t.File("R/A/X/x1.txt");
  t.File("R/A/a1.txt");
  t.File("R/A/Y/y1.txt");
  t.File("R/B/Z/z1.txt");
  EXPECT_EQ(Scan(t.Path("R")), (Paths{t.Path("R/r1.txt"), t.Path("R/A/a1.txt"), t.Path("R/B/b1.txt"),
                                      t.Path("R/A/X/x1.txt"), t.Path("R/A/Y/y1.txt"), t.Path("R/B/Z/z1.txt")}));
}

TEST(AddFolderTree, PatternMatchesWithoutCaseAndStarDotStarTakesEveryName) {
  TempTree t;
  t.File("notes.txt");
  t.File("REPORT.TXT");
  t.File("README");
  t.File("data.csv");
  t.File("sub/Inner.Txt");
  struct Case {
    const char* pattern;
    Paths relative;
  } cases[] = {
      {"*.*", {"data.csv", "notes.txt", "README", "REPORT.TXT", "sub/Inner.Txt"}},
      {"*.txt", {"notes.txt", "REPORT.TXT", "sub/Inner.Txt"}},
      {"*.CSV", {"data.csv"}},
      {"*.doc", {}},
  };
  for (const Case& c : cases) {
    Paths expected;
    for (const auto& r : c.relative) expected.push_back(t.Path(r));
    EXPECT_EQ(Scan(t.Path(), c.pattern), expected) << c.pattern;
  }
}

TEST(AddFolderTree, SkipsTildeNamesHiddenFilesAndWhatIsNoRegularFile) {
  TempTree t;
  t.File("a.txt");
  t.File("~$b.xlsx");
  t.File("~lock.txt");
  t.File(".hidden.txt");
  t.File("sub/c.csv");
  t.File("sub/~$d.csv");
  t.Folder("folder.txt");                                    // a folder whose name matches is not a file
  ASSERT_EQ(::mkfifo(t.Path("pipe.txt").c_str(), 0644), 0);  // reading it would block
  EXPECT_EQ(Scan(t.Path()), (Paths{t.Path("a.txt"), t.Path("sub/c.csv")}));
}

TEST(AddFolderTree, EntersHiddenFoldersButNotFoldersWithRefusedNames) {
  TempTree t;
  t.File("ok/1.txt");
  t.File(".hidden/2.txt");
  t.File("what?/3.txt");
  t.File("ctl\x01/4.txt");
  t.File("lat\xe9/5.txt");
  t.File("\xc2\x85next line/6.txt");
  t.File("Ünïcødé/7.txt");
  EXPECT_EQ(Scan(t.Path()), (Paths{t.Path(".hidden/2.txt"), t.Path("ok/1.txt"), t.Path("Ünïcødé/7.txt")}));
}

TEST(AddFolderTree, AFolderGivenWithTrailingSeparatorsGivesSingleSeparators) {
  TempTree t;
  t.File("in/a.txt");
  t.File("in/s/b.txt");
  for (const std::string& given : {t.Path("in") + "/", t.Path("in") + "//"}) {
    EXPECT_EQ(Scan(given), (Paths{t.Path("in/a.txt"), t.Path("in/s/b.txt")})) << given;
  }
}

TEST(AddFolderTree, AMissingOrEmptyFolderAddsNothingQuietly) {
  TempTree t;
  EXPECT_EQ(Scan(t.Path("missing")), Paths{});
  EXPECT_EQ(Scan(""), Paths{});
  EXPECT_EQ(Scan(t.File("plain.txt")), Paths{});
}

TEST(AddFolderTree, LinkLoopsEndAndFolderLinksAreNotEntered) {
  TempTree t;
  TempTree elsewhere;
  elsewhere.File("outside.txt");
  t.File("a.txt");
  t.File("sub/b.txt");
  t.Link("..", "sub/up");
  t.Link(".", "sub/self");
  t.Link(t.Path("sub"), "again");
  t.Link(elsewhere.Path(), "away");
  t.Link("a.txt", "alias.txt");           // a link to a file is a file
  t.Link("missing.txt", "dangling.txt");  // a link to nothing is not
  EXPECT_EQ(Scan(t.Path()), (Paths{t.Path("a.txt"), t.Path("alias.txt"), t.Path("sub/b.txt")}));
}

TEST(AddFolderTree, TheGivenFolderIsEnteredEvenThroughALink) {
  TempTree t;
  t.File("real/a.txt");
  t.File("real/sub/b.txt");
  t.Link(t.Path("real"), "link");
  EXPECT_EQ(Scan(t.Path("link")), (Paths{t.Path("link/a.txt"), t.Path("link/sub/b.txt")}));
}

// Runs `scan` with the rights of an ordinary user: permission bits do not stop the superuser,
// so under root the scan runs in a child process that gives up its rights first.
std::optional<Paths> RunUnprivileged(const TempTree& t, const std::function<Paths()>& scan) {
  if (::geteuid() != 0) return scan();
  ::chmod(t.Path().c_str(), 0755);
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    std::string out;
    for (const auto& path : scan()) out += path + '\n';
    const bool written = ::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  Paths paths;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    paths.push_back(text.substr(start, end - start));
  }
  return paths;
}

TEST(AddFolderTree, FoldersThatCannotBeReadContributeNothingAndShowNothing) {
  struct Case {
    const char* name;
    mode_t mode;
  } cases[] = {{"no rights", 0000}, {"search only", 0111}, {"read only", 0444}};
  for (const Case& c : cases) {
    TempTree t;
    t.File("a.txt");
    t.File("locked/l.txt");
    t.File("locked/deeper/d.txt");
    t.File("open/o.txt");
    ASSERT_EQ(::chmod(t.Path("locked").c_str(), c.mode), 0);
    const auto found = RunUnprivileged(t, [&] {
      core::ScriptedDialogs dialogs;
      Paths paths = Scan(t.Path(), "*.*", dialogs);
      if (!dialogs.events().empty()) paths.push_back("a message was shown");
      return paths;
    });
    if (!found) GTEST_SKIP() << "cannot drop the superuser's rights here";
    EXPECT_EQ(*found, (Paths{t.Path("a.txt"), t.Path("open/o.txt")})) << c.name;
  }
}

TEST(GetSubDirectories2016, AFolderThatCannotBeListedLeavesTheCollection) {
  TempTree t;
  t.Folder("A/A1");
  t.Folder("locked/L1");
  t.Folder("B");
  ASSERT_EQ(::chmod(t.Path("locked").c_str(), 0000), 0);
  const auto found = RunUnprivileged(t, [&] {
    core::ScriptedDialogs dialogs;
    return GetSubDirectories2016({t.Path("A") + "/", t.Path("locked") + "/", t.Path("B") + "/"}, true, dialogs);
  });
  if (!found) GTEST_SKIP() << "cannot drop the superuser's rights here";
  EXPECT_EQ(*found, (Paths{t.Path("A") + "/", t.Path("B") + "/", t.Path("A/A1") + "/"}));
}

TEST(GetSubDirectories2016, OneLevelWithoutRecursionAndEachFolderOnce) {
  TempTree t;
  t.Folder("R/A/X");
  t.Folder("R/B");
  const std::string r = t.Path("R") + "/";
  core::ScriptedDialogs dialogs;
  EXPECT_EQ(GetSubDirectories2016({r}, false, dialogs), (Paths{r, r + "A/", r + "B/"}));
  // A folder handed in twice stays twice, but what lies below it is collected once.
  EXPECT_EQ(GetSubDirectories2016({r, r}, true, dialogs), (Paths{r, r, r + "A/", r + "B/", r + "A/X/"}));
  EXPECT_TRUE(dialogs.events().empty());
}

TEST(GetSubDirectories2016, AFailureIsReportedUnderItsOwnLocationAndTheScanGoesOn) {
  TempTree t;
  t.File("R/a.txt");
  t.File("R/S/b.txt");
  core::ScriptedDialogs dialogs;
  int yields = 0;
  const Paths found = Scan(t.Path("R"), "*.*", dialogs, [&] {
    if (++yields == 1) throw std::runtime_error("Out of stack space");
  });
  EXPECT_EQ(found, (Paths{t.Path("R/a.txt"), t.Path("R/S/b.txt")}));
  ASSERT_EQ(dialogs.Reports().size(), 1u);
  EXPECT_EQ(dialogs.Reports()[0].substr(0, dialogs.Reports()[0].find("\r\r")),
            "Out of stack space\r\nin Tamberlin2021/08/31.AddFolder.GetSubDirectories2016 at line 106");
}

TEST(FolderEntry, EndsInExactlyOneSeparator) {
  struct Case {
    const char* folder;
    const char* entry;
  } cases[] = {{"/data/in", "/data/in/"},
               {"/data/in/", "/data/in/"},
               {"/data/in///", "/data/in/"},
               {"/", "/"},
               {"///", "/"},
               {"rel", "rel/"},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(FolderEntry(c.folder), c.entry) << c.folder;
}

TEST(ListFiles, NamesOnlyInListingOrderHiddenIncluded) {
  TempTree t;
  t.File("b.txt");
  t.File("A.txt");
  t.File(".h.txt");
  t.File("~t.txt");
  t.File("c.csv");
  t.Folder("d.txt");
  EXPECT_EQ(ListFiles(t.Path(), "*.txt"), (Paths{".h.txt", "A.txt", "b.txt", "~t.txt"}));
  EXPECT_EQ(ListFiles(t.Path("missing"), "*.*"), Paths{});
}

TEST(CanOpenFile, OnlyExistingRegularFiles) {
  TempTree t;
  const std::string file = t.File("f.txt");
  ::chmod(file.c_str(), 0000);  // no access to the content is asked for
  t.Link("f.txt", "link.txt");
  t.Link("none", "dangling");
  t.Folder("dir");
  ASSERT_EQ(::mkfifo(t.Path("fifo").c_str(), 0644), 0);
  struct Case {
    std::string path;
    bool expected;
  } cases[] = {{file, true},
               {t.Path("link.txt"), true},
               {t.Path("dangling"), false},
               {t.Path("dir"), false},
               {t.Path("fifo"), false},
               {t.Path("missing"), false},
               {"", false},
               {file + std::string(1, '\0'), false}};
  for (const Case& c : cases) EXPECT_EQ(CanOpenFile(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace file_list
