// The dialogs of the window: Qt message, input and question boxes behind core::Dialogs.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/dialogs.h"

namespace app {

// The caption of the error report box.
inline constexpr char kErrorReportCaption[] = "Application Error";

// A box opened in the middle of a run or a scan shows the arrow, not the hourglass.
class ArrowWhileOpen {
 public:
  ArrowWhileOpen();
  ~ArrowWhileOpen();
  ArrowWhileOpen(const ArrowWhileOpen&) = delete;
  ArrowWhileOpen& operator=(const ArrowWhileOpen&) = delete;
};

// The report's CR LF and lone CR become line breaks.
QString ReportAsLines(std::string_view report);

class QtDialogs : public core::Dialogs {
 public:
  // `owner` is the window the boxes belong to; it may be null.
  explicit QtDialogs(QWidget* owner);

  void Message(std::string_view text) override;
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view title) override;
  bool AskYesNo(std::string_view text) override;
  void ErrorReport(std::string_view report) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace app
