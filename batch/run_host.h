// What the run reads and changes of the window that hosts it (or of the command line).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/output_choice.h"

namespace batch {

class RunHost : public core::OutputChoice {
 public:
  // The selector's current text (empty when nothing is selected).
  virtual std::string SelectorText() const = 0;
  // The file list: number of items, and the text of item `index` (1-based).
  virtual std::int64_t ListCount() const = 0;
  virtual std::string ListItem(std::int64_t index) const = 0;
  // Busy pointer (hourglass) on or back to the default pointer.
  virtual void SetBusy(bool busy) = 0;
  // Progress bar value, 0 to 100, and its text. The run sets the text first, then the value, as
  // each file starts; a window shows both and repaints itself when the value is set.
  virtual void SetProgress(double value) = 0;
  virtual void SetProgressText(std::string_view text) = 0;
};

}  // namespace batch
