// Files and folders dropped onto the file list, and which drag data the list takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QList>
#include <QStringList>
#include <QUrl>

#include "core/dialogs.h"
#include "file_list/file_list_model.h"
#include "file_list/folder_scan.h"

namespace file_list {

// True when the drag data is a file list: it offers "text/uri-list" and every URL in it is a
// local file. Anything else (text from an editor, web links) is refused with the no-drop effect.
bool AcceptsDragData(const QStringList& formats, const QList<QUrl>& urls);

// The local paths of a dropped file list, in its order, as the file system names them.
std::vector<std::string> DroppedPaths(const QList<QUrl>& urls);

// Appends what was dropped, first to last: a folder expands to every file of its tree
// (AddFolderTree with "*.*", each folder on its own); any other name is appended exactly as
// given, whether it exists or not. A failure is reported under Form1.ListView1_OLEDragDrop and
// the next name is handled.
void DropPaths(const std::vector<std::string>& paths, const AppendFn& append, core::Dialogs& dialogs,
               const YieldFn& yield = {});

}  // namespace file_list
