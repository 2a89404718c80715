// Tests of the main window: controls, start-up, stored choices, pointer rule, and a run from the window.
#define QTEST_QPA_MOUSE_HANDLING  // mouse moves go through the window system, as a user's do
#include "app/form1.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/main_module.h"
#include "batch/catalogue.h"
#include "core/error.h"
#include "core/scripted_dialogs.h"

namespace {

using app::Form1;

// Builds the QString from the view's explicit length, so the view needs no terminating null.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A failed open records a fatal failure but only returns from this helper, so the calling test
// keeps running.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// Returns the marker text instead of an empty array when the file cannot be opened, so a
// comparison with an expected output fails visibly rather than matching an empty file.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each test gets a fresh temporary folder holding a "program" subfolder and a settings file, so
// stored choices and files beside the program never carry over between tests.
class Form1Test : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    program_dir_ = dir_.filePath(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(program_dir_));
  }

  // Override cursors stack, so every pushed one is popped; otherwise a test that left the window
  // busy would leave the hourglass over all later tests.
  void TearDown() override {
    form_.reset();
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }

  // The settings file sits beside the program folder, not inside it, inside the same temporary
  // folder.
  QString SettingsPath() const { return dir_.filePath(QStringLiteral("settings.ini")); }

  // Writes straight to the ini file under the "Pellarine/" group before a window starts, the way
  // an earlier run would have stored a choice.
  void Store(const QString& key, const QString& value) {
    QSettings s(SettingsPath(), QSettings::IniFormat);
    s.setValue(QStringLiteral("Pellarine/") + key, value);
  }

  // Opens its own reader on the file; nullopt means the key is absent, which is kept apart from a
  // stored empty string.
  std::optional<QString> Stored(const QString& key) const {
    QSettings s(SettingsPath(), QSettings::IniFormat);
    const QVariant v = s.value(QStringLiteral("Pellarine/") + key);
    if (!v.isValid()) return std::nullopt;
    return v.toString();
  }

  // Builds the window's services from this fixture's fields, then runs Form_Load; with no engines
  // given, null is passed on to the window.
  Form1& Start(batch::Engines* engines = nullptr) {
    app::Form1Services s;
    s.program_dir = program_dir_;
    s.settings = std::make_unique<QSettings>(SettingsPath(), QSettings::IniFormat);
    s.dialogs = &dialogs_;
    s.engines = engines;
    // Reads draw_ when the window asks, so a test can change it between two starts.
    s.draw = [this] { return draw_; };
    // Records every address the window asks to open and answers with url_opens_.
    s.open_url = [this](const QUrl& url) {
      opened_.push_back(url);
      return url_opens_;
    };
    // With desktop_ cleared the service throws the same kind of error the window must report,
    // which is how the no-desktop start-up case is produced.
    s.desktop_folder = [this] {
      if (!desktop_) throw core::Error("The desktop folder cannot be determined");
      return *desktop_;
    };
    s.end_program = [this] { ++ended_; };
    // The previous window is destroyed before the next one is built, so only one window exists at
    // a time and a second Start in one test is a true restart.
    form_.reset();
    form_ = std::make_unique<Form1>(std::move(s));
    form_->Form_Load();
    return *form_;
  }

  void Show() {
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  // Throws instead of returning null, so a missing control fails the test with its name.
  template <class W = QWidget>
  W& Find(const char* name) {
    W* w = form_->findChild<W*>(QString::fromLatin1(name));
    if (!w) throw std::runtime_error(std::string("no control ") + name);
    return *w;
  }

  // Turns twips into pixels at the window's logical DPI, 1440 twips to the inch; for example 8040
  // twips at 96 DPI gives 8040 × 96 / 1440 = 536 pixels.
  int PxX(int twips) const { return qRound(twips * form_->logicalDpiX() / 1440.0); }
  int PxY(int twips) const { return qRound(twips * form_->logicalDpiY() / 1440.0); }

  // Copies the hand cursor file from the test assets into the program folder, where the window
  // looks for it at start-up.
  void ShipHandCursor() {
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELLARINE_ASSETS "/HAND-M.CUR"),
                            QDir(program_dir_).filePath(QStringLiteral("HAND-M.CUR"))));
  }

  QTemporaryDir dir_;
  QString program_dir_;
  core::ScriptedDialogs dialogs_;
  // Any value but 7 keeps the web site from opening; 50 is the default so ordinary starts open
  // nothing.
  int draw_ = 50;
  std::vector<QUrl> opened_;
  bool url_opens_ = true;
  // Starts set, so the folder box falls back to this path when nothing is stored.
  std::optional<std::string> desktop_ = "/home/someone/Desktop/";
  // Counts calls to the end_program service; closing the window must raise it by one.
  int ended_ = 0;
  std::unique_ptr<Form1> form_;
};

