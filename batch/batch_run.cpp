// The "Start Deleting" run over every listed file, and the "Help" message.
#include "batch/batch_run.h"

#include <functional>
#include <optional>
#include <string>

#include "batch/catalogue.h"
#include "batch/numbers.h"
#include "batch/run_texts.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/step_trap.h"

namespace batch {
namespace {

class Prompts {
 public:
  Prompts(core::Dialogs& dialogs, core::StepTrap& trap) : dialogs_(dialogs), trap_(trap) {}

  // Each loop returns the accepted text, or nullopt when the user cancelled.

  // Steps first to first + 10 (112 to 122).
  std::optional<std::string> AskX(int first) {
    for (;;) {
      auto answer = Ask(first, kPromptX, kTitleX);
      NumberCheck check = answer ? ReadTypedNumber(*answer).check : NumberCheck::NotNumeric;
      // A cancel is not numeric either, so it is told so before the run ends.
      if (check == NumberCheck::NotNumeric) Show(first + 2, kMustBeNumeric);
      if (check == NumberCheck::OutOfRange) Show(first + 4, kMustBeInRange);
      if (!answer) return std::nullopt;
      if (check == NumberCheck::Ok) return answer;
    }
  }

  // Steps first to first + 10 (124 to 134). A cancel is handled as at the X prompt: told, then
  // the run ends.
  std::optional<std::string> AskY(int first, const std::string& x_typed) {
    const std::int16_t x = ReadTypedNumber(x_typed).value;
    for (;;) {
      auto answer = Ask(first, kPromptY, kTitleY);
      TypedNumber y = answer ? ReadTypedNumber(*answer) : TypedNumber{};
      bool less = y.check == NumberCheck::Ok && y.value < x;
      if (y.check == NumberCheck::NotNumeric) Show(first + 2, kMustBeNumeric);
      if (y.check == NumberCheck::OutOfRange) Show(first + 4, kMustBeInRange);
      if (less) Show(first + 6, std::string(kYMustBeGreater) + x_typed);
      if (!answer) return std::nullopt;
      if (y.check == NumberCheck::Ok && !less) return answer;
    }
  }

  // Steps first to first + 6: 136, 152 or 168.
  std::optional<std::string> AskN(int first) {
    for (;;) {
      auto answer = Ask(first, kPromptN, kTitleN);
      if (!answer) return std::nullopt;
      NumberCheck check = ReadTypedNumber(*answer).check;
      if (check == NumberCheck::Ok) return answer;
      if (check == NumberCheck::OutOfRange) Show(first + 2, kMustBeInRange);
    }
  }

  // Steps first to first + 6: 144 or 160.
  std::optional<std::string> AskCharacter(int first) {
    for (;;) {
      auto answer = Ask(first, kPromptCharacter, kTitleCharacter);
      if (!answer) return std::nullopt;
      if (!answer->empty()) return answer;
    }
  }

 private:
  std::optional<std::string> Ask(int step, std::string_view prompt, std::string_view title) {
    std::optional<std::string> answer;
    // A box that fails to show counts as a cancel: asking again would fail the same way forever.
    if (!trap_.Step(step, [&] { answer = dialogs_.InputBox(prompt, title); })) return std::nullopt;
    return answer;
  }

  void Show(int step, std::string_view text) {
    trap_.Step(step, [&] { dialogs_.Message(text); });
  }

