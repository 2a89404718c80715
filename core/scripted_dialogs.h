// A Dialogs for tests and scripts: records everything shown, answers prompts from a queue.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/dialogs.h"

namespace core {

class ScriptedDialogs : public Dialogs {
 public:
  enum class Kind { Message, Input, YesNo, ErrorReport };
  struct Event {
    Kind kind;
    std::string text;   // message, prompt, question or report text
    std::string title;  // input box title
  };

  void Message(std::string_view text) override;
  std::optional<std::string> InputBox(std::string_view prompt, std::string_view title) override;
  bool AskYesNo(std::string_view text) override;
  void ErrorReport(std::string_view report) override;

  // Queues the next answer of an input box; nullopt is a cancel.
  void QueueInput(std::optional<std::string> answer) { inputs_.push_back(std::move(answer)); }
  void QueueYesNo(bool yes) { yes_no_.push_back(yes); }

  const std::vector<Event>& events() const { return events_; }
  std::vector<std::string> Messages() const;
  std::vector<std::string> Reports() const;
  std::vector<std::string> Prompts() const;
  void Clear() { events_.clear(); }

 private:
  std::vector<Event> events_;
  std::deque<std::optional<std::string>> inputs_;
  std::deque<bool> yes_no_;
};

}  // namespace core
