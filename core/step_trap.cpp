// Runs the numbered steps of a procedure; a failing step is reported and the next one runs.
#include "core/step_trap.h"

namespace core {

void StepTrap::Report(int step, std::string_view description) {
  ++failures_;
  try {
    dialogs_.ErrorReport(ComposeErrorReport(description, location_, step, project_prefix_));
  } catch (...) {
    // A failing report box must not take the procedure down with it.
  }
}

}  // namespace core