  core::Dialogs& dialogs_;
  core::StepTrap& trap_;
};

// Asks what the selected option needs, at the steps its catalogue entry gives (within 110 to
// 174). nullopt when a prompt was cancelled.
std::optional<Answers> AskParameters(std::string_view selector, Prompts& prompts) {
  Answers answers;
  auto index = OptionIndex(selector);
  if (!index) return answers;
  const OptionSpec& option = Options()[*index];
  const int first = option.prompt_step;
  switch (option.prompts) {
    case OptionPrompts::XAndY: {
      auto x = prompts.AskX(first);
      if (!x) return std::nullopt;
      answers.x = *x;
      auto y = prompts.AskY(first + 12, answers.x);
      if (!y) return std::nullopt;
      answers.y = *y;
      break;
    }
    case OptionPrompts::N:
    case OptionPrompts::NAndCharacter: {
      auto n = prompts.AskN(first);
      if (!n) return std::nullopt;
      answers.n = *n;
      if (option.prompts == OptionPrompts::N) break;
      auto character = prompts.AskCharacter(first + 8);
      if (!character) return std::nullopt;
      answers.character = *character;
      break;
    }
    case OptionPrompts::None: break;
  }
  return answers;
}

// The engines take 16-bit numbers; a text that does not convert never reaches them.
std::int16_t Convert(std::string_view typed, std::string_view name) {
  TypedNumber number = ReadTypedNumber(typed);
  if (number.check != NumberCheck::Ok)
    throw core::Error(std::string(name) + " must be a number from -32768 to 32767, not '" + std::string(typed) + "'");
  return number.value;
}

// The part after the last "." (the whole path without one), in upper case. Only ASCII letters
// change: the extensions compared with are ASCII, and no other letter may turn into one of them.
std::string UpperExtension(std::string_view path) {
  auto dot = path.rfind('.');
  std::string ext(dot == std::string_view::npos ? path : path.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

// Clears the run-under-way flag on every way out of the run.
class RunningFlag {
 public:
  explicit RunningFlag(bool& flag) : flag_(flag) {}
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;
  ~RunningFlag() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

BatchRun::BatchRun(RunHost& host, core::Dialogs& dialogs, Engines& engines)
    : host_(host), dialogs_(dialogs), engines_(engines) {}

void BatchRun::PushButton3_Click() {
  Go([this](core::StepTrap& trap) {
    std::optional<Answers> answers;
    trap.Step(110, [&] {
      Prompts prompts(dialogs_, trap);
      answers = AskParameters(host_.SelectorText(), prompts);
    });
    return answers;
  });
}

std::optional<Refusal> BatchRun::Run(const Answers& given) {
  std::optional<Refusal> refusal;
  Go([&](core::StepTrap& trap) -> std::optional<Answers> {
    trap.Step(110, [&] {
      if (const auto index = OptionIndex(host_.SelectorText())) refusal = CheckAnswers(Options()[*index], given);
    });
    if (refusal) return std::nullopt;
    return given;
  });
  return refusal;
}

void BatchRun::Go(const std::function<std::optional<Answers>(core::StepTrap&)>& obtain_answers) {
  core::StepTrap trap(dialogs_, std::string(kRunLocation));
  auto show = [&](int step, std::string_view text) { trap.Step(step, [&] { dialogs_.Message(text); }); };

  if (running_) return;  // step 100

  bool output_ok = true;  // a failing check goes on with the next step
  trap.Step(102, [&] { output_ok = core::IsFolder(host_.FolderText()) || host_.SaveInPlace(); });
  if (!output_ok) {
    show(276, kNoOutputFolder);
    return;
  }

  running_ = true;  // step 104
  RunningFlag clear_on_exit(running_);

  bool empty = false;
  trap.Step(106, [&] {
    empty = host_.ListCount() <= 0;
    if (!empty) host_.SetBusy(true);
  });
  if (empty) {
    show(274, kNoInputFiles);
    return;
  }

  const std::optional<Answers> answers = obtain_answers(trap);  // nullopt: cancelled (steps 108 to 174)
  if (!answers) {                                               // step 176
    trap.Step(176, [&] { host_.SetBusy(false); });
    return;
  }

  std::int64_t count = 0;
  trap.Step(178, [&] { count = host_.ListCount(); });
  const core::EngineContext ctx{host_, dialogs_};
  for (std::int64_t i = 1; i <= count; ++i) {
    trap.Step(180, [&] {
      // The bar also says which file of how many, so a long run shows that it moves.
      host_.SetProgressText(std::to_string(i) + std::string(kFileOfCount) + std::to_string(count));
      host_.SetProgress(static_cast<double>(i) / static_cast<double>(count) * 100.0);
    });
    std::string path;
    trap.Step(182, [&] { path = host_.ListItem(i); });
    const std::string ext = UpperExtension(path);  // steps 184, 186

    if (ext == "TXT" || ext == "CSV") {  // step 188
      std::optional<int> index;
      trap.Step(190, [&] { index = OptionIndex(host_.SelectorText()); });
      if (!index) continue;
      const OptionSpec& option = Options()[*index];
      const bool csv = ext == "CSV";
      trap.Step(csv ? option.csv_step : option.txt_step, [&] {
        const std::string_view delimiter = DelimiterFor(option, ext, answers->character);
        switch (option.operation) {
          case TextOperation::DeleteStartXY:
            engines_.DeleteStartXY(path, Convert(answers->x, "X"), Convert(answers->y, "Y"), delimiter, ctx);
            break;
          case TextOperation::DeleteNthColumn:
            engines_.DeleteNthColumn(path, Convert(answers->n, "N"), delimiter, ctx);
            break;
          case TextOperation::DeleteAfterXCharText:
          case TextOperation::DeleteBeforeXCharText: {
            const std::int16_t n = option.prompts == OptionPrompts::NAndCharacter ? Convert(answers->n, "N")
                                                                                  : static_cast<std::int16_t>(option.n);
            if (option.operation == TextOperation::DeleteAfterXCharText)
              engines_.DeleteAfterXCharText(path, n, delimiter, ctx);
            else
              engines_.DeleteBeforeXCharText(path, n, delimiter, ctx);
            break;
          }
        }
      });
    } else if (ext == "XLS" || ext == "XLSX" || ext == "ODS") {  // step 260
      std::optional<int> index;
      trap.Step(262, [&] { index = OptionIndex(host_.SelectorText()); });
      if (!index) continue;
      // Only the column options apply to workbooks; the others leave them untouched.
      const OptionSpec& option = Options()[*index];
      switch (option.workbook) {
        case WorkbookOperation::DeleteStartXY:
          trap.Step(option.workbook_step, [&] {
            engines_.DeleteStartXYExcel(path, Convert(answers->x, "X"), Convert(answers->y, "Y"), ctx);
          });
          break;
        case WorkbookOperation::DeleteNthColumn:
          trap.Step(option.workbook_step, [&] { engines_.DeleteNthColumnExcel(path, Convert(answers->n, "N"), ctx); });
          break;
        case WorkbookOperation::None: break;
      }
    }
  }
  trap.Step(268, [&] { host_.SetBusy(false); });
  trap.Step(270, [&] {
    host_.SetProgress(0);
    host_.SetProgressText(kIdleProgressText);
  });
  show(272, kDone);
}  // step 278: the flag is cleared on the way out

void BatchRun::PushButton4_Click() {
  core::StepTrap trap(dialogs_, std::string(kHelpLocation));
  trap.Step(100, [&] { dialogs_.Message(kHelp); });
}

}  // namespace batch
