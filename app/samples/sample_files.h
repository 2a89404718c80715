// Recording the sample files at first start, and loading them into the file list on request.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QString>

#include "app/samples/scrambler.h"
#include "file_list/file_list_model.h"

class QSettings;

namespace core {
class Dialogs;
}

namespace samples {

inline constexpr std::string_view kSnapshotKey = "Snapshot";
// What the loader reads when no record was ever stored.
inline constexpr std::string_view kSnapshotDefault = "False";
inline constexpr std::string_view kSamplesFolderName = "Samples";
inline constexpr std::string_view kOpenFolderQuestion =
    "Would you like this software to open the folder where these sample files are stored "
    "(so that you can view them before working with them)?";
inline constexpr std::string_view kLoadLocation = "Form1.PushButton6_Click";

// The setting "Snapshot" as the window stores it. The record is kept as text whose characters
// are the scrambled bytes, one character per byte (Latin-1): the scrambled bytes are seldom
// valid UTF-8, and a text of codes 1..255 round-trips exactly through the settings store while
// every setting stays text.
struct SnapshotSetting {
  std::function<QString(const QString& fallback)> read;  // the stored text, or fallback when absent
  std::function<bool(const QString& value)> write;       // false when the store refused it
};

// "Snapshot" in the current group of `settings`, written through at once; `settings` must
// outlive the answer.
SnapshotSetting SnapshotIn(QSettings& settings);

// Shows a folder in the desktop's file manager (QDesktopServices::openUrl in the window); false
// when the request could not be made, for instance when no file manager is set up.
using OpenFolderFn = std::function<bool(const std::string& folder)>;

// Shown, followed by the folder, when the Samples folder could not be opened.
inline constexpr std::string_view kFolderNotOpened = "The folder could not be opened. The sample files are in:\n";

// program_dir + "/Samples", the folder the samples live in.
std::string SamplesFolder(std::string_view program_dir);

// Stores the scrambled, "|"-joined full paths of the files in the program's Samples folder, in
// the order ListFiles gives them. Start-up calls it while "Snapshot" is empty. A missing or empty
// folder stores nothing, so the next start tries again. When the store refuses the write, the
// previous text is put back and core::Error is thrown.
void RecordSampleFiles(std::string_view program_dir, const SnapshotSetting& snapshot, const Yield& yield = {});

// Appends every recorded sample that still exists and is not listed yet, then asks whether to
// open the Samples folder of the program as it is now, and opens it on Yes; when it cannot be
// opened, a message says where it is. Failures throw.
void AddSampleFiles(file_list::FileListModel& list, core::Dialogs& dialogs, const OpenFolderFn& open_folder,
                    std::string_view program_dir, const SnapshotSetting& snapshot, const Yield& yield = {});

// The "Load Sample/Example Files" button: AddSampleFiles as step 100 under the error report.
// A failure ends the loading; items appended before it stay in the list.
void PushButton6_Click(file_list::FileListModel& list, core::Dialogs& dialogs, const OpenFolderFn& open_folder,
                       std::string_view program_dir, const SnapshotSetting& snapshot, const Yield& yield = {});

}  // namespace samples
