// Recording the samples at start-up and loading them into the list through the button.
#include "app/samples/sample_files.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "core/error.h"
#include "core/error_report.h"
#include "core/scripted_dialogs.h"
#include "file_list/file_list_model.h"
#include "file_list/folder_scan.h"

namespace fs = std::filesystem;

namespace {

using Items = std::vector<std::string>;

// A list whose Append fails once it holds `capacity` items.
class FullList final : public file_list::FileListModel {
 public:
  explicit FullList(std::int64_t capacity) : capacity_(capacity) {}
  std::int64_t Count() const override { return inner.Count(); }
  std::string Item(std::int64_t index) const override { return inner.Item(index); }
  void Append(std::string_view path) override {
    if (inner.Count() >= capacity_) throw core::Error("The list is full.");
    inner.Append(path);
  }
  void RemoveAt(std::int64_t index) override { inner.RemoveAt(index); }
  void Clear() override { inner.Clear(); }
  void SetText(std::int64_t index, std::string_view text) override { inner.SetText(index, text); }
  file_list::VectorFileList inner;

 private:
  std::int64_t capacity_;
};

class SampleFiles : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    program_dir = root_.filePath("Tool").toStdString();
    fs::create_directories(program_dir);
    settings_path_ = root_.filePath("settings.ini");
    Restart();
  }

  // A new settings object over the same file, as the next start of the program sees it.
  void Restart() {
    settings_.reset();
    settings_ = std::make_unique<QSettings>(settings_path_, QSettings::IniFormat);
    settings_->beginGroup("Pellarine");
  }

  std::string MakeSample(const std::string& name) {
    const fs::path folder = fs::path(program_dir) / "Samples";
    fs::create_directories(folder);
    const fs::path path = folder / name;
    std::ofstream(path) << "a,b\n";
    return path.string();
  }

  void Record() { samples::RecordSampleFiles(program_dir, samples::SnapshotIn(*settings_)); }
  bool SnapshotEmpty() const { return settings_->value("Snapshot").toString().isEmpty(); }
  // The record as stored, one byte per character.
  std::string StoredBytes() const { return settings_->value("Snapshot").toString().toLatin1().toStdString(); }

  void Load(file_list::FileListModel& into) {
    samples::PushButton6_Click(
        into, dialogs,
        [this](const std::string& folder) {
          opened.push_back(folder);
          return folder_opens;
        },
        program_dir, samples::SnapshotIn(*settings_));
  }
  void Load() { Load(list); }

  Items Questions() const {
    Items out;
    for (const auto& e : dialogs.events())
      if (e.kind == core::ScriptedDialogs::Kind::YesNo) out.push_back(e.text);
    return out;
  }

  QTemporaryDir root_;
  QString settings_path_;
  std::unique_ptr<QSettings> settings_;
  std::string program_dir;
  file_list::VectorFileList list;
  core::ScriptedDialogs dialogs;
  Items opened;
  bool folder_opens = true;  // what the file manager request answers
};

TEST_F(SampleFiles, RecordsFullPathsInListingOrderScrambled) {
  for (const char* name : {"b.txt", "A.csv", "c d.TXT", "noext"}) MakeSample(name);
  const std::string folder = program_dir + "/Samples";
  std::string clear;
  for (const std::string& name : file_list::ListFiles(folder, "*.*"))
    clear += (clear.empty() ? "" : "|") + folder + "/" + name;
  ASSERT_EQ(std::count(clear.begin(), clear.end(), '|'), 3);

  Record();
  Restart();
  const std::string stored = StoredBytes();
  EXPECT_EQ(stored.size(), clear.size());
  EXPECT_NE(stored, clear);
  EXPECT_EQ(samples::UnscrambleText(stored, samples::kScramblerMask), clear);
}

