// Files and folders dropped onto the file list, and which drag data the list takes.
#include "file_list/drops.h"

#include <QFile>

#include "core/paths.h"
#include "core/step_trap.h"

namespace file_list {
namespace {

bool IsLocalFileUrl(const QUrl& url) {
  if (!url.isValid() || !url.isLocalFile()) return false;
  // A file URL naming another machine is not a file here.
  const QString host = url.host();
  return host.isEmpty() || host.compare(u"localhost", Qt::CaseInsensitive) == 0;
}

}  // namespace

bool AcceptsDragData(const QStringList& formats, const QList<QUrl>& urls) {
  if (!formats.contains(u"text/uri-list") || urls.isEmpty()) return false;
  for (const QUrl& url : urls) {
    if (!IsLocalFileUrl(url)) return false;
  }
  return true;
}

std::vector<std::string> DroppedPaths(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(urls.size()));
  for (const QUrl& url : urls) {
    if (!IsLocalFileUrl(url)) continue;
    const QByteArray name = QFile::encodeName(url.toLocalFile());
    if (!name.isEmpty()) paths.emplace_back(name.constData(), static_cast<std::size_t>(name.size()));
  }
  return paths;
}

void DropPaths(const std::vector<std::string>& paths, const AppendFn& append, core::Dialogs& dialogs,
               const YieldFn& yield) {
  core::StepTrap trap(dialogs, "Form1.ListView1_OLEDragDrop");
  for (const std::string& path : paths) {
    trap.Step(100, [&] {
      if (core::IsFolder(path)) {
        AddFolderTree(path, "*.*", append, dialogs, yield);
      } else {
        append(path);
      }
    });
  }
}

}  // namespace file_list
