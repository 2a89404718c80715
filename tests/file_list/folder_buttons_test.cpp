// Tests of "Add All File(s) In Folder" and "..." with scripted dialogs and settings.
#include "file_list/folder_buttons.h"

#include <deque>

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "core/scripted_dialogs.h"
#include "temp_tree.h"

namespace file_list {
namespace {

using testing::TempTree;
using Paths = std::vector<std::string>;

class FakeFolderDialogs final : public FolderDialogs {
 public:
  struct Asked {
    std::string text;    // prompt or browser title
    std::string title;   // input box title
    std::string preset;  // default text or preselected folder
  };

  std::optional<std::string> BrowseForFolder(std::string_view title, std::string_view preselect) override {
    browses.push_back({std::string(title), "", std::string(preselect)});
    return Next();
  }
  std::optional<std::string> InputBoxWithDefault(std::string_view prompt, std::string_view title,
                                                 std::string_view default_text) override {
    inputs.push_back({std::string(prompt), std::string(title), std::string(default_text)});
    return Next();
  }

  std::deque<std::optional<std::string>> answers;
  std::vector<Asked> browses;
  std::vector<Asked> inputs;

 private:
  std::optional<std::string> Next() {
    if (answers.empty()) throw std::runtime_error("unexpected dialog");
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

struct AddAllRun {
  MemorySettingsStore settings;
  FakeFolderDialogs folder_dialogs;
  core::ScriptedDialogs dialogs;
  Paths added;
  std::vector<bool> busy;

  void Click() {
    AddAllFilesInFolder([&](std::string_view p) { added.emplace_back(p); }, settings, folder_dialogs, dialogs,
                        ScanHooks{{}, [&](bool b) { busy.push_back(b); }});
  }
};

TEST(AddAllFilesInFolder, AsksForTheExtensionAndTheFolderThenAddsTheTree) {
  TempTree t;
  t.File("in/notes.txt");
  t.File("in/REPORT.TXT");
  t.File("in/data.csv");
  t.File("in/sub/more.txt");
  AddAllRun run;
  run.settings.Write(kLastFolderKey, "/previous");
  run.folder_dialogs.answers = {"txt", t.Path("in")};
  run.Click();

  ASSERT_EQ(run.folder_dialogs.inputs.size(), 1u);
  EXPECT_EQ(run.folder_dialogs.inputs[0].text,
            "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");
  EXPECT_EQ(run.folder_dialogs.inputs[0].title, "");
  EXPECT_EQ(run.folder_dialogs.inputs[0].preset, "txt");  // the default before anything is stored
  ASSERT_EQ(run.folder_dialogs.browses.size(), 1u);
  EXPECT_EQ(run.folder_dialogs.browses[0].text, "Please select folder:");
  EXPECT_EQ(run.folder_dialogs.browses[0].preset, "/previous");

  EXPECT_EQ(run.added, (Paths{t.Path("in/notes.txt"), t.Path("in/REPORT.TXT"), t.Path("in/sub/more.txt")}));
  EXPECT_EQ(run.settings.Read(kExtensionKey, ""), "txt");
  EXPECT_EQ(run.settings.Read(kLastFolderKey, ""), t.Path("in"));
  EXPECT_EQ(run.busy, (std::vector<bool>{true, false}));
  EXPECT_TRUE(run.dialogs.events().empty());
}

TEST(AddAllFilesInFolder, TheStoredExtensionIsOfferedAndStarTakesEveryFile) {
  TempTree t;
  t.File("in/README");
  t.File("in/a.csv");
  AddAllRun run;
  run.settings.Write(kExtensionKey, "csv");
  run.folder_dialogs.answers = {"*", t.Path("in")};
  run.Click();
  EXPECT_EQ(run.folder_dialogs.inputs[0].preset, "csv");
  EXPECT_EQ(run.added, (Paths{t.Path("in/a.csv"), t.Path("in/README")}));
  EXPECT_EQ(run.settings.Read(kExtensionKey, ""), "*");
}

// People write an extension with or without its dot or star; they all mean the same files.
TEST(AddAllFilesInFolder, AnExtensionMayBeWrittenWithALeadingDotOrStarDot) {
  TempTree t;
  t.File("in/a.csv");
  t.File("in/B.CSV");
  t.File("in/c.txt");
  t.File("in/csv");
  t.File("in/d.xcsv");
  const struct {
    const char* answer;
    Paths added;
  } cases[] = {
      {"csv", {t.Path("in/a.csv"), t.Path("in/B.CSV")}},
      {".csv", {t.Path("in/a.csv"), t.Path("in/B.CSV")}},
      {"*.csv", {t.Path("in/a.csv"), t.Path("in/B.CSV")}},
      {"*.CSV", {t.Path("in/a.csv"), t.Path("in/B.CSV")}},
      {"*", {t.Path("in/a.csv"), t.Path("in/B.CSV"), t.Path("in/c.txt"), t.Path("in/csv"), t.Path("in/d.xcsv")}},
      {"*.*", {t.Path("in/a.csv"), t.Path("in/B.CSV"), t.Path("in/c.txt"), t.Path("in/csv"), t.Path("in/d.xcsv")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    AddAllRun run;
    run.folder_dialogs.answers = {c.answer, t.Path("in")};
    run.Click();
    EXPECT_EQ(run.added, c.added);
    EXPECT_EQ(run.settings.Read(kExtensionKey, ""), c.answer);  // stored as typed
    EXPECT_TRUE(run.dialogs.events().empty());
  }
}

TEST(ScanPattern, DropsALeadingStarDotOrDot) {
  const struct {
    const char* answer;
    const char* pattern;
  } cases[] = {{"txt", "*.txt"}, {".txt", "*.txt"},   {"*.txt", "*.txt"}, {"*", "*.*"},
               {"*.*", "*.*"},   {"..txt", "*..txt"}, {"t*t", "*.t*t"}};
  for (const auto& c : cases) EXPECT_EQ(ScanPattern(c.answer), c.pattern) << c.answer;
}

TEST(AddAllFilesInFolder, ACancelStopsWithNothingAddedAndOnlyTheAnswerGivenStored) {
  struct Case {
    const char* name;
    std::deque<std::optional<std::string>> answers;
    std::size_t browses;
    const char* extension_after;
  } cases[] = {
      {"prompt cancelled", {std::nullopt}, 0, "stored"},
      {"empty answer", {""}, 0, "stored"},
      {"browser cancelled", {"csv", std::nullopt}, 1, "csv"},
      {"browser gave no folder", {"csv", ""}, 1, "csv"},
  };
  for (const Case& c : cases) {
    TempTree t;
    t.File("a.csv");
    AddAllRun run;
    run.settings.Write(kExtensionKey, "stored");
    run.settings.Write(kLastFolderKey, "/kept");
    run.folder_dialogs.answers = c.answers;
    run.Click();
    EXPECT_TRUE(run.added.empty()) << c.name;
    EXPECT_EQ(run.folder_dialogs.browses.size(), c.browses) << c.name;
    EXPECT_EQ(run.settings.Read(kExtensionKey, ""), c.extension_after) << c.name;
    EXPECT_EQ(run.settings.Read(kLastFolderKey, ""), "/kept") << c.name;
    EXPECT_TRUE(run.busy.empty()) << c.name;
    EXPECT_TRUE(run.dialogs.events().empty()) << c.name;
  }
}

TEST(AddAllFilesInFolder, AFailureWhileAddingIsReportedAndTheHourglassStillEnds) {
  TempTree t;
  t.File("in/a.txt");
  MemorySettingsStore settings;
  FakeFolderDialogs folder_dialogs;
  folder_dialogs.answers = {"txt", t.Path("in")};
  core::ScriptedDialogs dialogs;
  std::vector<bool> busy;
  AddAllFilesInFolder([](std::string_view) { throw std::runtime_error("list full"); }, settings, folder_dialogs,
                      dialogs, ScanHooks{{}, [&](bool b) { busy.push_back(b); }});
  ASSERT_EQ(dialogs.Reports().size(), 1u);
  EXPECT_NE(dialogs.Reports()[0].find("list full\r\nin Pellarine2021/08/31.Form1.PushButton2_Click at line "),
            std::string::npos);
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

TEST(ChooseOutputFolder, SetsTheFolderTextWithOneTrailingSeparator) {
  struct Case {
    std::optional<std::string> chosen;
    std::optional<std::string> text;
  } cases[] = {
      {"/home/u/Out", "/home/u/Out/"},
      {"/home/u/Out/", "/home/u/Out/"},
      {"/", "/"},
      {std::nullopt, std::nullopt},  // cancelled
      {"", std::nullopt},            // nothing usable chosen
  };
  for (const Case& c : cases) {
    MemorySettingsStore settings;
    settings.Write(kLastFolderKey, "/last");
    FakeFolderDialogs folder_dialogs;
    folder_dialogs.answers = {c.chosen};
    core::ScriptedDialogs dialogs;
    std::optional<std::string> text;
    ChooseOutputFolder(settings, folder_dialogs, dialogs, [&](std::string_view s) { text = std::string(s); });
    EXPECT_EQ(text, c.text) << c.chosen.value_or("(cancel)");
    ASSERT_EQ(folder_dialogs.browses.size(), 1u);
    EXPECT_EQ(folder_dialogs.browses[0].text, "Please select folder:");
    EXPECT_EQ(folder_dialogs.browses[0].preset, "/last");
    EXPECT_EQ(settings.Read(kLastFolderKey, ""), "/last");  // never written here
  }
}

TEST(QSettingsStore, KeepsValuesUnderTheProductGroup) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("settings.ini");
  QSettings settings(file, QSettings::IniFormat);
  QSettingsStore store(settings);
  EXPECT_EQ(store.Read(kExtensionKey, kExtensionDefault), "txt");
  store.Write(kLastFolderKey, "/données/été");
  const QSettings reader(file, QSettings::IniFormat);
  EXPECT_EQ(reader.value("Pellarine/LastFolder").toString(), QString::fromUtf8("/données/été"));
  EXPECT_EQ(store.Read(kLastFolderKey, ""), "/données/été");
}

}  // namespace
}  // namespace file_list
