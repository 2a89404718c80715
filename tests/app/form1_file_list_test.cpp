// Tests of the main window's file list: drops, removal, clearing, the move gesture and the filling buttons.
#define QTEST_QPA_MOUSE_HANDLING  // mouse events go through the window system, as a user's do
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/form1.h"
#include "core/scripted_dialogs.h"

namespace {

using app::Form1;
using Items = std::vector<std::string>;

// Records each request's title and flattens each filter to "description|patterns" so a test can
// compare them as strings. Every call returns `answer`, and an empty vector stands for cancel.
class FakeOpenFiles : public file_list::OpenFilesDialog {
 public:
  std::vector<std::string> GetOpenFileNames(std::string_view title,
                                            const std::array<file_list::FileFilter, 2>& filters) override {
    titles.emplace_back(title);
    filter_texts.clear();
    for (const auto& f : filters) filter_texts.push_back(std::string(f.description) + "|" + std::string(f.patterns));
    return answer;
  }
  std::vector<std::string> answer;
  std::vector<std::string> titles;
  std::vector<std::string> filter_texts;
};

// Hands out queued answers in order, one per call, and records each prompt and each browse. A
// nullopt in a queue, or an empty queue, is a cancel.
class FakeFolderDialogs : public file_list::FolderDialogs {
 public:
  std::optional<std::string> BrowseForFolder(std::string_view title, std::string_view preselect) override {
    browsed.emplace_back(title, preselect);
    return Next(folders);
  }
  std::optional<std::string> InputBoxWithDefault(std::string_view prompt, std::string_view,
                                                 std::string_view default_text) override {
    // The unnamed second argument is not recorded.
    prompts.emplace_back(prompt, default_text);
    return Next(inputs);
  }
  std::deque<std::optional<std::string>> inputs;
  std::deque<std::optional<std::string>> folders;
  std::vector<std::pair<std::string, std::string>> prompts;  // prompt, default text
  std::vector<std::pair<std::string, std::string>> browsed;  // title, preselected folder

 private:
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& queue) {
    if (queue.empty()) return std::nullopt;
    auto answer = queue.front();
    queue.pop_front();
    return answer;
  }
};