TEST_F(SampleFiles, NothingToRecordStoresNothingAndIsTriedAgain) {
  struct Case {
    const char* name;
    bool make_empty_folder;
  };
  for (const Case c : {Case{"no folder", false}, Case{"empty folder", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(fs::path(program_dir) / "Samples");
    if (c.make_empty_folder) fs::create_directories(fs::path(program_dir) / "Samples");
    settings_->remove("Snapshot");

    Record();
    Restart();
    EXPECT_FALSE(settings_->contains("Snapshot"));

    // The button adds nothing and still asks.
    dialogs.Clear();
    list.Clear();
    Load();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Questions(), Items{std::string(samples::kOpenFolderQuestion)});

    // Once the folder holds a file, the next start records it.
    const std::string a = MakeSample("a.csv");
    ASSERT_TRUE(SnapshotEmpty());
    Record();
    Restart();
    EXPECT_EQ(samples::UnscrambleText(StoredBytes(), samples::kScramblerMask), a);
  }
}

TEST_F(SampleFiles, NonAsciiPathsRoundTripThroughTheSettingsFile) {
  program_dir = root_.filePath("Prüfung 数据").toStdString();
  MakeSample("naïve €.csv");
  MakeSample("plain.txt");
  Record();
  Restart();
  Load();
  EXPECT_EQ(list.items(), (Items{program_dir + "/Samples/naïve €.csv", program_dir + "/Samples/plain.txt"}));
}

TEST_F(SampleFiles, EveryScrambledCodeSurvivesTheSettingsFile) {
  // Whatever a record scrambles to, the stored text must read back byte for byte.
  std::string all;
  for (int code = 1; code <= 255; ++code) all.push_back(static_cast<char>(code));
  ASSERT_TRUE(samples::SnapshotIn(*settings_).write(QString::fromLatin1(all.data(), qsizetype(all.size()))));
  Restart();
  EXPECT_EQ(StoredBytes(), all);
}

TEST_F(SampleFiles, LoadingTwiceAddsEachFileOnceAndAsksBothTimes) {
  const std::string a = MakeSample("a.csv");
  const std::string b = MakeSample("b.txt");
  Record();
  list.Append(b);  // already listed by the user
  Load();
  Load();
  EXPECT_EQ(list.items(), (Items{b, a}));
  EXPECT_EQ(Questions().size(), 2u);
  EXPECT_TRUE(dialogs.Reports().empty());
}

TEST_F(SampleFiles, ADeletedSampleIsSkipped) {
  const std::string a = MakeSample("a.csv");
  const std::string b = MakeSample("b.txt");
  const std::string c = MakeSample("c.txt");
  Record();
  fs::remove(b);
  Load();
  EXPECT_EQ(list.items(), (Items{a, c}));
  EXPECT_TRUE(dialogs.Reports().empty());
}

TEST_F(SampleFiles, NoRecordAddsNothingAndAsks) {
  MakeSample("a.csv");  // present but never recorded
  Load();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Questions(), Items{std::string(samples::kOpenFolderQuestion)});
}

TEST_F(SampleFiles, YesOpensTheCurrentProgramsSamplesFolderAndNoDoesNothing) {
  const std::string recorded = MakeSample("a.csv");
  Record();
  // The program moved: the recorded file stays where it was, the folder opened is the new one.
  program_dir = root_.filePath("Moved").toStdString();
  fs::create_directories(program_dir);

  struct Case {
    bool yes;
    Items opened;
  };
  for (const Case& c : {Case{false, {}}, Case{true, {program_dir + "/Samples/"}}}) {
    SCOPED_TRACE(c.yes ? "Yes" : "No");
    opened.clear();
    list.Clear();
    dialogs.QueueYesNo(c.yes);
    Load();
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(list.items(), Items{recorded});
  }
}

TEST_F(SampleFiles, AFolderThatCannotBeOpenedIsNamedInAMessage) {
  MakeSample("a.csv");
  Record();
  folder_opens = false;
  dialogs.QueueYesNo(true);
  Load();
  const std::string folder = program_dir + "/Samples/";
  EXPECT_EQ(opened, Items{folder});
  EXPECT_EQ(dialogs.Messages(), Items{"The folder could not be opened. The sample files are in:\n" + folder});
  EXPECT_TRUE(dialogs.Reports().empty());
}

TEST_F(SampleFiles, AFailureWhileLoadingIsReportedAtLine100AndKeepsWhatWasAdded) {
  const std::string a = MakeSample("a.csv");
  MakeSample("b.txt");
  Record();
  FullList full(1);
  Load(full);
  EXPECT_EQ(full.inner.items(), Items{a});
  EXPECT_EQ(dialogs.Reports(), Items{core::ComposeErrorReport("The list is full.", "Form1.PushButton6_Click", 100)});
  EXPECT_TRUE(Questions().empty());  // the loading ended at the failure
}

TEST_F(SampleFiles, ARefusedWriteThrowsAndLeavesTheSettingEmpty) {
  // A settings "file" that is a folder cannot be written.
  const QString blocked = root_.filePath("blocked.ini");
  ASSERT_TRUE(QDir().mkpath(blocked));
  QSettings refusing(blocked, QSettings::IniFormat);
  MakeSample("a.csv");
  EXPECT_THROW(samples::RecordSampleFiles(program_dir, samples::SnapshotIn(refusing)), core::Error);
  EXPECT_TRUE(refusing.value("Snapshot").toString().isEmpty());
}

}  // namespace