// With an empty settings file the window shows its defaults and raises no dialog at all.
TEST_F(Form1Test, FirstStartWithNoSettings) {
  Form1& form = Start();
  EXPECT_TRUE(dialogs_.events().empty());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Pellarine"));
  EXPECT_EQ(form.combo1().currentIndex(), 0);
  EXPECT_EQ(form.combo1().currentText(), QStringLiteral("Delete Between Start X Column and End Y Column"));
  EXPECT_TRUE(form.option1().isChecked());
  EXPECT_FALSE(form.option2().isChecked());
  EXPECT_TRUE(form.frame2().isEnabled());
  EXPECT_EQ(form.text1().text(), QStringLiteral("/home/someone/Desktop/"));
  EXPECT_EQ(form.listView1().Count(), 0);
  EXPECT_EQ(form.progressBar1().value(), 0);
  EXPECT_EQ(form.progressBar1().text(), QStringLiteral("Progress Bar"));
  EXPECT_EQ(form.MousePointer(), 0);

  // Restoring goes through the controls, so the first start stores what it restored.
  EXPECT_EQ(Stored(QStringLiteral("Combo")), QStringLiteral("0"));
  EXPECT_EQ(Stored(QStringLiteral("Output Folder")), QStringLiteral("/home/someone/Desktop/"));
}

// The selector's items must match the catalogue one for one and in order, and it must not accept
// typed text.
TEST_F(Form1Test, SelectorListsTheCatalogueInOrderAndTheListHasOneColumn) {
  Form1& form = Start();
  ASSERT_EQ(form.combo1().count(), batch::kOptionCount);
  for (int i = 0; i < batch::kOptionCount; ++i)
    EXPECT_EQ(form.combo1().itemText(i), Q(batch::OptionTexts()[static_cast<std::size_t>(i)])) << i;
  EXPECT_FALSE(form.combo1().isEditable());
  ASSERT_EQ(form.listView1().model()->columnCount(), 1);
  EXPECT_EQ(form.listView1().HeaderText(0), QStringLiteral("File(s)"));
  // The single column is 7000 twips wide, turned into pixels the same way as the control
  // positions.
  EXPECT_EQ(form.listView1().columnWidth(0), PxX(7000));
}

// Equal minimum and maximum sizes mean the window cannot be resized; at 96 DPI the twip size works
// out to 536 by 494 pixels.
TEST_F(Form1Test, EveryControlHasItsNameCaptionContainerAndPlace) {
  Form1& form = Start();
  EXPECT_EQ(form.size(), QSize(PxX(8040), PxY(7410)));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  if (form.logicalDpiX() == 96) {
    EXPECT_EQ(form.size(), QSize(536, 494));
  }
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::white));

  // Each row gives a control's object name, caption, parent's object name and geometry in twips
  // relative to that parent.
  const struct {
    const char* name;
    const char* caption;
    const char* container;
    int left, top, width, height;
  } controls[] = {
      {"PushButton4", "Help", "Form1", 120, 120, 7800, 405},
      {"ListView1", "", "Form1", 120, 630, 7800, 1875},
      {"PushButton1", "Add File(s)", "Form1", 120, 2595, 3840, 405},
      {"PushButton2", "Add All File(s) In Folder", "Form1", 4080, 2595, 3840, 405},
      {"PushButton5", "Clear List", "Form1", 120, 3120, 3840, 405},
      {"PushButton6", "Load Sample/Example Files", "Form1", 4080, 3120, 3840, 405},
      {"Frame1", "Delete Options", "Form1", 120, 3580, 7800, 795},
      {"Combo1", "", "Frame1", 240, 300, 7320, 345},
      {"Frame5", "Save Option", "Form1", 120, 4420, 7800, 1815},
      {"Option1", "Save results to this folder:", "Frame5", 240, 300, 3615, 255},
      {"Frame2", "", "Frame5", 480, 510, 6840, 795},
      {"Text1", "", "Frame2", 240, 300, 5670, 345},
      {"PushButton7", "...", "Frame2", 6000, 300, 600, 345},
      {"Option2", "Save results in folder of original file", "Frame5", 240, 1410, 3615, 255},
      {"PushButton3", "Start Deleting", "Form1", 120, 6360, 7800, 405},
      {"ProgressBar1", "Progress Bar", "Form1", 120, 6880, 7800, 405},
  };
  // Captions come from whichever kind of widget the control is: button text, group box title or
  // progress bar text; any other kind must have an empty caption.
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget& w = Find(c.name);
    ASSERT_NE(w.parentWidget(), nullptr);
    EXPECT_EQ(w.parentWidget()->objectName(), QString::fromLatin1(c.container));
    EXPECT_EQ(w.geometry(), QRect(PxX(c.left), PxY(c.top), PxX(c.width), PxY(c.height)));
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(&w)) caption = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(&w)) caption = g->title();
    if (auto* p = qobject_cast<QProgressBar*>(&w)) caption = p->text();
    EXPECT_EQ(caption, QString::fromLatin1(c.caption));
    const bool push_button = qobject_cast<QPushButton*>(&w) != nullptr;
    EXPECT_EQ(w.font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(w.font().bold());
    // Push buttons use the larger 11.25-point size, every other control 9 points.
    EXPECT_DOUBLE_EQ(w.font().pointSizeF(), push_button ? 11.25 : 9.0);
  }
}