// Each test gets a fresh temporary folder holding settings.ini and the program folder, so settings
// never carry over between tests.
class FileListTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    program_dir_ = Path("program");
    ASSERT_TRUE(QDir().mkpath(program_dir_));
  }

  void TearDown() override {
    // Clears busy before the form is destroyed, then pops every override cursor still stacked, so
    // the next test starts with the normal pointer.
    if (form_) form_->SetBusy(false);
    form_.reset();
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }

  QString Path(const QString& relative) const { return dir_.filePath(relative); }
  std::string Std(const QString& relative) const { return Path(relative).toStdString(); }

  void MakeFiles(const QStringList& relatives) {
    for (const QString& relative : relatives) {
      const QString path = Path(relative);
      ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }
  }

  std::optional<QString> Stored(const QString& key) const {
    // Reads through its own QSettings on the same file under the "Pellarine/" group, and gives
    // nullopt when the key was never written.
    QSettings s(Path("settings.ini"), QSettings::IniFormat);
    const QVariant v = s.value(QStringLiteral("Pellarine/") + key);
    if (!v.isValid()) return std::nullopt;
    return v.toString();
  }

  void Store(const QString& key, const QString& value) {
    // Called before Start so that the form reads the value when it loads.
    QSettings s(Path("settings.ini"), QSettings::IniFormat);
    s.setValue(QStringLiteral("Pellarine/") + key, value);
  }

  Form1& Start() {
    // Destroys any earlier form first, so a test that calls Start twice sees a second program
    // start against the same settings file.
    form_.reset();
    app::Form1Services s;
    s.program_dir = program_dir_;
    s.settings = std::make_unique<QSettings>(Path("settings.ini"), QSettings::IniFormat);
    s.dialogs = &dialogs_;
    // Fixed answers: the draw gives 50, the desktop is a fixed path and ending the program does
    // nothing.
    s.draw = [] { return 50; };
    s.open_url = [this](const QUrl& url) {
      opened_.push_back(url);
      return url_opens_;
    };
    s.desktop_folder = [] { return std::string("/home/someone/Desktop/"); };
    s.end_program = [] {};
    s.open_files = &open_files_;
    s.folder_dialogs = &folder_dialogs_;
    // Records the form's pointer at each yield, which is how tests see that a long scan runs under
    // the busy pointer, then lets pending events run.
    s.yield = [this] {
      pointers_at_yield_.push_back(form_->MousePointer());
      QCoreApplication::processEvents();
    };
    form_ = std::make_unique<Form1>(std::move(s));
    // Form_Load runs before show. Waiting for exposure lets the window system deliver the mouse
    // events that QTEST_QPA_MOUSE_HANDLING routes through it.
    form_->Form_Load();
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    return *form_;
  }

  app::ListView1& List() { return form_->listView1(); }

  Items ListItems() {
    Items items;
    // Items are numbered from 1 up to Count inclusive.
    for (std::int64_t i = 1; i <= List().Count(); ++i) items.push_back(List().Item(i));
    return items;
  }

  // Fills the list and waits until the view shows every item.
  void Fill(const Items& items) {
    for (const std::string& item : items) List().Append(item);
    // The view's model can lag behind the list, so the wait ends when both report the same number
    // of rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return List().model()->rowCount() == List().Count(); }));
  }

  QPoint ItemCentre(std::int64_t item) { return ItemRect(item).center(); }
  // Item numbers start at 1 and model rows at 0.
  QRect ItemRect(std::int64_t item) { return List().visualRect(List().model()->index(int(item - 1), 0)); }

  void Click(const char* name) {
    auto* button = form_->findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Offers `data` to the list as a drag would; true when the list takes it.
  bool DragOver(const QMimeData& data) {
    // Copy, move and link are all offered, so a refusal comes from the data and not from the
    // action.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(List().viewport(), &enter);
    // Counts as refused when the event is ignored or the list sets no action.
    return enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
  }

  void Drop(const QMimeData& data) {
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(List().viewport(), &drop);
    QCoreApplication::processEvents();  // the drop is expanded once the drag source is released
  }

  QTemporaryDir dir_;
  QString program_dir_;
  core::ScriptedDialogs dialogs_;
  FakeOpenFiles open_files_;
  FakeFolderDialogs folder_dialogs_;
  std::vector<QUrl> opened_;
  bool url_opens_ = true;
  std::vector<int> pointers_at_yield_;
  std::unique_ptr<Form1> form_;
};

QList<QUrl> LocalUrls(const std::vector<QString>& paths) {
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  return urls;
}

// ---- drops ----

TEST_F(FileListTest, DroppedFilesAndFoldersAreAppended) {
  // "one" holds a "~$" lock file and a subfolder, while "~x.txt" sits at the top so a direct drop
  // of it can be told apart from finding it in a folder.
  MakeFiles({"one/a.txt", "one/~$b.xlsx", "one/sub/c.csv", "two/d.csv", "~x.txt", "plain.csv"});
  const struct {
    const char* name;
    std::vector<QString> dropped;
    std::vector<QString> expected;  // relative to the temporary folder, or absolute
  } cases[] = {
      {"a file twice gives two items", {"plain.csv", "plain.csv"}, {"plain.csv", "plain.csv"}},
      {"a folder: its own files first, lock files skipped", {"one"}, {"one/a.txt", "one/sub/c.csv"}},
      {"two folders: each once", {"one", "two"}, {"one/a.txt", "one/sub/c.csv", "two/d.csv"}},
      {"a ~ file dropped directly is taken", {"~x.txt"}, {"~x.txt"}},
      {"a name that is gone is appended as given", {"gone.csv"}, {"gone.csv"}},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so that each case compares only what its own drop appended.
    List().Clear();
    std::vector<QString> dropped;
    // Paths are made absolute under the temporary folder; "gone.csv" is never created.
    for (const QString& d : c.dropped) dropped.push_back(Path(d));
    QMimeData data;
    data.setUrls(LocalUrls(dropped));
    ASSERT_TRUE(DragOver(data));
    Drop(data);
    Items expected;
    for (const QString& e : c.expected) expected.push_back(Std(e));
    EXPECT_EQ(ListItems(), expected);
  }
  // No case shows a message, not even the missing file.
  EXPECT_TRUE(dialogs_.events().empty());
}

