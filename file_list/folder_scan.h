// The recursive folder scan: subfolder collection, per-folder file listing, and the tree add.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialogs.h"
#include "file_list/file_list_model.h"

namespace file_list {

// Lets the window process pending events in the middle of a scan (QCoreApplication::
// processEvents in the window; empty or a no-op elsewhere).
using YieldFn = std::function<void()>;

// Where the subfolder collection reports a failure it cannot pass over.
inline constexpr std::string_view kScanLocation = "AddFolder.GetSubDirectories2016";
inline constexpr std::string_view kScanProjectPrefix = "Tamberlin2021/08/31.";

// A folder path (trailing separator included) this long or longer is not entered: the longest
// path the system accepts in one call (PATH_MAX) is 4095 bytes plus its terminating NUL.
inline constexpr std::size_t kMaxFolderPathLength = 4096;
// A subfolder name this long or longer is not collected (NAME_MAX is 255 bytes).
inline constexpr std::size_t kMaxFolderNameLength = 256;

// True when `path` names a regular file, following symbolic links. No read permission is
// needed: the test asks for no access to the content. Folders, missing paths, dangling links
// and special files (pipes, sockets, devices, which would block or never end when read) answer
// false.
bool CanOpenFile(std::string_view path);

// A file the scan passes over although it matches: a hidden file (its name starts with ".").
bool IsHiddenName(std::string_view name);

// The bare names of the files in `folder` that match `pattern` and pass CanOpenFile, hidden
// files included, in listing order (see ComesBeforeInListing). A folder that cannot be read
// gives no names.
std::vector<std::string> ListFiles(std::string_view folder, std::string_view pattern);

// `folders` (each ending in "/") followed by every folder below them, breadth first: all folders
// one level down, then two levels down, and so on; within a level grouped by parent in the
// parents' order, each parent's subfolders in listing order. With `recurse` false, only one
// level is added.
// Not collected: symbolic links to folders, a folder already collected in this call (by device
// and inode, so a tree that loops ends), names that are "." or "..", too long, or hold refused
// characters; and folders too deep to enter. A given folder that cannot be listed (no
// permission, vanished) is dropped from the answer without a message; one whose listing fails
// otherwise stays, with the subfolders read before the failure. Any other failure is shown as an
// error report under the scan's own location, and the scan goes on.
std::vector<std::string> GetSubDirectories2016(std::vector<std::string> folders, bool recurse, core::Dialogs& dialogs,
                                               const YieldFn& yield = {});

// Appends every file of `folder` and of all the folders below it whose name matches `pattern`,
// the folder's own files first, then level by level as GetSubDirectories2016 orders them.
// Names starting with "~" (lock and temporary files of office programs) and hidden files are
// passed over. Each path is the folder, a separator and the name, through FixBackslashes.
void AddFolderTree(std::string_view folder, std::string_view pattern, const AppendFn& append, core::Dialogs& dialogs,
                   const YieldFn& yield = {});

// The entry for a folder in a folder collection: the folder with exactly one trailing separator.
std::string FolderEntry(std::string_view folder);

}  // namespace file_list