// Focus has to be inside an active window, or Tab presses would not move it between controls.
TEST_F(Form1Test, TabGoesThroughTheControlsInTheirOrder) {
  Start();
  Show();
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  form_->listView1().setFocus();
  const QStringList expected = {
      QStringLiteral("ListView1"),   QStringLiteral("Combo1"),      QStringLiteral("PushButton4"),
      QStringLiteral("PushButton1"), QStringLiteral("PushButton2"), QStringLiteral("PushButton3"),
      QStringLiteral("PushButton5"), QStringLiteral("PushButton6"), QStringLiteral("Text1"),
      QStringLiteral("PushButton7"), QStringLiteral("Option1")};
  QStringList seen;
  // The focused control is recorded before each Tab, so the list begins with the list view and
  // holds eleven stops; if nothing has focus the key goes to the window.
  for (int i = 0; i < expected.size(); ++i) {
    QWidget* focus = QApplication::focusWidget();
    seen << (focus ? focus->objectName() : QStringLiteral("<none>"));
    QTest::keyClick(focus ? focus : form_.get(), Qt::Key_Tab);
  }
  EXPECT_EQ(seen, expected);
}

// A tolerance of one pixel allows for halving an odd frame or screen size.
TEST_F(Form1Test, OpensCentredOnTheScreen) {
  Start();
  Show();
  const QRect screen = form_->screen()->availableGeometry();
  const QPoint offset = form_->frameGeometry().center() - screen.center();
  EXPECT_LE(std::abs(offset.x()), 1);
  EXPECT_LE(std::abs(offset.y()), 1);
}

// Holds one restore case: the key and value pairs stored before start, then the expected selector
// index, option states and folder text.
struct RestoreCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> stored;
  int combo;
  bool option1, option2;
  const char* folder;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class Form1Restores : public Form1Test, public testing::WithParamInterface<RestoreCase> {};

// The folder box, its frame and its browse button must follow Option1's restored state exactly.
TEST_P(Form1Restores, StoredChoices) {
  const RestoreCase& c = GetParam();
  for (const auto& [key, value] : c.stored) Store(QString::fromLatin1(key), QString::fromUtf8(value));
  Form1& form = Start();
  // The streamed message is only built when the check fails, so front() is read only when at least
  // one report exists.
  EXPECT_TRUE(dialogs_.Reports().empty()) << dialogs_.Reports().front();
  EXPECT_EQ(form.combo1().currentIndex(), c.combo);
  EXPECT_EQ(form.option1().isChecked(), c.option1);
  EXPECT_EQ(form.option2().isChecked(), c.option2);
  EXPECT_EQ(form.frame2().isEnabled(), c.option1);
  EXPECT_EQ(form.text1().isEnabled(), c.option1);
  EXPECT_EQ(Find("PushButton7").isEnabled(), c.option1);
  EXPECT_EQ(form.text1().text(), QString::fromUtf8(c.folder));
}

