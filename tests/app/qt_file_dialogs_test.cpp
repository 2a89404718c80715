// Tests of the Qt open-files dialog, folder browser and extension prompt behind the file list's buttons.
#include "app/qt_file_dialogs.h"

#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTimer>

#include "app/main_module.h"

namespace {

// Runs `act` on the modal dialog of type D once it shows.
template <class D>
void WhenShown(std::function<void(D&)> act) {
  // This polls for the dialog: on each zero-delay tick, if the active modal widget is not yet a D
  // (none, or another kind), the timer is armed again, and `act` runs once the dialog is up. `act`
  // is captured by value because WhenShown returns before the dialog opens.
  QTimer::singleShot(0, [act] {
    if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
      act(*dialog);
    } else {
      WhenShown<D>(act);
    }
  });
}

class QtFileDialogsTest : public testing::Test {
 protected:
  // A temporary directory that could not be made would leave every path below meaningless.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void MakeFile(const QString& name) {
    QFile file(dir_.filePath(name));
    // Opening for writing creates an empty file, which is closed when `file` goes out of scope.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QTemporaryDir dir_;
};

TEST_F(QtFileDialogsTest, OpenFilesDialogOffersItsFiltersAndReturnsEveryChosenFile) {
  MakeFile(QStringLiteral("a.csv"));
  MakeFile(QStringLiteral("b.txt"));
  app::QtOpenFilesDialog dialog(nullptr);
  QString title;
  QStringList filters;
  QString selected_filter;
  QFileDialog::FileMode mode{};
  WhenShown<QFileDialog>([&](QFileDialog& d) {
    title = d.windowTitle();
    filters = d.nameFilters();
    selected_filter = d.selectedNameFilter();
    mode = d.fileMode();
    d.setDirectory(dir_.path());
    // Two quoted names select both files in the folder set on the line above.
    d.selectFile(QStringLiteral("\"a.csv\" \"b.txt\""));
    static_cast<QDialog&>(d).accept();  // the file dialog's own accept, reached as a dialog's
  });
  const std::vector<std::string> chosen =
      dialog.GetOpenFileNames(file_list::kAddFilesTitle, file_list::kAddFilesFilters);
  EXPECT_EQ(title, QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files"));
  // The expected names show each description followed by its patterns in parentheses, with
  // semicolons turned into spaces: "*.csv;*.xl*" appears as "(*.csv *.xl*)".
  EXPECT_EQ(filters, (QStringList{QStringLiteral("Supported Files (*.csv;*.xl*;*.ods;*.txt) (*.csv *.xl* *.ods *.txt)"),
                                  QStringLiteral("All Files (*.*) (*.*)")}));
  // What the dialog shows and starts on: the first description, as written.
  EXPECT_EQ(selected_filter, QStringLiteral("Supported Files (*.csv;*.xl*;*.ods;*.txt)"));
  // ExistingFiles lets several files be picked, but only files that exist.
  EXPECT_EQ(mode, QFileDialog::ExistingFiles);
  // The chosen files come back as full paths, in the order they were selected.
  EXPECT_EQ(chosen, (std::vector<std::string>{dir_.filePath(QStringLiteral("a.csv")).toStdString(),
                                              dir_.filePath(QStringLiteral("b.txt")).toStdString()}));
}

TEST_F(QtFileDialogsTest, CancelledDialogsAnswerNothing) {
  app::QtOpenFilesDialog open(nullptr);
  app::QtFolderDialogs folders(nullptr);
  // Each reject is armed just before the call whose dialog it closes, because it runs inside the
  // event loop that dialog starts.
  WhenShown<QFileDialog>([](QFileDialog& d) { d.reject(); });
  EXPECT_TRUE(open.GetOpenFileNames(file_list::kAddFilesTitle, file_list::kAddFilesFilters).empty());
  WhenShown<QFileDialog>([](QFileDialog& d) { d.reject(); });
  EXPECT_EQ(folders.BrowseForFolder("Please select folder:", dir_.path().toStdString()), std::nullopt);
  WhenShown<QInputDialog>([](QInputDialog& d) { d.reject(); });
  // A cancel gives nullopt even though the default "txt" was offered.
  EXPECT_EQ(folders.InputBoxWithDefault(file_list::kExtensionPrompt, "", "txt"), std::nullopt);
}

TEST_F(QtFileDialogsTest, FolderBrowserOpensOnThePreselectedFolderAndReturnsIt) {
  // The folder name contains a space.
  const QString sub = dir_.filePath(QStringLiteral("last used"));
  ASSERT_TRUE(QDir().mkpath(sub));
  app::QtFolderDialogs folders(nullptr);
  QString title;
  QString opened_on;
  bool dirs_only = false;
  WhenShown<QFileDialog>([&](QFileDialog& d) {
    title = d.windowTitle();
    opened_on = d.directory().absolutePath();
    dirs_only = d.fileMode() == QFileDialog::Directory;
    static_cast<QDialog&>(d).accept();  // the file dialog's own accept, reached as a dialog's
  });
  // Accepting without picking anything returns the folder the browser opened on.
  EXPECT_EQ(folders.BrowseForFolder("Please select folder:", sub.toStdString()), sub.toStdString());
  EXPECT_EQ(title, QStringLiteral("Please select folder:"));
  EXPECT_EQ(opened_on, sub);
  EXPECT_TRUE(dirs_only);
}

TEST_F(QtFileDialogsTest, ExtensionPromptShowsItsTextOnLinesWithTheStoredDefault) {
  app::QtFolderDialogs folders(nullptr);
  QString label;
  QString title;
  QString preset;
  WhenShown<QInputDialog>([&](QInputDialog& d) {
    label = d.labelText();
    title = d.windowTitle();
    preset = d.textValue();
    d.accept();
  });
  // Accepting the preset unchanged returns the stored default, "csv".
  EXPECT_EQ(folders.InputBoxWithDefault(file_list::kExtensionPrompt, "", "csv"), "csv");
  EXPECT_EQ(label, QStringLiteral("Enter file extension to load:\n\n(* for all files, txt for all txt files, doc for "
                                  "all doc files, etc.)"));
  // The second argument is empty, and the box is titled with AppTitle().
  EXPECT_EQ(title, QString::fromStdString(app::AppTitle()));
  EXPECT_EQ(preset, QStringLiteral("csv"));
}

}  // namespace