TEST_F(FileListTest, DataThatIsNoFileListIsRefused) {
  MakeFiles({"plain.csv"});
  Start();
  QMimeData text;
  text.setText(QStringLiteral("/etc/passwd"));
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.org/a.csv"))});
  QMimeData mixed;
  // One local file together with a web link: the whole drop is refused, not just the link.
  mixed.setUrls({QUrl::fromLocalFile(Path("plain.csv")), QUrl(QStringLiteral("https://example.org/b.csv"))});
  const struct {
    const char* name;
    const QMimeData& data;
  } cases[] = {{"text from an editor", text}, {"a web link", web}, {"files mixed with a web link", mixed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DragOver(c.data));
    // The drop is sent even after the refusal, to check that nothing gets in that way.
    Drop(c.data);
    // The list is never cleared here, so a count of 0 holds across all three cases.
    EXPECT_EQ(List().Count(), 0);
  }
}

// ---- removal and clearing ----

TEST_F(FileListTest, DeleteKeyAndDoubleClickRemoveTheSelectedItemUnlessBusy) {
  enum class How { DeleteKey, DeleteKeyTwice, DoubleClick };
  const struct {
    const char* name;
    How how;
    Items before;
    bool busy;
    Items after;
  } cases[] = {
      {"Delete on an empty list", How::DeleteKey, {}, false, {}},
      {"Delete removes the selected item", How::DeleteKey, {"A", "B", "C"}, false, {"A", "C"}},
      {"Delete while busy", How::DeleteKey, {"A", "B", "C"}, true, {"A", "B", "C"}},
      {"Delete twice: the first removal leaves nothing selected",
       How::DeleteKeyTwice,
       {"A", "B", "C"},
       false,
       {"A", "C"}},
      {"double-click on an empty list", How::DoubleClick, {}, false, {}},
      {"double-click removes the item it selects", How::DoubleClick, {"A", "B", "C"}, false, {"A", "C"}},
      {"double-click while busy", How::DoubleClick, {"A", "B", "C"}, true, {"A", "B", "C"}},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    List().Clear();
    Fill(c.before);
    // Item 2 ("B") is selected in every non-empty case.
    if (!c.before.empty()) List().SelectItem(2);
    form_->SetBusy(c.busy);
    // On an empty list any point inside the viewport will do.
    const QPoint at = c.before.empty() ? QPoint(20, 20) : ItemCentre(2);
    if (c.how == How::DeleteKey || c.how == How::DeleteKeyTwice) {
      QTest::keyClick(&List(), Qt::Key_Delete);
      // The second Delete finds nothing selected, so it must remove nothing more.
      if (c.how == How::DeleteKeyTwice) QTest::keyClick(&List(), Qt::Key_Delete);
    } else {
      QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, at);
    }
    // Set idle again before the check and before the next case.
    form_->SetBusy(false);
    EXPECT_EQ(ListItems(), c.after);
    if (!c.busy) {
      EXPECT_EQ(List().SelectedItem(), std::nullopt);
      // Nothing looks chosen either: the view marks its current row whether selected or not.
      EXPECT_FALSE(List().currentIndex().isValid());
    }
    QTest::qWait(QApplication::doubleClickInterval() + 10);  // the next case's clicks start afresh
  }
  EXPECT_TRUE(dialogs_.events().empty());
}

TEST_F(FileListTest, ClearListEmptiesTheListUnlessBusy) {
  Start();
  // Busy first, then idle, on the same form.
  for (const bool busy : {true, false}) {
    SCOPED_TRACE(busy ? "busy" : "idle");
    List().Clear();
    Fill({"A", "B"});
    form_->SetBusy(busy);
    // PushButton5 is the clear button; while busy it must leave both items.
    Click("PushButton5");
    form_->SetBusy(false);
    EXPECT_EQ(List().Count(), busy ? 2 : 0);
  }
}

