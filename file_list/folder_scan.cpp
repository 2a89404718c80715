// The recursive folder scan: subfolder collection, per-folder file listing, and the tree add.
#include "file_list/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "core/paths.h"
#include "core/step_trap.h"
#include "core/unique_fd.h"
#include "file_list/name_rules.h"

namespace file_list {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::vector<std::string> SortedForListing(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return ComesBeforeInListing(a, b); });
  return names;
}

// Whether a listed entry is a regular file; the entry's type saves a stat in the common case.
bool IsRegularFileAt(int dir_fd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG: return true;
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat st {};
      return ::fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    default: return false;
  }
}

// A folder that cannot be listed because it is out of reach is dropped from the collection; any
// other listing failure only ends that folder's listing.
bool DropsFolder(int error) { return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR; }

// The folders met in one scan, by device and inode.
class SeenFolders {
 public:
  bool Insert(const struct stat& st) { return ids_.emplace(st.st_dev, st.st_ino).second; }

 private:
  std::set<std::pair<dev_t, ino_t>> ids_;
};

void Yield(const YieldFn& yield) {
  if (yield) yield();
}

class SubfolderCollector {
 public:
  SubfolderCollector(core::Dialogs& dialogs, const YieldFn& yield)
      : trap_(dialogs, std::string(kScanLocation), std::string(kScanProjectPrefix)), yield_(yield) {}

  std::vector<std::string> Collect(std::vector<std::string> folders, bool recurse) {
    LevelListing first = ListLevel(std::move(folders), true);
    // The folders handed in stay, folder or not; only what the scan found is checked again.
    std::vector<std::string> result = std::move(first.kept);
    std::vector<std::string> pending = std::move(first.below);
    while (!pending.empty()) {
      LevelListing level;
      if (recurse) {
        level = ListLevel(std::move(pending), false);
      } else {
        level.kept = std::move(pending);
      }
      for (std::string& entry : level.kept) {
        trap_.Step(114, [&] { Yield(yield_); });
        bool still_folder = false;
        trap_.Step(116, [&] { still_folder = core::IsFolder(entry); });
        if (still_folder) result.push_back(std::move(entry));
      }
      pending = std::move(level.below);
    }
    return result;
  }

 private:
  struct LevelListing {
    std::vector<std::string> kept;   // the level, less the folders that could not be reached
    std::vector<std::string> below;  // their subfolders, in order
  };

  LevelListing ListLevel(std::vector<std::string> level, bool given) {
    LevelListing out;
    for (std::string& entry : level) {
      bool keep = true;
      bool enter = false;
      trap_.Step(102, [&] { enter = core::IsFolder(entry); });
      if (enter && entry.size() < kMaxFolderPathLength) {
        trap_.Step(106, [&] { Yield(yield_); });
        trap_.Step(108, [&] {
          Subfolders found = ListSubfolders(entry, given);
          keep = found.keep_entry;
          for (std::string& sub : found.entries) out.below.push_back(std::move(sub));
        });
      }
      if (keep) out.kept.push_back(std::move(entry));
    }
    return out;
  }

  struct Subfolders {
    std::vector<std::string> entries;  // entry + name + "/" for each subfolder
    bool keep_entry = true;            // false when the entry is to leave the collection
  };

  Subfolders ListSubfolders(const std::string& entry, bool given) {
    Subfolders out;
    if (HasNul(entry)) return {{}, false};
    core::UniqueFd folder(::open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return {{}, !DropsFolder(errno)};
    DirHandle dir(::fdopendir(folder.get()));
    if (!dir) return {{}, !DropsFolder(errno)};
    const int fd = folder.Release();  // the folder handle closes it now
    if (given) {
      struct stat st {};
      // A folder handed in twice is listed once.
      if (::fstat(fd, &st) == 0 && !seen_.Insert(st)) return out;
    }
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      const dirent* item = ::readdir(dir.get());
      if (item == nullptr) {
        if (errno != 0) out.keep_entry = !DropsFolder(errno);
        break;
      }
      const std::string_view name(item->d_name);
      if (name == "." || name == "..") continue;
      if (item->d_type != DT_DIR && item->d_type != DT_UNKNOWN) continue;
      struct stat st {};
      // Not following links: a link to a folder is not entered, so links cannot make a loop.
      if (::fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
      trap_.Step(110, [&] { Yield(yield_); });
      if (name.size() >= kMaxFolderNameLength || HasInvalidNameChars(name)) continue;
      if (!seen_.Insert(st)) continue;
      names.emplace_back(name);
    }
    out.entries.reserve(names.size());
    for (const auto& name : SortedForListing(std::move(names))) out.entries.push_back(entry + name + '/');
    return out;
  }

  core::StepTrap trap_;
  const YieldFn& yield_;
  SeenFolders seen_;
};

}  // namespace

bool CanOpenFile(std::string_view path) {
  if (path.empty() || HasNul(path)) return false;
  struct stat st {};
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsHiddenName(std::string_view name) { return name.starts_with('.'); }

std::vector<std::string> ListFiles(std::string_view folder, std::string_view pattern) {
  if (folder.empty() || HasNul(folder)) return {};
  std::string path(folder);
  if (path.back() != '/') path += '/';
  DirHandle dir(::opendir(path.c_str()));
  if (!dir) return {};
  const int fd = ::dirfd(dir.get());
  // In a folder that can be read but not searched no file can be opened.
  if (::faccessat(fd, ".", X_OK, AT_EACCESS) != 0) return {};
  const WildcardPattern matcher(pattern);
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string_view name(item->d_name);
    if (name == "." || name == "..") continue;
    if (!matcher.Matches(name) || !IsRegularFileAt(fd, *item)) continue;
    names.emplace_back(name);
  }
  return SortedForListing(std::move(names));
}

std::vector<std::string> GetSubDirectories2016(std::vector<std::string> folders, bool recurse, core::Dialogs& dialogs,
                                               const YieldFn& yield) {
  return SubfolderCollector(dialogs, yield).Collect(std::move(folders), recurse);
}

std::string FolderEntry(std::string_view folder) {
  if (folder.empty()) return {};
  const std::size_t last = folder.find_last_not_of('/');
  if (last == std::string_view::npos) return "/";
  std::string entry(folder.substr(0, last + 1));
  entry += '/';
  return entry;
}

void AddFolderTree(std::string_view folder, std::string_view pattern, const AppendFn& append, core::Dialogs& dialogs,
                   const YieldFn& yield) {
  const std::string entry = FolderEntry(folder);
  if (entry.empty()) return;
  const std::vector<std::string> folders = GetSubDirectories2016({entry}, true, dialogs, yield);
  for (const std::string& collected : folders) {
    // The file listing of a large tree takes as long as the collection: keep the window alive.
    Yield(yield);
    const std::string_view path = std::string_view(collected).substr(0, collected.size() - 1);
    for (const std::string& name : ListFiles(collected, pattern)) {
      if (name.starts_with('~') || IsHiddenName(name)) continue;
      std::string full;
      full.reserve(path.size() + 1 + name.size());
      full.append(path).append("/").append(name);
      append(core::FixBackslashes(full));
    }
  }
}

}  // namespace file_list
