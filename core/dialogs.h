// Every user interaction of the engines and the run goes through this interface.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A plain message box: OK only, no icon, captioned with the application title.
  virtual void Message(std::string_view text) = 0;

  // An input box with a prompt and a title; nullopt when the user cancelled.
  // An empty entry confirmed with OK is an empty string, not a cancel.
  virtual std::optional<std::string> InputBox(std::string_view prompt, std::string_view title) = 0;

  // A Yes/No question; true for Yes.
  virtual bool AskYesNo(std::string_view text) = 0;

  // The error report box (exclamation icon, caption "Application Error") showing a
  // text already composed by ComposeErrorReport.
  virtual void ErrorReport(std::string_view report) = 0;
};

}  // namespace core