// Stored words are read without regard to case, "0" counts as false and "-1" as true, both options
// may restore unchecked, and an empty stored folder stays empty instead of falling back to the
// desktop.
INSTANTIATE_TEST_SUITE_P(
    Settings, Form1Restores,
    testing::Values(
        RestoreCase{
            "SaveInPlace", {{"Option1", "False"}, {"Option2", "True"}}, 0, false, true, "/home/someone/Desktop/"},
        RestoreCase{
            "LastEntry", {{"Combo", "27"}, {"Output Folder", "/data/out, final"}}, 27, true, false, "/data/out, final"},
        RestoreCase{
            "WordsInOtherCase", {{"Option1", "false"}, {"Option2", "TRUE"}}, 0, false, true, "/home/someone/Desktop/"},
        RestoreCase{
            "Numbers", {{"Combo", "5"}, {"Option1", "0"}, {"Option2", "-1"}}, 5, false, true, "/home/someone/Desktop/"},
        RestoreCase{
            "NeitherChosen", {{"Option1", "False"}, {"Option2", "False"}}, 0, false, false, "/home/someone/Desktop/"},
        RestoreCase{"EmptyFolderStaysEmpty", {{"Output Folder", ""}}, 0, true, false, ""}),
    [](const testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// Index 27 is the last valid entry, since 28 is rejected below as past the list.
TEST_F(Form1Test, StoredLastEntryShowsItsText) {
  Store(QStringLiteral("Combo"), QStringLiteral("27"));
  EXPECT_EQ(Start().combo1().currentText(), QStringLiteral("Delete Everything Before Nth Specified Character"));
}

// One start-up failure: the key and value to store, where key may be null to store nothing, the
// line the report must name, and checks on the window afterwards.
struct FailureCase {
  const char* name;
  const char* key;
  const char* value;
  int line;
  std::function<void(Form1&)> check;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Form1StartupFailure : public Form1Test, public testing::WithParamInterface<FailureCase> {};

// The desktop-folder case is picked out by its expected report line, and only there does the
// desktop service throw.
TEST_P(Form1StartupFailure, IsReportedWithItsLineAndStartUpGoesOn) {
  const FailureCase& c = GetParam();
  if (c.key) Store(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
  if (c.line == 190) desktop_.reset();
  Form1& form = Start();
  const auto reports = dialogs_.Reports();
  ASSERT_EQ(reports.size(), 1u);
  // The report must name the start-up method and the line of the failing step.
  EXPECT_NE(reports[0].find("\r\nin Pellarine2021/08/31.Form1.Form_Load at line " + std::to_string(c.line) + "\r\r"),
            std::string::npos)
      << reports[0];
  // The case's own checks show what the control was left at after its step failed.
  c.check(form);
  // The steps after the failing one still ran.
  EXPECT_EQ(form.combo1().count(), batch::kOptionCount);
  EXPECT_EQ(form.frame2().isEnabled(), form.option1().isChecked());
}

// Text, 28 and -1 all fail to restore the selector and leave it with no selection and empty text;
// a word that is not a boolean leaves the options as they were before start-up.
INSTANTIATE_TEST_SUITE_P(Settings, Form1StartupFailure,
                         testing::Values(FailureCase{"ComboNoNumber", "Combo", "abc", 188,
                                                     [](Form1& f) {
                                                       EXPECT_EQ(f.combo1().currentIndex(), -1);
                                                       EXPECT_EQ(f.SelectorText(), "");
                                                     }},
                                         FailureCase{"ComboPastTheList", "Combo", "28", 188,
                                                     [](Form1& f) { EXPECT_EQ(f.combo1().currentIndex(), -1); }},
                                         FailureCase{"ComboNegative", "Combo", "-1", 188,
                                                     [](Form1& f) { EXPECT_EQ(f.combo1().currentIndex(), -1); }},
                                         FailureCase{"Option1NoBoolean", "Option1", "maybe", 192,
                                                     [](Form1& f) {
                                                       EXPECT_TRUE(
                                                           f.option1().isChecked());  // keeps its state before start-up
                                                       EXPECT_FALSE(f.option2().isChecked());
                                                     }},
                                         FailureCase{"Option2NoBoolean", "Option2", "yes", 194,
                                                     [](Form1& f) {
                                                       EXPECT_TRUE(f.option1().isChecked());
                                                       EXPECT_FALSE(f.option2().isChecked());
                                                     }},
                                         FailureCase{"NoDesktopFolder", "Output Folder", "/data/out/", 190,
                                                     [](Form1& f) { EXPECT_EQ(f.text1().text(), QString()); }}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A failed restore leaves the selector unselected, so nothing is stored over the bad value and the
// same report comes up at the next start.
TEST_F(Form1Test, ABadComboIsNotOverwrittenSoItIsReportedAgainNextStart) {
  Store(QStringLiteral("Combo"), QStringLiteral("abc"));
  Start();
  EXPECT_EQ(Stored(QStringLiteral("Combo")), QStringLiteral("abc"));
}

// The first start finds no cursor file and stays silent about it; the second finds the copied file
// and uses it.
TEST_F(Form1Test, HandCursorComesFromTheFileBesideTheProgram) {
  EXPECT_FALSE(Start().HasCustomCursor());  // no file: no custom cursor, no report
  EXPECT_TRUE(dialogs_.Reports().empty());

  ShipHandCursor();
  EXPECT_TRUE(Start().HasCustomCursor());
  EXPECT_TRUE(dialogs_.Reports().empty());
}

// A file that exists but is not a cursor is reported once and then ignored.
TEST_F(Form1Test, AnUnreadableCursorFileIsReportedAtLine106) {
  WriteFile(QDir(program_dir_).filePath(QStringLiteral("HAND-M.CUR")), "not a cursor");
  Form1& form = Start();
  const auto reports = dialogs_.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("at line 106"), std::string::npos);
  EXPECT_FALSE(form.HasCustomCursor());
}

// Copying the skin asset into an "x" folder beside the program is enough for the next start to
// apply a style sheet and leave the white background.
TEST_F(Form1Test, SkinFileReplacesTheWhiteDesign) {
  EXPECT_FALSE(Start().SkinApplied());
  EXPECT_TRUE(form_->styleSheet().isEmpty());

  ASSERT_TRUE(QDir(program_dir_).mkpath(QStringLiteral("x")));
  ASSERT_TRUE(
      QFile::copy(QStringLiteral(PELLARINE_ASSETS "/x/o.cjs"), QDir(program_dir_).filePath(QStringLiteral("x/o.cjs"))));
  Form1& form = Start();
  EXPECT_TRUE(form.SkinApplied());
  EXPECT_FALSE(form.styleSheet().isEmpty());
  EXPECT_NE(form.palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_TRUE(dialogs_.Reports().empty());
}

// opened_ keeps entries from both starts, so a single entry proves the start with 8 opened nothing
// and the start with 7 opened the site once.
TEST_F(Form1Test, WebSiteOpensOnlyOnADrawOfSeven) {
  draw_ = 8;
  Start();
  EXPECT_TRUE(opened_.empty());
  draw_ = 7;
  Start();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl(Q(app::kWebSiteAddress)));
}

// One click stores both options as the words "True" and "False", and the folder controls follow
// Option1.
TEST_F(Form1Test, OptionClicksStoreBothOptionsAndEnableTheFolderBox) {
  Form1& form = Start();
  Show();
  QTest::mouseClick(&form.option2(), Qt::LeftButton);
  EXPECT_TRUE(form.option2().isChecked());
  EXPECT_FALSE(form.option1().isChecked());
  EXPECT_EQ(Stored(QStringLiteral("Option1")), QStringLiteral("False"));
  EXPECT_EQ(Stored(QStringLiteral("Option2")), QStringLiteral("True"));
  EXPECT_FALSE(form.frame2().isEnabled());
  EXPECT_FALSE(form.text1().isEnabled());
  EXPECT_FALSE(Find("PushButton7").isEnabled());

  QTest::mouseClick(&form.option1(), Qt::LeftButton);
  EXPECT_EQ(Stored(QStringLiteral("Option1")), QStringLiteral("True"));
  EXPECT_EQ(Stored(QStringLiteral("Option2")), QStringLiteral("False"));
  EXPECT_TRUE(form.frame2().isEnabled());
  EXPECT_TRUE(Find("PushButton7").isEnabled());

  // What was stored is what the next start restores.
  Form1& again = Start();
  EXPECT_TRUE(again.option1().isChecked());
  EXPECT_FALSE(again.option2().isChecked());
}

// Down from index 0 gives 1, End gives the last index 27, and Up from there gives 26; each change
// is stored at once, and the next start restores 26.
TEST_F(Form1Test, SelectorStoresItsIndexAtEveryChange) {
  Form1& form = Start();
  Show();
  QTest::keyClick(&form.combo1(), Qt::Key_Down);
  EXPECT_EQ(Stored(QStringLiteral("Combo")), QStringLiteral("1"));
  QTest::keyClick(&form.combo1(), Qt::Key_End);
  EXPECT_EQ(Stored(QStringLiteral("Combo")), QStringLiteral("27"));
  QTest::keyClick(&form.combo1(), Qt::Key_Up);
  EXPECT_EQ(Stored(QStringLiteral("Combo")), QStringLiteral("26"));

  EXPECT_EQ(Start().combo1().currentIndex(), 26);
}

// Clearing the box stores an empty string; each key press then stores the whole text so far, and a
// folder that does not exist is still stored.
TEST_F(Form1Test, FolderBoxIsStoredAfterEveryTypedCharacterWithoutAnyCheck) {
  Form1& form = Start();
  Show();
  form.text1().clear();
  EXPECT_EQ(Stored(QStringLiteral("Output Folder")), QString());
  QString typed;
  for (const QChar ch : QStringLiteral("/no/such, dir")) {
    QTest::keyClick(&form.text1(), ch.toLatin1());
    typed += ch;
    ASSERT_EQ(Stored(QStringLiteral("Output Folder")), typed);
  }
  EXPECT_EQ(Start().text1().text(), QStringLiteral("/no/such, dir"));
}

// Each step moves the pointer over a control's centre or a given point and expects the pointer
// value and cursor shape; 99 goes with the bitmap hand cursor and 0 with the arrow.
TEST_F(Form1Test, HoverRuleShowsTheHandOverPushButtonsAndTheArrowElsewhere) {
  ShipHandCursor();
  Form1& form = Start();
  Show();
  auto move_to = [&](const char* name, QPoint at = {}) {
    QWidget& w = name ? Find(name) : static_cast<QWidget&>(form);
    // A null point means the centre of the control; the given points on the frames and the window
    // lie on their own background rather than on a child.
    QTest::mouseMove(&w, at.isNull() ? w.rect().center() : at);
  };
  const struct {
    const char* over;
    QPoint at;
    int pointer;
  } path[] = {
      {"PushButton1", {}, 99}, {nullptr, {2, 2}, 0},  // the window's own background
      {"PushButton7", {}, 99}, {"Text1", {}, 0},        {"PushButton3", {}, 99},
      {"Option1", {}, 99},  // no handler: the pointer stays as it was
      {"Frame5", {4, 60}, 0},  {"PushButton6", {}, 99}, {"ProgressBar1", {}, 99},
      {"Frame1", {4, 40}, 0},  {"PushButton4", {}, 99}, {"Combo1", {}, 99},
      {"ListView1", {}, 0},
  };
  // Option1 has no hover handler, so after PushButton3 the pointer value 99 remains.
  for (const auto& step : path) {
    move_to(step.over, step.at);
    EXPECT_EQ(form.MousePointer(), step.pointer) << (step.over ? step.over : "window");
    const Qt::CursorShape shape = step.pointer == 99 ? Qt::BitmapCursor : Qt::ArrowCursor;
    EXPECT_EQ(form.cursor().shape(), shape) << (step.over ? step.over : "window");
  }
}

// Without the cursor file the pointer value still becomes 99, but the shape shown stays the arrow.
TEST_F(Form1Test, WithoutTheCursorFileTheHandIsTheArrow) {
  Form1& form = Start();
  Show();
  QTest::mouseMove(&Find("PushButton1"));
  EXPECT_EQ(form.MousePointer(), 99);
  EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
}

// While busy, pointer value 11 goes with an application-wide wait cursor, and hovering anywhere
// leaves it alone.
TEST_F(Form1Test, BusyWindowKeepsTheHourglassEverywhere) {
  ShipHandCursor();
  Form1& form = Start();
  Show();
  form.SetBusy(true);
  EXPECT_EQ(form.MousePointer(), 11);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  for (const char* name : {"PushButton1", "Text1", "ListView1", "PushButton7"}) {
    QTest::mouseMove(&Find(name));
    EXPECT_EQ(form.MousePointer(), 11) << name;
  }
  QTest::mouseMove(&form, QPoint(2, 2));
  EXPECT_EQ(form.MousePointer(), 11);

  // Clearing busy removes the override cursor and brings back the arrow, after which hovering a
  // button works again.
  form.SetBusy(false);
  EXPECT_EQ(form.MousePointer(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  QTest::mouseMove(&Find("PushButton2"));
  EXPECT_EQ(form.MousePointer(), 99);
}

// The real engines, with a note of what the window showed each time the run called one.
class WatchedEngines : public batch::Engines {
 public:
  // The window is reached through a function because the watcher is built before Start creates the
  // window it watches.
  explicit WatchedEngines(std::function<Form1&()> form) : form_(std::move(form)) {}
  struct Seen {
    std::string path;
    int progress;
    int pointer;
    QString bar_text;
  };
  // One entry per engine call, taken before the real engine runs.
  std::vector<Seen> seen;
  std::function<void()> on_note;  // runs as each file reaches its engine

  void DeleteNthColumn(std::string_view path, std::int16_t n, std::string_view delimiter,
                       const core::EngineContext& ctx) override {
    Note(path);
    real_.DeleteNthColumn(path, n, delimiter, ctx);
  }
  void DeleteStartXY(std::string_view path, std::int16_t x, std::int16_t y, std::string_view delimiter,
                     const core::EngineContext& ctx) override {
    Note(path);
    real_.DeleteStartXY(path, x, y, delimiter, ctx);
  }
  void DeleteAfterXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                            const core::EngineContext& ctx) override {
    Note(path);
    real_.DeleteAfterXCharText(path, n, delimiter, ctx);
  }
  void DeleteBeforeXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                             const core::EngineContext& ctx) override {
    Note(path);
    real_.DeleteBeforeXCharText(path, n, delimiter, ctx);
  }
  void DeleteNthColumnExcel(std::string_view path, std::int16_t n, const core::EngineContext& ctx) override {
    Note(path);
    real_.DeleteNthColumnExcel(path, n, ctx);
  }
  void DeleteStartXYExcel(std::string_view path, std::int16_t x, std::int16_t y,
                          const core::EngineContext& ctx) override {
    Note(path);
    real_.DeleteStartXYExcel(path, x, y, ctx);
  }

 private:
  // Records the bar's value and text and the pointer value before calling the optional hook, so a
  // hook's side effects never show in the entry.
  void Note(std::string_view path) {
    Form1& f = form_();
    seen.push_back({std::string(path), f.progressBar1().value(), f.MousePointer(), f.progressBar1().text()});
    if (on_note) on_note();
  }
  std::function<Form1&()> form_;
  // Every override delegates to these real engines, so the files are really processed.
  batch::Engines& real_ = batch::RealEngines();
};

// Index 1 with the queued answer "2" deletes the second column of each file, so "a,b,c" becomes
// "a,c"; the outputs are written with CRLF line ends and no final newline.
TEST_F(Form1Test, StartDeletingRunsOverTheListedFilesIntoTheFolder) {
  const QString in = dir_.filePath(QStringLiteral("in"));
  const QString out = dir_.filePath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(in));
  ASSERT_TRUE(QDir().mkpath(out));
  WriteFile(in + QStringLiteral("/a.csv"), "a,b,c\n1,2,3");
  WriteFile(in + QStringLiteral("/b.txt"), "a b c\n1 2 3");

  WatchedEngines engines([this]() -> Form1& { return *form_; });
  Form1& form = Start(&engines);
  Show();
  form.listView1().AddItem(in + QStringLiteral("/a.csv"));
  form.listView1().AddItem(in + QStringLiteral("/b.txt"));
  form.text1().setText(out + QStringLiteral("/"));
  form.combo1().setCurrentIndex(1);  // "Delete Nth Column"
  // Answers the one prompt the run asks for the column number.
  dialogs_.QueueInput("2");

  QTest::mouseClick(&Find<QPushButton>("PushButton3"), Qt::LeftButton);

  EXPECT_EQ(dialogs_.Prompts(), std::vector<std::string>{"Enter Nth: "});
  EXPECT_EQ(dialogs_.Messages(), std::vector<std::string>{"Done."});
  EXPECT_TRUE(dialogs_.Reports().empty());
  EXPECT_EQ(ReadFile(out + QStringLiteral("/a.csv")), QByteArray("a,c\r\n1,3"));
  EXPECT_EQ(ReadFile(out + QStringLiteral("/b.txt")), QByteArray("a c\r\n1 3"));
  EXPECT_EQ(ReadFile(in + QStringLiteral("/a.csv")), QByteArray("a,b,c\n1,2,3"));  // inputs untouched

  // The bar showed each file's share as it started, under the hourglass.
  ASSERT_EQ(engines.seen.size(), 2u);
  // The bar shows file i of n as i × 100 / n when that file starts: 1 × 100 / 2 = 50, then 2 × 100
  // / 2 = 100.
  EXPECT_EQ(engines.seen[0].progress, 50);
  EXPECT_EQ(engines.seen[1].progress, 100);
  EXPECT_EQ(engines.seen[0].pointer, 11);
  EXPECT_EQ(engines.seen[1].pointer, 11);

  // Idle again.
  EXPECT_EQ(form.progressBar1().value(), 0);
  EXPECT_EQ(form.progressBar1().text(), QStringLiteral("Progress Bar"));
  EXPECT_EQ(form.MousePointer(), 0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // After the run the bar, pointer and override cursor are back at idle and the run flag is
  // cleared.
  EXPECT_FALSE(form.RunUnderWay());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  // Watches the widget without taking ownership of it; the counter must outlive the run that
  // paints it.
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false lets every event, paints included, go on to the widget.
    return false;
  }
};

// Three files, saving in place, with an option that asks nothing, so the run goes from file to
// file with no dialog until the end.
TEST_F(Form1Test, DuringARunTheWindowIsPaintedBetweenFilesAndTheBarSaysWhichFileOfHowMany) {
  const QString in = dir_.filePath(QStringLiteral("in"));
  ASSERT_TRUE(QDir().mkpath(in));
  QStringList files;
  for (const char* name : {"a.csv", "b.csv", "c.csv"}) {
    files << in + QLatin1Char('/') + QString::fromLatin1(name);
    WriteFile(files.back(), "a,b\n1,2");
  }
  WatchedEngines engines([this]() -> Form1& { return *form_; });
  Form1& form = Start(&engines);
  Show();
  for (const QString& f : files) form.listView1().AddItem(f);
  QTest::mouseClick(&form.option2(), Qt::LeftButton);
  form.combo1().setCurrentIndex(5);  // no prompt

  // As each file starts, the window system is about to say that part of the window needs
  // painting (as when a box closes over it or another window moves away; a zero timer stands for
  // that message here); by the next file it must have been painted again.
  QWidget& help = Find("PushButton4");
  PaintCounter help_paints(help);
  std::vector<int> paints_before_file;
  std::vector<bool> drop_taken;
  QMimeData drag;
  drag.setUrls({QUrl::fromLocalFile(files.front())});
  engines.on_note = [&] {
    // Each file takes longer than a screen picture, so each one is followed by a new picture.
    QTest::qSleep(20);
    paints_before_file.push_back(help_paints.paints);
    // A zero timer fires only when events are processed, so a higher count at the next file proves
    // the run processed events between files.
    QTimer::singleShot(0, &help, [&help] { help.update(); });
    // A drag of one of the listed files is offered to the list's viewport while the run is under
    // way, and whether it was accepted is recorded.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.listView1().viewport(), &enter);
    drop_taken.push_back(enter.isAccepted());
  };
  QTest::mouseClick(&Find<QPushButton>("PushButton3"), Qt::LeftButton);

  ASSERT_EQ(engines.seen.size(), 3u);
  // The bar text names which file of how many is under way.
  EXPECT_EQ(engines.seen[0].bar_text, QStringLiteral("1 of 3"));
  EXPECT_EQ(engines.seen[1].bar_text, QStringLiteral("2 of 3"));
  EXPECT_EQ(engines.seen[2].bar_text, QStringLiteral("3 of 3"));
  EXPECT_GT(paints_before_file[1], paints_before_file[0]);
  EXPECT_GT(paints_before_file[2], paints_before_file[1]);
  // The list a run goes through takes no drops meanwhile; afterwards it does again.
  EXPECT_EQ(drop_taken, (std::vector<bool>{false, false, false}));
  // The same drag after the run must be accepted again.
  QDragEnterEvent after(QPoint(10, 10), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(form.listView1().viewport(), &after);
  EXPECT_TRUE(after.isAccepted());

  EXPECT_EQ(form.progressBar1().text(), QStringLiteral("Progress Bar"));
  EXPECT_EQ(dialogs_.Messages(), std::vector<std::string>{"Done."});
}

// HOME points to the temporary folder during the click, so "~/out/" resolves to its "out" folder;
// it is put back right after the click.
TEST_F(Form1Test, ATildeInTheFolderBoxIsTheHomeFolder) {
  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", dir_.path().toUtf8());
  ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("out"))));
  const QString input = dir_.filePath(QStringLiteral("in.csv"));
  WriteFile(input, "x,y\n1,2");
  Form1& form = Start();
  Show();
  form.text1().setText(QStringLiteral("~/out/"));
  form.listView1().AddItem(input);
  form.combo1().setCurrentIndex(5);  // "Delete Everything After 1st Comma"
  QTest::mouseClick(&Find<QPushButton>("PushButton3"), Qt::LeftButton);
  qputenv("HOME", home);

  EXPECT_EQ(dialogs_.Messages(), std::vector<std::string>{"Done."});
  // Index 5 keeps only the text before the first comma on each line: "x,y" becomes "x" and "1,2"
  // becomes "1".
  EXPECT_EQ(ReadFile(dir_.filePath(QStringLiteral("out/in.csv"))), QByteArray("x\r\n1"));
  // The stored folder keeps the tilde as typed instead of the expanded path.
  EXPECT_EQ(Stored(QStringLiteral("Output Folder")), QStringLiteral("~/out/"));  // kept as typed
}

// Return, Enter and Space must each press the focused help button; the dialog record is cleared
// first so each key has to give exactly one message.
TEST_F(Form1Test, ReturnAndEnterPressTheFocusedButton) {
  Start();
  Show();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    SCOPED_TRACE(key);
    dialogs_.Clear();
    auto& help = Find<QPushButton>("PushButton4");
    help.setFocus();
    QTest::keyClick(&help, key);
    EXPECT_EQ(
        dialogs_.Messages(),
        std::vector<std::string>{"'Delete Everything After/Before...' are applicable only for txt and csv files."});
  }
}

// A system whose sans-serif font is wider than Arial must not cut captions short.
TEST_F(Form1Test, CaptionsFitTheirControlsWithAWiderFont) {
  Form1& form = Start();
  const auto buttons = form.findChildren<QAbstractButton*>();
  ASSERT_EQ(buttons.size(), 9);
  for (QAbstractButton* b : buttons) {
    QFont wide = b->font();
    wide.setLetterSpacing(QFont::PercentageSpacing, 135);
    b->setFont(wide);
  }
  Show();
  for (QAbstractButton* b : buttons) {
    SCOPED_TRACE(b->objectName().toStdString());
    // An option must fit its own hint and end inside its parent; a push button's caption plus a
    // margin of 8 pixels must fit its width.
    if (auto* option = qobject_cast<QRadioButton*>(b)) {
      EXPECT_LE(option->sizeHint().width(), option->width());
      EXPECT_LE(option->geometry().right(), option->parentWidget()->width());
    } else {
      EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 8, b->width());
    }
  }
}

