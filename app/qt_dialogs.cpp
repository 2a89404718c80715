// The dialogs of the window: Qt message, input and question boxes behind core::Dialogs.
#include "app/qt_dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include "app/main_module.h"

namespace app {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Caption() { return QString::fromStdString(AppTitle()); }

// A box may close in the middle of a run, which gives the window no chance to paint until the
// next file: the window is painted again at once, so the box does not stay on its picture.
void RepaintOwner(QWidget* owner) {
  if (owner && owner->isVisible()) owner->window()->repaint();
}

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
            QMessageBox::StandardButtons buttons) {
  ArrowWhileOpen arrow;
  int answer = 0;
  {
    QMessageBox box(icon, caption, text, buttons, owner);
    // Paths and user texts are shown as they are, never taken for markup.
    box.setTextFormat(Qt::PlainText);
    answer = box.exec();
  }
  RepaintOwner(owner);
  return answer;
}

}  // namespace

ArrowWhileOpen::ArrowWhileOpen() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
ArrowWhileOpen::~ArrowWhileOpen() { QApplication::restoreOverrideCursor(); }

QString ReportAsLines(std::string_view report) {
  QString text = Text(report);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

QtDialogs::QtDialogs(QWidget* owner) : owner_(owner) {}

void QtDialogs::Message(std::string_view text) {
  ShowBox(owner_, QMessageBox::NoIcon, Caption(), Text(text), QMessageBox::Ok);
}

std::optional<std::string> QtDialogs::InputBox(std::string_view prompt, std::string_view title) {
  ArrowWhileOpen arrow;
  QInputDialog dialog(owner_);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(title.empty() ? Caption() : Text(title));
  dialog.setLabelText(Text(prompt));
  const bool accepted = dialog.exec() == QDialog::Accepted;
  const std::string answer = dialog.textValue().toStdString();
  RepaintOwner(owner_);
  if (!accepted) return std::nullopt;
  return answer;
}

bool QtDialogs::AskYesNo(std::string_view text) {
  return ShowBox(owner_, QMessageBox::NoIcon, Caption(), Text(text), QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void QtDialogs::ErrorReport(std::string_view report) {
  ShowBox(owner_, QMessageBox::Warning, QString::fromLatin1(kErrorReportCaption), ReportAsLines(report),
          QMessageBox::Ok);
}

}  // namespace app
