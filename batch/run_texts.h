// The prompts, titles and messages of the run, shared by the window and the command line.
#pragma once

#include <string_view>

namespace batch {

inline constexpr std::string_view kPromptX = "Enter X: ";
inline constexpr std::string_view kTitleX = "Input X";
inline constexpr std::string_view kPromptY = "Enter Y: ";
inline constexpr std::string_view kTitleY = "Input Y";
inline constexpr std::string_view kPromptN = "Enter Nth: ";
inline constexpr std::string_view kTitleN = "Input Nth";
inline constexpr std::string_view kPromptCharacter = "Enter character: ";
inline constexpr std::string_view kTitleCharacter = "Input Character";

inline constexpr std::string_view kMustBeNumeric = "Must be a numeric entry.";
// Followed by X as the user typed it.
inline constexpr std::string_view kYMustBeGreater = "Y must be greater than ";
inline constexpr std::string_view kMustBeInRange = "Must be a number from -32768 to 32767.";
// Said where the character prompt's empty answer cannot just be asked again (the command line).
inline constexpr std::string_view kMustNotBeEmpty = "Must not be empty.";
inline constexpr std::string_view kNoOutputFolder = "Folder does not exist. Please select another folder.";
inline constexpr std::string_view kNoInputFiles = "You forgot to select input file.";
inline constexpr std::string_view kDone = "Done.";
inline constexpr std::string_view kIdleProgressText = "Progress Bar";
// The bar's text while a run is under way: the file's position, this, and the number of files.
inline constexpr std::string_view kFileOfCount = " of ";
inline constexpr std::string_view kHelp =
    "'Delete Everything After/Before...' are applicable only for txt and csv files.";

inline constexpr std::string_view kRunLocation = "Form1.PushButton3_Click";
inline constexpr std::string_view kHelpLocation = "Form1.PushButton4_Click";

}  // namespace batch
