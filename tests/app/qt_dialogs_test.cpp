// Tests of the window's Qt boxes: captions, icons, buttons, line breaks and cancel.
#include "app/qt_dialogs.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/main_module.h"
#include "core/error_report.h"

namespace {

TEST(ReportAsLines, CarriageReturnsBecomeLineBreaks) {
  const struct {
    const char* report;
    const char* lines;
  } cases[] = {{"a\r\nb", "a\nb"}, {"a\r\rb", "a\n\nb"}, {"a\r\n\r\nb", "a\n\nb"}, {"plain", "plain"}};
  for (const auto& c : cases) EXPECT_EQ(app::ReportAsLines(c.report), QString::fromLatin1(c.lines)) << c.report;
}

// Runs `inspect` on the box that `show` opens, then lets `inspect` close it.
void WithOpenBox(const std::function<void()>& show, const std::function<void(QWidget*)>& inspect) {
  // A zero-delay timer fires only once an event loop runs, and here that loop is the modal one
  // started by show(), so the lambda finds the box already open and active.
  bool seen = false;
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    seen = true;
    inspect(box);
  });
  show();
  // If show() returned without running an event loop, the timer had not fired by this point,
  // `seen` is still false and the test fails here.
  EXPECT_TRUE(seen);
}

// SetUp sets the application title before each test, so a box's caption can be compared with
// AppTitle(); the dialogs have no owner window.
class QtDialogsBoxes : public testing::Test {
 protected:
  void SetUp() override { app::SetAppTitle(); }
  app::QtDialogs dialogs_{nullptr};
};

// The text carries markup on purpose: requiring Qt::PlainText means the tags are shown as typed
// rather than turned into bold text.
TEST_F(QtDialogsBoxes, MessageIsPlainOkOnlyUnderTheApplicationTitle) {
  WithOpenBox([&] { dialogs_.Message("Done. <b>not bold</b>"); },
              [](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->windowTitle().toStdString(), app::AppTitle());
                EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
                EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
                EXPECT_EQ(box->textFormat(), Qt::PlainText);
                // Clicking Ok ends the box's modal loop, which lets Message return and WithOpenBox
                // check that the box was seen.
                box->button(QMessageBox::Ok)->click();
              });
}

TEST_F(QtDialogsBoxes, ErrorReportHasTheExclamationAndShowsItsLines) {
  const std::string report = core::ComposeErrorReport("Type mismatch", "Form1.Form_Load", 188);
  WithOpenBox([&] { dialogs_.ErrorReport(report); },
              [](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->windowTitle(), QStringLiteral("Application Error"));
                EXPECT_EQ(box->icon(), QMessageBox::Warning);
                EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
                // No carriage return may survive, so every line break the box shows comes from
                // ReportAsLines.
                EXPECT_FALSE(box->text().contains(QLatin1Char('\r')));
                EXPECT_TRUE(box->text().startsWith(QStringLiteral("Type mismatch\nin ")));
                EXPECT_TRUE(box->text().contains(QStringLiteral("at line 188\n\nPlease email")));
                box->button(QMessageBox::Ok)->click();
              });
}

TEST_F(QtDialogsBoxes, YesNoQuestionAnswersBothWays) {
  for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
    // `result` starts as the opposite of the expected answer, so the check below fails if AskYesNo
    // never ran or returned the wrong value.
    bool result = !(answer == QMessageBox::Yes);
    WithOpenBox([&] { result = dialogs_.AskYesNo("Open the folder?"); },
                [answer](QWidget* w) {
                  auto* box = qobject_cast<QMessageBox*>(w);
                  ASSERT_NE(box, nullptr);
                  EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
                  // The button clicked decides AskYesNo's return: Yes gives true, No gives false.
                  box->button(answer)->click();
                });
    EXPECT_EQ(result, answer == QMessageBox::Yes);
  }
}

TEST_F(QtDialogsBoxes, InputBoxTellsCancelFromAnEmptyEntry) {
  // Starting from "unset" makes a missing assignment show up in the checks below.
  std::optional<std::string> answer = "unset";
  WithOpenBox([&] { answer = dialogs_.InputBox("Enter Nth: ", "Input Nth"); },
              [](QWidget* w) {
                auto* input = qobject_cast<QInputDialog*>(w);
                ASSERT_NE(input, nullptr);
                EXPECT_EQ(input->windowTitle(), QStringLiteral("Input Nth"));
                EXPECT_EQ(input->labelText(), QStringLiteral("Enter Nth: "));
                // The field opens empty, so accepting it unchanged tests an empty entry.
                EXPECT_TRUE(input->textValue().isEmpty());
                input->accept();
              });
  // An accepted empty field is an engaged optional holding "", which is how it differs from a
  // cancel.
  EXPECT_EQ(answer, std::optional<std::string>(""));

  WithOpenBox([&] { answer = dialogs_.InputBox("Enter X: ", "Input X"); },
              [](QWidget* w) {
                auto* input = qobject_cast<QInputDialog*>(w);
                ASSERT_NE(input, nullptr);
                input->setTextValue(QStringLiteral("12"));
                // Text typed before rejecting is dropped: a cancel gives nullopt whatever the
                // field holds.
                input->reject();
              });
  EXPECT_EQ(answer, std::nullopt);

  WithOpenBox([&] { answer = dialogs_.InputBox("Enter character: ", "Input Character"); },
              [](QWidget* w) {
                auto* input = qobject_cast<QInputDialog*>(w);
                ASSERT_NE(input, nullptr);
                // The entry is built from UTF-8 bytes, and the expected value is the same bytes,
                // so InputBox must hand the text back as UTF-8 unchanged.
                input->setTextValue(QString::fromUtf8("; \xc3\xa9"));
                input->accept();
              });
  EXPECT_EQ(answer, std::optional<std::string>("; \xc3\xa9"));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  // The filter is installed on construction, so only paints after that point are counted.
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false passes every event, paints included, on to the widget untouched.
    return false;
  }
};

// The run goes on at once after a box closes, without letting the window process anything; the
// window must not keep the picture of the box until the run ends.
TEST(QtDialogsOwner, IsPaintedAgainAsSoonAsABoxCloses) {
  QWidget owner;
  owner.resize(200, 100);
  owner.show();
  // The wait lets the first paints of the new window happen before the counter is attached, so
  // they are not counted.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  app::QtDialogs dialogs(&owner);
  PaintCounter counter(owner);
  const std::vector<std::function<void()>> boxes = {
      [&] { dialogs.InputBox("Enter Nth: ", "Input Nth"); },
      [&] { dialogs.Message("Must be a numeric entry."); },
      [&] { dialogs.ErrorReport(core::ComposeErrorReport("Disk full", "modTXT.DeleteNthColumn", 104)); },
  };
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // The trace index names the box under test: 0 is the input box, 1 the message, 2 the error
    // report.
    SCOPED_TRACE(i);
    int at_close = -1;
    WithOpenBox(boxes[i], [&](QWidget* box) {
      at_close = counter.paints;
      // All three boxes are QDialogs, so done(0) closes any of them the same way.
      static_cast<QDialog*>(box)->done(0);
    });
    // Nothing in the test processes events between the box closing and this check, so a higher
    // count means the owner was repainted before the box call returned.
    EXPECT_GT(counter.paints, at_close);
  }
}

}  // namespace
