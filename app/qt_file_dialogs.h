// The open-files dialog and the folder dialogs of the file list, shown with Qt.
#pragma once

#include <QPointer>
#include <QWidget>

#include "file_list/add_files.h"
#include "file_list/folder_buttons.h"

namespace app {

// "Add File(s)": a QFileDialog choosing existing files, several at once.
class QtOpenFilesDialog final : public file_list::OpenFilesDialog {
 public:
  explicit QtOpenFilesDialog(QWidget* owner) : owner_(owner) {}
  std::vector<std::string> GetOpenFileNames(std::string_view title,
                                            const std::array<file_list::FileFilter, 2>& filters) override;

 private:
  QPointer<QWidget> owner_;
};

// The folder browser (a QFileDialog choosing a directory, opened in the preselected one) and the
// input box with a default text (QInputDialog).
class QtFolderDialogs final : public file_list::FolderDialogs {
 public:
  explicit QtFolderDialogs(QWidget* owner) : owner_(owner) {}
  std::optional<std::string> BrowseForFolder(std::string_view title, std::string_view preselect) override;
  std::optional<std::string> InputBoxWithDefault(std::string_view prompt, std::string_view title,
                                                 std::string_view default_text) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace app
