// The "Start Deleting" run over every listed file, and the "Help" message.
#pragma once

#include <functional>
#include <optional>

#include "batch/answers.h"
#include "batch/engines.h"
#include "batch/run_host.h"
#include "core/dialogs.h"
#include "core/step_trap.h"

namespace batch {

class BatchRun {
 public:
  BatchRun(RunHost& host, core::Dialogs& dialogs, Engines& engines = RealEngines());

  // The run of "Start Deleting", asking through the dialogs for what the option needs. Returns
  // at once while a run is already under way.
  void PushButton3_Click();
  // The same run with the answers given as data (the command line): after the start checks they
  // are checked as the prompts check them, and a refused one ends the run before the first file
  // and comes back, saying nothing through the dialogs.
  std::optional<Refusal> Run(const Answers& answers);
  // The message of "Help".
  void PushButton4_Click();

  // The run-under-way flag.
  bool running() const { return running_; }

 private:
  // The run itself; `obtain_answers` supplies the answers at step 110, nullopt to end the run.
  void Go(const std::function<std::optional<Answers>(core::StepTrap&)>& obtain_answers);

  RunHost& host_;
  core::Dialogs& dialogs_;
  Engines& engines_;
  bool running_ = false;
};

}  // namespace batch
