// The 28 delete options, in selector order.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace batch {

inline constexpr int kOptionCount = 28;

// Display texts, index = selector index = the stored "Combo" value.
const std::array<std::string_view, kOptionCount>& OptionTexts();

// The index of an exact display text, or nullopt.
std::optional<int> OptionIndex(std::string_view text);

// The text-engine procedure an option calls for TXT and CSV files.
enum class TextOperation { DeleteStartXY, DeleteNthColumn, DeleteAfterXCharText, DeleteBeforeXCharText };

// What the run asks for before the first file.
enum class OptionPrompts { None, XAndY, N, NAndCharacter };

// The spreadsheet-engine procedure an option calls for XLS and XLSX files; None leaves workbooks
// untouched.
enum class WorkbookOperation { None, DeleteStartXY, DeleteNthColumn };

struct OptionSpec {
  std::string_view text;
  TextOperation operation;
  OptionPrompts prompts;
  // The occurrence number handed to the engine; 0 where N is asked or no number applies.
  int n;
  // The delimiter handed to the engine; empty where it is typed at the character prompt or
  // follows the file type (see DelimiterFor).
  std::string_view delimiter;
  WorkbookOperation workbook = WorkbookOperation::None;

  // Where the run's error reports place each part of the option (the step numbers of the run):
  // the first of its prompts (X at prompt_step, Y 12 later; N at prompt_step, the character 8
  // later; 0 without prompts), its text engine call for TXT and for CSV files, and its
  // spreadsheet engine call.
  int prompt_step = 0;
  int txt_step = 0;
  int csv_step = 0;
  int workbook_step = 0;
};

// Everything the run needs to know about each option, index = selector index.
const std::array<OptionSpec, kOptionCount>& Options();

// The delimiter an option uses for a file of the given upper-case extension ("TXT" or "CSV");
// `typed` is the text entered at the character prompt.
std::string_view DelimiterFor(const OptionSpec& option, std::string_view extension, std::string_view typed);

}  // namespace batch