// ---- the move gesture ----

TEST_F(FileListTest, PressingOnAnEntryAndMovingExchangesItWithTheHoveredOne) {
  // Without drag.ico in the program folder the gesture still works, but under the arrow, as the
  // next test shows.
  QFile::copy(QStringLiteral(PELLARINE_ASSETS "/drag.ico"), QDir(program_dir_).filePath(QStringLiteral("drag.ico")));
  Start();
  Fill({"A", "B", "C", "D"});
  QWidget* viewport = List().viewport();

  // A plain click only selects. The wait keeps the next press from being read as a double-click.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, ItemCentre(1));
  EXPECT_EQ(List().SelectedItem(), 1);
  EXPECT_EQ(List().MousePointer(), 1);  // released: the arrow
  QTest::qWait(QApplication::doubleClickInterval() + 10);

  QTest::mousePress(viewport, Qt::LeftButton, {}, ItemCentre(1));
  // The pointer value is 99 while the button is held over an entry, and the drag picture is shown
  // as a bitmap cursor.
  EXPECT_EQ(List().MousePointer(), 99);
  EXPECT_EQ(viewport->cursor().shape(), Qt::BitmapCursor);
  QTest::mouseMove(viewport, ItemCentre(3));
  // Moving from item 1 to item 3 exchanges the two, so A and C trade places and the selection
  // follows A.
  EXPECT_EQ(ListItems(), (Items{"C", "B", "A", "D"}));
  EXPECT_EQ(List().SelectedItem(), 3);

  // The entry keeps travelling while the button is held, and stops with the release.
  QTest::mouseMove(viewport, ItemCentre(4));
  // From 3 to 4, A trades places with D.
  EXPECT_EQ(ListItems(), (Items{"C", "B", "D", "A"}));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, ItemCentre(4));
  EXPECT_EQ(List().MousePointer(), 1);
  EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
  // With the button up, moving over item 1 changes nothing.
  QTest::mouseMove(viewport, ItemCentre(1));
  EXPECT_EQ(ListItems(), (Items{"C", "B", "D", "A"}));
  EXPECT_TRUE(dialogs_.events().empty());
}

TEST_F(FileListTest, WithoutTheDragPictureTheEntryStillMovesUnderTheArrow) {
  Start();
  Fill({"A", "B", "C"});
  QWidget* viewport = List().viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, ItemCentre(3));
  EXPECT_EQ(List().MousePointer(), 99);
  // Without the picture the pointer value is still 99, but the shape stays the arrow.
  EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor);
  QTest::mouseMove(viewport, ItemCentre(1));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, ItemCentre(1));
  // Pressing C and releasing over A exchanges the two, and B stays between them.
  EXPECT_EQ(ListItems(), (Items{"C", "B", "A"}));
  EXPECT_TRUE(dialogs_.events().empty());
}

