// "Add File(s)": the open dialog's selection appended to the file list, without the window.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialogs.h"
#include "file_list/file_list_model.h"

namespace file_list {

struct FileFilter {
  std::string_view description;  // what the dialog shows
  std::string_view patterns;     // ";"-separated
};

inline constexpr std::string_view kAddFilesTitle = "Add File(s) - Hold Ctrl or Shift to select multiple files";
// In this order; the first is selected when the dialog opens.
inline constexpr std::array<FileFilter, 2> kAddFilesFilters{{
    {"Supported Files (*.csv;*.xl*;*.ods;*.txt)", "*.csv;*.xl*;*.ods;*.txt"},
    {"All Files (*.*)", "*.*"},
}};

// The longest selection the dialog hands back, in characters (code points) of its result text.
inline constexpr std::size_t kMaxSelectionTextLength = 30000;

inline constexpr std::string_view kTooManyFilesMessage =
    "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.";

// The file-open dialog with multiple selection. The window shows QFileDialog.
class OpenFilesDialog {
 public:
  virtual ~OpenFilesDialog() = default;
  // The full paths chosen, in the dialog's order; empty when cancelled.
  virtual std::vector<std::string> GetOpenFileNames(std::string_view title,
                                                    const std::array<FileFilter, 2>& filters) = 0;
};

// A filter as QFileDialog takes it: the description as shown, then the patterns in the form Qt
// reads ("(*.csv *.xl* *.txt)"). With QFileDialog::HideNameFilterDetails the dialog shows only
// the description.
std::string QtNameFilter(const FileFilter& filter);

// A selection in the form the classic dialog returns it: one file is its path; several are their
// folder followed by the names.
struct Selection {
  std::string folder;              // empty for one file
  std::vector<std::string> names;  // one file: its whole path
};
Selection SplitSelection(const std::vector<std::string>& paths);

// The length of the dialog's result text for a selection: the folder, then for each name one
// separator and the name; one file alone is its path. Counted in code points.
std::size_t SelectionTextLength(const Selection& selection);

// The paths a selection adds: one file as returned, several joined to their folder through
// FixBackslashes.
std::vector<std::string> SelectionPaths(const Selection& selection);

// "Add File(s)": shows the dialog and appends the chosen files in order. A cancel adds nothing;
// a selection longer than kMaxSelectionTextLength shows kTooManyFilesMessage and adds nothing.
// Failures are reported under Form1.PushButton1_Click.
void AddFiles(OpenFilesDialog& dialog, const AppendFn& append, core::Dialogs& dialogs);

}  // namespace file_list
