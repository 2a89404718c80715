// The open-files dialog and the folder dialogs of the file list, shown with Qt.
#include "app/qt_file_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

#include "app/main_module.h"
#include "app/qt_dialogs.h"

namespace app {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Paths go back as the file system names them.
std::string PathBytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

std::vector<std::string> QtOpenFilesDialog::GetOpenFileNames(std::string_view title,
                                                             const std::array<file_list::FileFilter, 2>& filters) {
  ArrowWhileOpen arrow;
  QFileDialog dialog(owner_, Text(title));
  dialog.setObjectName(QStringLiteral("CommonDialog1"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Each description already names its patterns.
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  QStringList names;
  for (const file_list::FileFilter& filter : filters) names << Text(file_list::QtNameFilter(filter));
  dialog.setNameFilters(names);
  dialog.selectNameFilter(names.front());
  if (dialog.exec() != QDialog::Accepted) return {};
  std::vector<std::string> chosen;
  for (const QString& file : dialog.selectedFiles()) chosen.push_back(PathBytes(file));
  return chosen;
}

std::optional<std::string> QtFolderDialogs::BrowseForFolder(std::string_view title, std::string_view preselect) {
  ArrowWhileOpen arrow;
  QFileDialog dialog(owner_, Text(title));
  dialog.setObjectName(QStringLiteral("BrowseForFolder"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  const QString start = QFile::decodeName(QByteArray(preselect.data(), static_cast<qsizetype>(preselect.size())));
  if (!start.isEmpty() && QFileInfo(start).isDir()) dialog.setDirectory(start);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return PathBytes(chosen.front());
}

std::optional<std::string> QtFolderDialogs::InputBoxWithDefault(std::string_view prompt, std::string_view title,
                                                                std::string_view default_text) {
  ArrowWhileOpen arrow;
  QInputDialog dialog(owner_);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(title.empty() ? QString::fromStdString(AppTitle()) : Text(title));
  dialog.setLabelText(ReportAsLines(prompt));
  dialog.setTextValue(Text(default_text));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue().toStdString();
}

}  // namespace app
