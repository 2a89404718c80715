// Tests of "Add File(s)" with a scripted open dialog.
#include "file_list/add_files.h"

#include <gtest/gtest.h>

#include "core/scripted_dialogs.h"

namespace file_list {
namespace {

using Paths = std::vector<std::string>;

class FakeOpenDialog final : public OpenFilesDialog {
 public:
  explicit FakeOpenDialog(Paths answer) : answer_(std::move(answer)) {}
  Paths GetOpenFileNames(std::string_view title, const std::array<FileFilter, 2>& filters) override {
    title_ = title;
    for (const auto& f : filters) filters_.push_back(std::string(f.description) + "|" + std::string(f.patterns));
    return answer_;
  }
  std::string title_;
  std::vector<std::string> filters_;

 private:
  Paths answer_;
};

struct Outcome {
  Paths added;
  std::vector<std::string> messages;
};

Outcome Choose(const Paths& chosen) {
  FakeOpenDialog dialog(chosen);
  core::ScriptedDialogs dialogs;
  Outcome out;
  AddFiles(
      dialog, [&](std::string_view p) { out.added.emplace_back(p); }, dialogs);
  EXPECT_TRUE(dialogs.Reports().empty());
  out.messages = dialogs.Messages();
  return out;
}

TEST(AddFiles, OpensTheDialogWithItsTitleAndFiltersInOrder) {
  FakeOpenDialog dialog({});
  core::ScriptedDialogs dialogs;
  AddFiles(
      dialog, [](std::string_view) {}, dialogs);
  EXPECT_EQ(dialog.title_, "Add File(s) - Hold Ctrl or Shift to select multiple files");
  EXPECT_EQ(dialog.filters_,
            (std::vector<std::string>{"Supported Files (*.csv;*.xl*;*.ods;*.txt)|*.csv;*.xl*;*.ods;*.txt",
                                      "All Files (*.*)|*.*"}));
  EXPECT_TRUE(dialogs.events().empty());  // a cancel shows nothing
}

TEST(AddFiles, AddsWhatWasChosenInOrder) {
  struct Case {
    const char* name;
    Paths chosen;
    Paths added;
  } cases[] = {
      {"cancel", {}, {}},
      {"one file, exactly as returned", {"/data//odd name.csv"}, {"/data//odd name.csv"}},
      {"several in a folder", {"/data/b.txt", "/data/a.csv"}, {"/data/b.txt", "/data/a.csv"}},
      {"several in the root folder", {"/a.csv", "/b.txt"}, {"/a.csv", "/b.txt"}},
      {"the same file twice", {"/d/x.csv", "/d/x.csv"}, {"/d/x.csv", "/d/x.csv"}},
      {"several folders still whole", {"/d/e/x.csv", "/d/f/y.csv", "/g.txt"}, {"/d/e/x.csv", "/d/f/y.csv", "/g.txt"}},
  };
  for (const Case& c : cases) {
    const Outcome out = Choose(c.chosen);
    EXPECT_EQ(out.added, c.added) << c.name;
    EXPECT_TRUE(out.messages.empty()) << c.name;
  }
}

// `count` names in the folder "/d" whose result text ("/d", then a separator and a name for
// each) is exactly `length` characters; `wide` uses a two-byte character in the names.
Paths SelectionOfLength(std::size_t length, std::size_t count, bool wide) {
  const std::size_t total = length - 2 - count;  // characters of all the names together
  Paths paths;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t chars = total / count + (i == 0 ? total % count : 0);
    std::string name = std::to_string(100000 + i);
    for (std::size_t n = name.size(); n < chars; ++n) name += wide ? "é" : "n";
    paths.push_back("/d/" + name);
  }
  return paths;
}

TEST(AddFiles, ASelectionOverThirtyThousandCharactersAddsNothing) {
  struct Case {
    std::size_t length;
    std::size_t count;
    bool wide;
    bool fits;
  } cases[] = {
      {30000, 1000, false, true},
      {30001, 1000, false, false},
      {30000, 1000, true, true},  // characters are counted, not bytes
      {30001, 3, true, false},
  };
  for (const Case& c : cases) {
    const Paths chosen = SelectionOfLength(c.length, c.count, c.wide);
    ASSERT_EQ(SelectionTextLength(SplitSelection(chosen)), c.length);
    const Outcome out = Choose(chosen);
    if (c.fits) {
      EXPECT_EQ(out.added, chosen) << c.length;
      EXPECT_TRUE(out.messages.empty());
    } else {
      EXPECT_TRUE(out.added.empty()) << c.length;
      EXPECT_EQ(out.messages,
                (std::vector<std::string>{
                    "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."}));
    }
  }
}

TEST(AddFiles, OneVeryLongPathIsMeasuredWhole) {
  const std::string path = "/" + std::string(30000, 'p');
  EXPECT_EQ(Choose({path}).added, Paths{});
  EXPECT_EQ(Choose({path.substr(1)}).added, Paths{path.substr(1)});
}

TEST(AddFiles, AFailingDialogIsReportedAndAddsNothing) {
  class Broken final : public OpenFilesDialog {
    Paths GetOpenFileNames(std::string_view, const std::array<FileFilter, 2>&) override {
      throw std::runtime_error("dialog failed");
    }
  } dialog;
  core::ScriptedDialogs dialogs;
  Paths added;
  AddFiles(
      dialog, [&](std::string_view p) { added.emplace_back(p); }, dialogs);
  EXPECT_TRUE(added.empty());
  ASSERT_EQ(dialogs.Reports().size(), 1u);
  EXPECT_NE(dialogs.Reports()[0].find("in Pellarine2021/08/31.Form1.PushButton1_Click at line 100"), std::string::npos);
}

TEST(QtNameFilter, GivesQtThePatternsSeparatedByBlanks) {
  EXPECT_EQ(QtNameFilter(kAddFilesFilters[0]), "Supported Files (*.csv;*.xl*;*.ods;*.txt) (*.csv *.xl* *.ods *.txt)");
  EXPECT_EQ(QtNameFilter(kAddFilesFilters[1]), "All Files (*.*) (*.*)");
}

}  // namespace
}  // namespace file_list