TEST_F(FileListTest, MovingToAnEdgeOfTheListBringsTheNextItemIntoView) {
  Start();
  Items items;
  // Forty items, enough to make the view scroll.
  for (int i = 1; i <= 40; ++i) items.push_back("item" + std::to_string(i));
  Fill(items);
  QWidget* viewport = List().viewport();
  QScrollBar* bar = List().verticalScrollBar();
  // Visible rows; fewer than three would leave no middle row between the edges.
  const int rows = viewport->height() / List().RowHeight();
  ASSERT_GE(rows, 3) << "the list shows too few rows for this test";

  // Two pixels inside the bottom edge; the top case uses y = 2.
  const int bottom = viewport->height() - 2;
  const int middle = viewport->height() / 2;
  const struct {
    const char* name;
    std::int64_t first_shown;  // the item at the top before the gesture
    int from_row;              // the row pressed, 0 at the top
    int to_y;                  // where the pointer goes
    int must_show;             // relative to the item there: -1 above, 1 below, 0 nothing scrolls
  } cases[] = {
      {"the bottom edge shows the item below", 1, 0, bottom, 1},
      {"the top edge shows the item above", 11, rows - 1, 2, -1},
      {"the middle scrolls nothing", 11, 0, middle, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes first_shown the top row, then notes the scroll position to compare with afterwards.
    List().scrollTo(List().model()->index(int(c.first_shown - 1), 0), QAbstractItemView::PositionAtTop);
    const int scrolled = bar->value();
    const QPoint to(ItemCentre(c.first_shown).x(), c.to_y);
    // The item under the target point is found before the gesture, while nothing has scrolled yet.
    const std::optional<std::int64_t> target = List().ItemAt(to);
    ASSERT_TRUE(target.has_value());
    // The top-edge case presses the last visible row and moves to the top, while the others press
    // the top row.
    const std::int64_t pressed = c.first_shown + c.from_row;
    QTest::mousePress(viewport, Qt::LeftButton, {}, ItemCentre(pressed));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    // The pressed item ends up where the pointer was released.
    EXPECT_EQ(List().Item(*target), "item" + std::to_string(pressed));
    if (c.must_show == 0) {
      EXPECT_EQ(bar->value(), scrolled);
    } else {
      // At an edge the neighbour beyond the target (below at the bottom, above at the top) must
      // have come fully into view.
      EXPECT_TRUE(viewport->rect().contains(ItemRect(*target + c.must_show))) << "item " << *target + c.must_show;
    }
    // Refilled in the original order because the gesture exchanged two items; the wait keeps the
    // next press from pairing with this one as a double-click.
    List().Clear();
    Fill(items);
    QTest::qWait(QApplication::doubleClickInterval() + 10);
  }
}

// ---- Add File(s) ----

TEST_F(FileListTest, AddFilesAppendsWhatTheDialogReturns) {
  std::vector<std::string> too_many;
  too_many.reserve(2500);
  // 2500 names of 20 characters each, 50000 characters before any separators.
  for (int i = 0; i < 2500; ++i) too_many.push_back("/data/file_" + std::to_string(10000 + i) + ".csv");
  const struct {
    const char* name;
    std::vector<std::string> chosen;
    Items added;
    std::vector<std::string> messages;
  } cases[] = {
      {"cancel", {}, {}, {}},
      {"one file as returned", {"/data/x y.CSV"}, {"/data/x y.CSV"}, {}},
      {"several in the root folder", {"/a.csv", "/b.txt"}, {"/a.csv", "/b.txt"}, {}},
      {"more than the dialog's text can hold",
       too_many,
       {},
       {"You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."}},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    List().Clear();
    // Messages are cleared so that each case sees only its own.
    dialogs_.Clear();
    open_files_.answer = c.chosen;
    // PushButton1 is Add File(s).
    Click("PushButton1");
    // Names go in exactly as returned, with case and spaces kept; the oversized selection adds
    // nothing and shows one message.
    EXPECT_EQ(ListItems(), c.added);
    EXPECT_EQ(dialogs_.Messages(), c.messages);
    // No case raises an error report.
    EXPECT_TRUE(dialogs_.Reports().empty());
  }
  EXPECT_EQ(open_files_.titles.back(), "Add File(s) - Hold Ctrl or Shift to select multiple files");
  // The fake clears filter_texts on each call, so this holds the filters of the last call only.
  EXPECT_EQ(open_files_.filter_texts,
            (std::vector<std::string>{"Supported Files (*.csv;*.xl*;*.ods;*.txt)|*.csv;*.xl*;*.ods;*.txt",
                                      "All Files (*.*)|*.*"}));
}

// ---- Add All File(s) In Folder and "..." ----

TEST_F(FileListTest, AddAllScansTheChosenFolderUnderTheHourglass) {
  // REPORT.TXT checks that the extension matches regardless of case, notes.csv that other
  // extensions are left out, and ~$lock.txt that lock files are skipped.
  MakeFiles(
      {"R/r1.txt", "R/A/a1.txt", "R/A/X/x1.txt", "R/B/b1.txt", "R/B/REPORT.TXT", "R/A/notes.csv", "R/~$lock.txt"});
  // LastFolder is what the folder browser preselects.
  Store(QStringLiteral("LastFolder"), QStringLiteral("/previous"));
  Start();
  // The extension prompt is answered before the folder browser opens.
  folder_dialogs_.inputs = {"txt"};
  folder_dialogs_.folders = {Std("R")};
  Click("PushButton2");

  // Level by level: R's own file first, then those of A and B, then the one in A/X at the deepest
  // level.
  EXPECT_EQ(ListItems(),
            (Items{Std("R/r1.txt"), Std("R/A/a1.txt"), Std("R/B/b1.txt"), Std("R/B/REPORT.TXT"), Std("R/A/X/x1.txt")}));
  ASSERT_EQ(folder_dialogs_.prompts.size(), 1u);
  EXPECT_EQ(folder_dialogs_.prompts[0].second, "txt");  // the default before anything was stored
  ASSERT_EQ(folder_dialogs_.browsed.size(), 1u);
  EXPECT_EQ(folder_dialogs_.browsed[0], std::make_pair(std::string("Please select folder:"), std::string("/previous")));
  EXPECT_EQ(Stored(QStringLiteral("Extension")), QStringLiteral("txt"));
  // LastFolder becomes the folder just scanned.
  EXPECT_EQ(Stored(QStringLiteral("LastFolder")), Path("R"));

  // Busy while scanning, idle after.
  ASSERT_FALSE(pointers_at_yield_.empty());
  // Every yield during the scan saw pointer 11. Afterwards the pointer is 0 and no override cursor
  // is left.
  for (int pointer : pointers_at_yield_) EXPECT_EQ(pointer, 11);
  EXPECT_EQ(form_->MousePointer(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(dialogs_.events().empty());
}

TEST_F(FileListTest, AddAllTakesAnExtensionWithItsDotOrStarDot) {
  MakeFiles({"R/a.csv", "R/b.txt"});
  Start();
  // A leading "." or "*." is accepted. Only a.csv matches either way, and the answer is stored as
  // typed.
  for (const char* answer : {".csv", "*.csv"}) {
    SCOPED_TRACE(answer);
    List().Clear();
    folder_dialogs_.inputs = {answer};
    folder_dialogs_.folders = {Std("R")};
    Click("PushButton2");
    EXPECT_EQ(ListItems(), Items{Std("R/a.csv")});
    EXPECT_EQ(Stored(QStringLiteral("Extension")), QString::fromLatin1(answer));
  }
}

TEST_F(FileListTest, AddAllStopsAtACancelWithNothingAdded) {
  MakeFiles({"R/r1.txt"});
  const struct {
    const char* name;
    std::optional<std::string> extension;
    std::optional<std::string> folder;
    std::optional<QString> stored_extension;
  } cases[] = {
      {"prompt cancelled", std::nullopt, Std("R"), std::nullopt},
      {"empty answer", "", Std("R"), std::nullopt},
      {"browser cancelled", "*", std::nullopt, QStringLiteral("*")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // settings.ini is removed so that the Extension from a previous case can't be read.
    QFile::remove(Path("settings.ini"));
    Store(QStringLiteral("LastFolder"), QStringLiteral("/previous"));
    Start();
    folder_dialogs_.inputs = {c.extension};
    folder_dialogs_.folders = {c.folder};
    Click("PushButton2");
    EXPECT_EQ(List().Count(), 0);
    // Only an answered prompt stores the extension: the case that cancels the browser keeps "*",
    // and the others store nothing.
    EXPECT_EQ(Stored(QStringLiteral("Extension")), c.stored_extension);
    EXPECT_EQ(Stored(QStringLiteral("LastFolder")), QStringLiteral("/previous"));
    // The scan never started, so the busy pointer never appeared.
    EXPECT_NE(form_->MousePointer(), 11);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(FileListTest, TheFolderButtonSetsTheOutputFolderWithOneTrailingSeparator) {
  const struct {
    std::optional<std::string> chosen;
    QString text;
  } cases[] = {
      {"/srv/out", QStringLiteral("/srv/out/")},
      {"/srv/out/", QStringLiteral("/srv/out/")},
      {"/", QStringLiteral("/")},
      {std::nullopt, QStringLiteral("/home/someone/Desktop/")},
  };
  Store(QStringLiteral("LastFolder"), QStringLiteral("/previous"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen.value_or("<cancel>"));
    // Reset before each start so that a cancel can be seen to keep the earlier output folder.
    Store(QStringLiteral("Output Folder"), QStringLiteral("/home/someone/Desktop/"));
    Start();
    folder_dialogs_.folders = {c.chosen};
    // PushButton7 is the "..." button for the output folder.
    Click("PushButton7");
    // One separator is added unless the folder already ends in one, so "/" stays as it is; a
    // cancel keeps the stored folder.
    EXPECT_EQ(form_->text1().text(), c.text);
    EXPECT_EQ(Stored(QStringLiteral("Output Folder")), c.text);
    // The browser preselects LastFolder, and this button never changes it.
    EXPECT_EQ(folder_dialogs_.browsed.back().second, "/previous");
    EXPECT_EQ(Stored(QStringLiteral("LastFolder")), QStringLiteral("/previous"));
  }
}

// ---- sample files ----

TEST_F(FileListTest, SamplesAreRecordedAtFirstStartAndLoadedOnce) {
  MakeFiles({"program/Samples/a.csv", "program/Samples/b.txt"});
  Start();
  // The first start with a Samples folder present stores a non-empty Snapshot.
  const std::optional<QString> snapshot = Stored(QStringLiteral("Snapshot"));
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_FALSE(snapshot->isEmpty());

  const std::string question =
      "Would you like this software to open the folder where these sample files are stored (so that you can view "
      "them before working with them)?";
  const Items samples{Std("program/Samples/a.csv"), Std("program/Samples/b.txt")};
  // Yes opens the folder; a second load adds nothing new and asks again.
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    dialogs_.Clear();
    dialogs_.QueueYesNo(yes);
    // PushButton6 loads the samples. The second load leaves the same two items rather than four,
    // and the question is asked again.
    Click("PushButton6");
    EXPECT_EQ(ListItems(), samples);
    ASSERT_EQ(dialogs_.events().size(), 1u);
    EXPECT_EQ(dialogs_.events()[0].text, question);
  }
  // Only the Yes answer opened the folder, as a URL ending in a separator.
  EXPECT_EQ(opened_, std::vector<QUrl>{QUrl::fromLocalFile(Path("program/Samples/"))});
}

TEST_F(FileListTest, WhenTheSamplesFolderCannotBeOpenedAMessageSaysWhereItIs) {
  MakeFiles({"program/Samples/a.csv"});
  Start();
  url_opens_ = false;  // no file manager to open it
  dialogs_.QueueYesNo(true);
  Click("PushButton6");
  EXPECT_EQ(opened_, std::vector<QUrl>{QUrl::fromLocalFile(Path("program/Samples/"))});
  // The message gives the folder's path after a newline.
  EXPECT_EQ(dialogs_.Messages(), std::vector<std::string>{"The folder could not be opened. The sample files are in:\n" +
                                                          Std("program/Samples/")});
}

TEST_F(FileListTest, WithoutSamplesNothingIsRecordedAndTheNextStartTriesAgain) {
  Start();
  // With no Samples folder at start, nothing is stored.
  EXPECT_EQ(Stored(QStringLiteral("Snapshot")), std::nullopt);
  MakeFiles({"program/Samples/a.csv"});
  // A new start, now with the folder present, records it.
  Start();
  EXPECT_TRUE(Stored(QStringLiteral("Snapshot")).has_value());
  dialogs_.QueueYesNo(false);
  Click("PushButton6");
  EXPECT_EQ(ListItems(), Items{Std("program/Samples/a.csv")});
  // The No answer opens nothing.
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
