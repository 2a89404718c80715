// What the user answers at the run's prompts, and the checks those answers must pass.
#include "batch/answers.h"

#include "batch/numbers.h"
#include "batch/run_texts.h"

namespace batch {
namespace {

std::optional<std::string> NumberRefusal(std::string_view typed) {
  switch (ReadTypedNumber(typed).check) {
    case NumberCheck::NotNumeric: return std::string(kMustBeNumeric);
    case NumberCheck::OutOfRange: return std::string(kMustBeInRange);
    case NumberCheck::Ok: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Refusal> CheckAnswers(const OptionSpec& option, const Answers& answers) {
  switch (option.prompts) {
    case OptionPrompts::XAndY: {
      if (auto why = NumberRefusal(answers.x)) return Refusal{AnswerField::X, *why};
      if (auto why = NumberRefusal(answers.y)) return Refusal{AnswerField::Y, *why};
      if (ReadTypedNumber(answers.y).value < ReadTypedNumber(answers.x).value)
        return Refusal{AnswerField::Y, std::string(kYMustBeGreater) + answers.x};
      return std::nullopt;
    }
    case OptionPrompts::N:
    case OptionPrompts::NAndCharacter:
      if (auto why = NumberRefusal(answers.n)) return Refusal{AnswerField::N, *why};
      if (option.prompts == OptionPrompts::NAndCharacter && answers.character.empty())
        return Refusal{AnswerField::Character, std::string(kMustNotBeEmpty)};
      return std::nullopt;
    case OptionPrompts::None: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace batch
