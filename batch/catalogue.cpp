// The 28 delete options: display texts, engines, delimiters, prompts and the run's step numbers.
#include "batch/catalogue.h"

namespace batch {
namespace {

using Op = TextOperation;
using P = OptionPrompts;
using W = WorkbookOperation;

constexpr std::string_view kTab = "\t";

// text, text engine, prompts, fixed N, fixed delimiter, workbook engine,
// and the steps: first prompt, TXT call, CSV call, workbook call.
constexpr std::array<OptionSpec, kOptionCount> kOptions{{
    {"Delete Between Start X Column and End Y Column", Op::DeleteStartXY, P::XAndY, 0, "", W::DeleteStartXY, 112, 194,
     198, 264},
    {"Delete Nth Column", Op::DeleteNthColumn, P::N, 0, "", W::DeleteNthColumn, 168, 254, 258, 266},
    {"Delete Everything After 1st Space", Op::DeleteAfterXCharText, P::None, 1, " ", W::None, 0, 200, 200, 0},
    {"Delete Everything After 2nd Space", Op::DeleteAfterXCharText, P::None, 2, " ", W::None, 0, 202, 202, 0},
    {"Delete Everything After 3rd Space", Op::DeleteAfterXCharText, P::None, 3, " ", W::None, 0, 204, 204, 0},
    {"Delete Everything After 1st Comma", Op::DeleteAfterXCharText, P::None, 1, ",", W::None, 0, 206, 206, 0},
    {"Delete Everything After 2nd Comma", Op::DeleteAfterXCharText, P::None, 2, ",", W::None, 0, 208, 208, 0},
    {"Delete Everything After 3rd Comma", Op::DeleteAfterXCharText, P::None, 3, ",", W::None, 0, 210, 210, 0},
    {"Delete Everything After 1st Comma-space", Op::DeleteAfterXCharText, P::None, 1, ", ", W::None, 0, 212, 212, 0},
    {"Delete Everything After 2nd Comma-space", Op::DeleteAfterXCharText, P::None, 2, ", ", W::None, 0, 214, 214, 0},
    {"Delete Everything After 3rd Comma-space", Op::DeleteAfterXCharText, P::None, 3, ", ", W::None, 0, 216, 216, 0},
    {"Delete Everything After 1st Tab", Op::DeleteAfterXCharText, P::None, 1, kTab, W::None, 0, 218, 218, 0},
    {"Delete Everything After 2nd Tab", Op::DeleteAfterXCharText, P::None, 2, kTab, W::None, 0, 220, 220, 0},
    {"Delete Everything After 3rd Tab", Op::DeleteAfterXCharText, P::None, 3, kTab, W::None, 0, 222, 222, 0},
    {"Delete Everything After Nth Specified Character", Op::DeleteAfterXCharText, P::NAndCharacter, 0, "", W::None, 136,
     224, 224, 0},
    {"Delete Everything Before 1st Space", Op::DeleteBeforeXCharText, P::None, 1, " ", W::None, 0, 226, 226, 0},
    {"Delete Everything Before 2nd Space", Op::DeleteBeforeXCharText, P::None, 2, " ", W::None, 0, 228, 228, 0},
    {"Delete Everything Before 3rd Space", Op::DeleteBeforeXCharText, P::None, 3, " ", W::None, 0, 230, 230, 0},
    {"Delete Everything Before 1st Comma", Op::DeleteBeforeXCharText, P::None, 1, ",", W::None, 0, 232, 232, 0},
    {"Delete Everything Before 2nd Comma", Op::DeleteBeforeXCharText, P::None, 2, ",", W::None, 0, 234, 234, 0},
    {"Delete Everything Before 3rd Comma", Op::DeleteBeforeXCharText, P::None, 3, ",", W::None, 0, 236, 236, 0},
    {"Delete Everything Before 1st Comma-space", Op::DeleteBeforeXCharText, P::None, 1, ", ", W::None, 0, 238, 238, 0},
    {"Delete Everything Before 2nd Comma-space", Op::DeleteBeforeXCharText, P::None, 2, ", ", W::None, 0, 240, 240, 0},
    {"Delete Everything Before 3rd Comma-space", Op::DeleteBeforeXCharText, P::None, 3, ", ", W::None, 0, 242, 242, 0},
    {"Delete Everything Before 1st Tab", Op::DeleteBeforeXCharText, P::None, 1, kTab, W::None, 0, 244, 244, 0},
    {"Delete Everything Before 2nd Tab", Op::DeleteBeforeXCharText, P::None, 2, kTab, W::None, 0, 246, 246, 0},
    {"Delete Everything Before 3rd Tab", Op::DeleteBeforeXCharText, P::None, 3, kTab, W::None, 0, 248, 248, 0},
    {"Delete Everything Before Nth Specified Character", Op::DeleteBeforeXCharText, P::NAndCharacter, 0, "", W::None,
     152, 250, 250, 0},
}};

constexpr std::array<std::string_view, kOptionCount> MakeTexts() {
  std::array<std::string_view, kOptionCount> texts{};
  for (int i = 0; i < kOptionCount; ++i) texts[i] = kOptions[i].text;
  return texts;
}

constexpr std::array<std::string_view, kOptionCount> kTexts = MakeTexts();

}  // namespace

const std::array<std::string_view, kOptionCount>& OptionTexts() { return kTexts; }

const std::array<OptionSpec, kOptionCount>& Options() { return kOptions; }

std::optional<int> OptionIndex(std::string_view text) {
  for (int i = 0; i < kOptionCount; ++i)
    if (kTexts[i] == text) return i;
  return std::nullopt;
}

std::string_view DelimiterFor(const OptionSpec& option, std::string_view extension, std::string_view typed) {
  if (option.prompts == OptionPrompts::NAndCharacter) return typed;
  if (!option.delimiter.empty()) return option.delimiter;
  // The column options split TXT files at blanks and CSV files at commas.
  return extension == "CSV" ? std::string_view(",") : std::string_view(" ");
}

}  // namespace batch
