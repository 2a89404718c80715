// Runs the numbered steps of a procedure; a failing step is reported and the next one runs.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/dialogs.h"
#include "core/error_report.h"

namespace core {

class StepTrap {
 public:
  StepTrap(Dialogs& dialogs, std::string location, std::string project_prefix = std::string(kProjectPrefix))
      : dialogs_(dialogs), location_(std::move(location)), project_prefix_(std::move(project_prefix)) {}

  // Runs fn as step `step`. Any exception is reported with the step number and swallowed, so
  // the caller goes on with its next step. Returns true when the step completed.
  template <class F>
  bool Step(int step, F&& fn) {
    try {
      std::forward<F>(fn)();
      return true;
    } catch (const std::exception& e) {
      Report(step, e.what());
    } catch (...) {
      Report(step, "Unknown error");
    }
    return false;
  }

  // Shows the error report for `step` with the given description.
  void Report(int step, std::string_view description);

  int failures() const { return failures_; }
  const std::string& location() const { return location_; }
  Dialogs& dialogs() { return dialogs_; }

 private:
  Dialogs& dialogs_;
  std::string location_;
  std::string project_prefix_;
  int failures_ = 0;
};

}  // namespace core
