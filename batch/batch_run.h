// The "Start Deleting" run over every listed file, and the "Help" message.
#pragma once

#include "batch/engines.h"
#include "batch/run_host.h"
#include "core/dialogs.h"

namespace batch {

class BatchRun {
 public:
  BatchRun(RunHost& host, core::Dialogs& dialogs, Engines& engines = RealEngines());

  // The run of "Start Deleting". Returns at once while a run is already under way.
  void PushButton3_Click();
  // The message of "Help".
  void PushButton4_Click();

  // The run-under-way flag.
  bool running() const { return running_; }

 private:
  RunHost& host_;
  core::Dialogs& dialogs_;
  Engines& engines_;
  bool running_ = false;
};

}  // namespace batch
