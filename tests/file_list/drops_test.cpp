// Tests of drops onto the file list: which data is taken, and what a drop adds.
#include "file_list/drops.h"

#include <gtest/gtest.h>

#include "core/scripted_dialogs.h"
#include "temp_tree.h"

namespace file_list {
namespace {

using testing::TempTree;
using Paths = std::vector<std::string>;

TEST(AcceptsDragData, TakesOnlyListsOfLocalFiles) {
  const QStringList files{"text/uri-list", "text/plain"};
  struct Case {
    const char* name;
    QStringList formats;
    QList<QUrl> urls;
    bool expected;
  } cases[] = {
      {"local files", files, {QUrl("file:///tmp/a.csv"), QUrl("file:///tmp/b%20c.txt")}, true},
      {"localhost", files, {QUrl("file://localhost/tmp/a.csv")}, true},
      {"text from an editor", {"text/plain"}, {}, false},
      {"web link", files, {QUrl("https://example.org/a.csv")}, false},
      {"one web link among files", files, {QUrl("file:///tmp/a.csv"), QUrl("https://example.org/b.csv")}, false},
      {"file on another machine", files, {QUrl("file://server/share/a.csv")}, false},
      {"empty list", files, {}, false},
      {"urls without the list format", {"text/plain"}, {QUrl("file:///tmp/a.csv")}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(AcceptsDragData(c.formats, c.urls), c.expected) << c.name;
}

TEST(DroppedPaths, DecodesUrlsToPathsInOrder) {
  EXPECT_EQ(DroppedPaths({QUrl("file:///tmp/b%20c.txt"), QUrl("file:///tmp/%C3%A9t%C3%A9.csv"), QUrl("file:///a")}),
            (Paths{"/tmp/b c.txt", "/tmp/été.csv", "/a"}));
}

Paths Drop(const Paths& dropped) {
  core::ScriptedDialogs dialogs;
  Paths added;
  DropPaths(
      dropped, [&](std::string_view p) { added.emplace_back(p); }, dialogs);
  EXPECT_TRUE(dialogs.events().empty());
  return added;
}

TEST(DropPaths, FilesAsGivenFoldersExpandedEachOnItsOwn) {
  TempTree t;
  const std::string a = t.File("one/a.txt");
  t.File("one/~$b.xlsx");
  t.File("one/sub/c.csv");
  t.File("two/d.txt");
  const std::string tilde = t.File("~x.txt");
  struct Case {
    const char* name;
    Paths dropped;
    Paths added;
  } cases[] = {
      {"one file", {a}, {a}},
      {"the same file twice", {a, a}, {a, a}},
      {"a folder", {t.Path("one")}, {a, t.Path("one/sub/c.csv")}},
      {"two folders", {t.Path("one"), t.Path("two")}, {a, t.Path("one/sub/c.csv"), t.Path("two/d.txt")}},
      {"a folder and the folder inside it",
       {t.Path("one"), t.Path("one/sub")},
       {a, t.Path("one/sub/c.csv"), t.Path("one/sub/c.csv")}},
      {"a tilde file dropped directly", {tilde}, {tilde}},
      {"file, folder, file", {tilde, t.Path("two"), a}, {tilde, t.Path("two/d.txt"), a}},
      {"a name that does not exist", {t.Path("gone.txt")}, {t.Path("gone.txt")}},
      {"a name kept exactly as given", {t.Path("one") + "//a.txt"}, {t.Path("one") + "//a.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Drop(c.dropped), c.added) << c.name;
}

TEST(DropPaths, AFailureIsReportedAndTheNextNameIsHandled) {
  core::ScriptedDialogs dialogs;
  Paths added;
  DropPaths(
      {"/first", "/second"},
      [&](std::string_view p) {
        if (p == "/first") throw std::runtime_error("no room");
        added.emplace_back(p);
      },
      dialogs);
  EXPECT_EQ(added, Paths{"/second"});
  ASSERT_EQ(dialogs.Reports().size(), 1u);
  EXPECT_NE(dialogs.Reports()[0].find("no room\r\nin Pellarine2021/08/31.Form1.ListView1_OLEDragDrop at line 100"),
            std::string::npos);
}

}  // namespace
}  // namespace file_list
