// "Add All File(s) In Folder" and the "..." button of the output folder, without the window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/dialogs.h"
#include "file_list/file_list_model.h"
#include "file_list/folder_scan.h"
#include "file_list/settings_store.h"

namespace file_list {

// The two dialogs of the folder buttons that core::Dialogs does not offer.
class FolderDialogs {
 public:
  virtual ~FolderDialogs() = default;
  // The folder browser, opened on `preselect` when that is a folder; nullopt or an empty text
  // when cancelled.
  virtual std::optional<std::string> BrowseForFolder(std::string_view title, std::string_view preselect) = 0;
  // An input box whose entry starts as `default_text`; nullopt when cancelled.
  virtual std::optional<std::string> InputBoxWithDefault(std::string_view prompt, std::string_view title,
                                                         std::string_view default_text) = 0;
};

inline constexpr std::string_view kExtensionPrompt =
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)";
inline constexpr std::string_view kBrowseTitle = "Please select folder:";
inline constexpr std::string_view kExtensionKey = "Extension";
inline constexpr std::string_view kExtensionDefault = "txt";
inline constexpr std::string_view kLastFolderKey = "LastFolder";

// The window's part in a scan: processing pending events, and the hourglass on and off.
struct ScanHooks {
  YieldFn yield;
  std::function<void(bool busy)> set_busy;
};

// The pattern a scan uses for an answer to the extension prompt: "*." and the answer without a
// leading "*." or ".", so "csv", ".csv" and "*.csv" give "*.csv"; "*" gives "*.*".
std::string ScanPattern(std::string_view extension);

// "Add All File(s) In Folder": asks for the extension (stored when not empty) and the folder
// (stored as "LastFolder"), then appends every matching file of the folder tree, busy meanwhile.
// A cancel at either question stops with nothing added. Failures are reported under
// Form1.PushButton2_Click; the busy state always ends.
void AddAllFilesInFolder(const AppendFn& append, SettingsStore& settings, FolderDialogs& folder_dialogs,
                         core::Dialogs& dialogs, const ScanHooks& hooks);

// The output folder text for a chosen folder: with one trailing separator added unless it has one.
std::string OutputFolderText(std::string_view chosen);

// "...": lets the user choose the output folder, starting at "LastFolder" (which it never
// writes), and hands the new text of the folder box to `set_folder_text`. Failures are reported
// under Form1.PushButton7_Click.
void ChooseOutputFolder(SettingsStore& settings, FolderDialogs& folder_dialogs, core::Dialogs& dialogs,
                        const std::function<void(std::string_view text)>& set_folder_text);

}  // namespace file_list
