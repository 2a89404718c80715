// The output choice of the main window, read by each engine at the moment it saves.
#pragma once

#include <string>
#include <utility>

#include "core/dialogs.h"

namespace core {

class OutputChoice {
 public:
  virtual ~OutputChoice() = default;
  // "Save results to this folder:" with the folder typed in the folder box.
  virtual bool SaveToFolder() const = 0;
  // "Save results in folder of original file": the input file is replaced.
  virtual bool SaveInPlace() const = 0;
  // The text of the folder box.
  virtual std::string FolderText() const = 0;
};

// A fixed choice, for the command line and tests.
class FixedOutputChoice : public OutputChoice {
 public:
  FixedOutputChoice(bool to_folder, bool in_place, std::string folder)
      : to_folder_(to_folder), in_place_(in_place), folder_(std::move(folder)) {}
  bool SaveToFolder() const override { return to_folder_; }
  bool SaveInPlace() const override { return in_place_; }
  std::string FolderText() const override { return folder_; }
  void Set(bool to_folder, bool in_place, std::string folder) {
    to_folder_ = to_folder;
    in_place_ = in_place;
    folder_ = std::move(folder);
  }

 private:
  bool to_folder_;
  bool in_place_;
  std::string folder_;
};

// What an engine needs besides its arguments: where to save and whom to tell about failures.
struct EngineContext {
  const OutputChoice& output;
  Dialogs& dialogs;
};

}  // namespace core