// The icon must come from the program itself, yield a 32 by 32 picture, and offer at least three
// sizes.
TEST_F(Form1Test, TheWindowHasTheProgramsIconWithoutAnInstalledTheme) {
  Form1& form = Start();
  const QIcon icon = form.windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_FALSE(icon.pixmap(32, 32).isNull());
  EXPECT_GE(icon.availableSizes().size(), 3);
}

// With Option2 chosen the result is written over the input file itself.
TEST_F(Form1Test, StartDeletingInPlaceReplacesTheInputs) {
  const QString path = dir_.filePath(QStringLiteral("c.csv"));
  WriteFile(path, "x,y\n1,2");
  Form1& form = Start();
  Show();
  QTest::mouseClick(&form.option2(), Qt::LeftButton);
  form.listView1().AddItem(path);
  form.combo1().setCurrentIndex(5);  // "Delete Everything After 1st Comma"
  QTest::mouseClick(&Find<QPushButton>("PushButton3"), Qt::LeftButton);
  EXPECT_EQ(dialogs_.Messages(), std::vector<std::string>{"Done."});
  EXPECT_EQ(ReadFile(path), QByteArray("x\r\n1"));
}

// With an empty list and a missing folder, the folder message comes first, and the run leaves no
// busy pointer, override cursor or run flag behind.
TEST_F(Form1Test, StartDeletingChecksTheFolderBeforeTheList) {
  Form1& form = Start();
  Show();
  form.text1().setText(dir_.filePath(QStringLiteral("missing")));
  QTest::mouseClick(&Find<QPushButton>("PushButton3"), Qt::LeftButton);
  EXPECT_EQ(dialogs_.Messages(), std::vector<std::string>{"Folder does not exist. Please select another folder."});
  EXPECT_NE(form.MousePointer(), 11);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(form.RunUnderWay());
}

TEST_F(Form1Test, HelpShowsItsMessage) {
  Start();
  Show();
  QTest::mouseClick(&Find<QPushButton>("PushButton4"), Qt::LeftButton);
  EXPECT_EQ(dialogs_.Messages(),
            std::vector<std::string>{"'Delete Everything After/Before...' are applicable only for txt and csv files."});
}

// The end_program service is called during close itself, not later from the event loop.
TEST_F(Form1Test, ClosingTheWindowEndsTheProgramAtOnce) {
  Start();
  Show();
  EXPECT_EQ(ended_, 0);
  form_->close();
  EXPECT_EQ(ended_, 1);
}

}  // namespace
