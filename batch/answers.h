// What the user answers at the run's prompts, and the checks those answers must pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "batch/catalogue.h"

namespace batch {

// The texts typed at the prompts, kept as typed; they are converted again at every engine call.
// Only those the option's prompts ask for mean anything.
struct Answers {
  std::string x;
  std::string y;
  std::string n;
  std::string character;
};

enum class AnswerField { X, Y, N, Character };

// An answer the prompts would not accept, and the words they use for it.
struct Refusal {
  AnswerField field;
  std::string why;
};

// Each answer the option needs, checked in the order the prompts ask for them, as the prompts
// check them: the first refused one, or nullopt when all are accepted.
std::optional<Refusal> CheckAnswers(const OptionSpec& option, const Answers& answers);

}  // namespace batch
