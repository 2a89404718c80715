// The 28 delete options: display texts, engines, delimiters and prompts.
#include "batch/catalogue.h"

namespace batch {
namespace {

using Op = TextOperation;
using P = OptionPrompts;

constexpr std::string_view kTab = "\t";

constexpr std::array<OptionSpec, kOptionCount> kOptions{{
    {"Delete Between Start X Column and End Y Column", Op::DeleteStartXY, P::XAndY, 0, ""},
    {"Delete Nth Column", Op::DeleteNthColumn, P::N, 0, ""},
    {"Delete Everything After 1st Space", Op::DeleteAfterXCharText, P::None, 1, " "},
    {"Delete Everything After 2nd Space", Op::DeleteAfterXCharText, P::None, 2, " "},
    {"Delete Everything After 3rd Space", Op::DeleteAfterXCharText, P::None, 3, " "},
    {"Delete Everything After 1st Comma", Op::DeleteAfterXCharText, P::None, 1, ","},
    {"Delete Everything After 2nd Comma", Op::DeleteAfterXCharText, P::None, 2, ","},
    {"Delete Everything After 3rd Comma", Op::DeleteAfterXCharText, P::None, 3, ","},
    {"Delete Everything After 1st Comma-space", Op::DeleteAfterXCharText, P::None, 1, ", "},
    {"Delete Everything After 2nd Comma-space", Op::DeleteAfterXCharText, P::None, 2, ", "},
    {"Delete Everything After 3rd Comma-space", Op::DeleteAfterXCharText, P::None, 3, ", "},
    {"Delete Everything After 1st Tab", Op::DeleteAfterXCharText, P::None, 1, kTab},
    {"Delete Everything After 2nd Tab", Op::DeleteAfterXCharText, P::None, 2, kTab},
    {"Delete Everything After 3rd Tab", Op::DeleteAfterXCharText, P::None, 3, kTab},
    {"Delete Everything After Nth Specified Character", Op::DeleteAfterXCharText, P::NAndCharacter, 0, ""},
    {"Delete Everything Before 1st Space", Op::DeleteBeforeXCharText, P::None, 1, " "},
    {"Delete Everything Before 2nd Space", Op::DeleteBeforeXCharText, P::None, 2, " "},
    {"Delete Everything Before 3rd Space", Op::DeleteBeforeXCharText, P::None, 3, " "},
    {"Delete Everything Before 1st Comma", Op::DeleteBeforeXCharText, P::None, 1, ","},
    {"Delete Everything Before 2nd Comma", Op::DeleteBeforeXCharText, P::None, 2, ","},
    {"Delete Everything Before 3rd Comma", Op::DeleteBeforeXCharText, P::None, 3, ","},
    {"Delete Everything Before 1st Comma-space", Op::DeleteBeforeXCharText, P::None, 1, ", "},
    {"Delete Everything Before 2nd Comma-space", Op::DeleteBeforeXCharText, P::None, 2, ", "},
    {"Delete Everything Before 3rd Comma-space", Op::DeleteBeforeXCharText, P::None, 3, ", "},
    {"Delete Everything Before 1st Tab", Op::DeleteBeforeXCharText, P::None, 1, kTab},
    {"Delete Everything Before 2nd Tab", Op::DeleteBeforeXCharText, P::None, 2, kTab},
    {"Delete Everything Before 3rd Tab", Op::DeleteBeforeXCharText, P::None, 3, kTab},
    {"Delete Everything Before Nth Specified Character", Op::DeleteBeforeXCharText, P::NAndCharacter, 0, ""},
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
