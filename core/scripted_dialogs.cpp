// A Dialogs for tests and scripts: records everything shown, answers prompts from a queue.
#include "core/scripted_dialogs.h"

namespace core {

void ScriptedDialogs::Message(std::string_view text) { events_.push_back({Kind::Message, std::string(text), {}}); }

std::optional<std::string> ScriptedDialogs::InputBox(std::string_view prompt, std::string_view title) {
  events_.push_back({Kind::Input, std::string(prompt), std::string(title)});
  // An exhausted script cancels, so a test that forgot an answer cannot loop forever.
  if (inputs_.empty()) return std::nullopt;
  auto answer = std::move(inputs_.front());
  inputs_.pop_front();
  return answer;
}

bool ScriptedDialogs::AskYesNo(std::string_view text) {
  events_.push_back({Kind::YesNo, std::string(text), {}});
  if (yes_no_.empty()) return false;
  bool yes = yes_no_.front();
  yes_no_.pop_front();
  return yes;
}

void ScriptedDialogs::ErrorReport(std::string_view report) {
  events_.push_back({Kind::ErrorReport, std::string(report), {}});
}

namespace {
std::vector<std::string> TextsOf(const std::vector<ScriptedDialogs::Event>& events, ScriptedDialogs::Kind kind) {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e.kind == kind) out.push_back(e.text);
  return out;
}
}  // namespace

std::vector<std::string> ScriptedDialogs::Messages() const { return TextsOf(events_, Kind::Message); }
std::vector<std::string> ScriptedDialogs::Reports() const { return TextsOf(events_, Kind::ErrorReport); }
std::vector<std::string> ScriptedDialogs::Prompts() const { return TextsOf(events_, Kind::Input); }

}  // namespace core
