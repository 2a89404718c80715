// Writes a file so that a failure leaves the destination as it was and nothing behind.
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "core/error.h"
#include "core/paths.h"
#include "core/unique_fd.h"
#include "core/write_guard.h"

namespace core {
namespace {

// Linux follows at most 40 links in one lookup; a longer chain is a loop.
constexpr int kMaxLinkHops = 40;

// Where a write lands and what it replaces.
struct Destination {
  std::string path;  // the final file, links followed
  std::string folder;
  bool replacing = false;
  struct stat existing {};
};

std::string ReadLink(const std::string& link, std::size_t size_hint) {
  std::string text(size_hint > 0 ? size_hint + 1 : 256, '\0');
  for (;;) {
    ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
    if (n < 0) throw Error(DescribeFileError("Cannot read the link", link, errno));
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

Destination Resolve(const std::string& target) {
  Destination d;
  d.path = target;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(d.path.c_str(), &st) != 0) {
      const int err = errno;
      if (hops > 0 && (err == ENOENT || err == ENOTDIR)) {
        throw Error("Cannot write '" + target + "': it is a link to '" + d.path + "', which does not exist");
      }
      // A new file; a missing or unwritable folder is reported when the temporary is made.
      if (hops > 0 && err != ENOENT) throw Error(DescribeFileError("Cannot write", target, err));
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (S_ISDIR(st.st_mode)) throw Error(DescribeFileError("Path is a folder", target, EISDIR));
      // A file without any write bit is read-only even for a user whom the system would let write.
      if ((st.st_mode & 0222) == 0) throw Error(DescribeFileError("Permission denied", target, EACCES));
      if (::access(d.path.c_str(), W_OK) != 0) throw Error(DescribeFileError("Permission denied", target, errno));
      d.replacing = true;
      d.existing = st;
      break;
    }
    if (hops == kMaxLinkHops) throw Error(DescribeFileError("Cannot write", target, ELOOP));
    std::string link = ReadLink(d.path, static_cast<std::size_t>(st.st_size));
    if (link.empty()) throw Error(DescribeFileError("Cannot write", target, ENOENT));
    if (link.front() != kSeparator) {
      std::string folder = FolderOf(d.path);
      if (!folder.empty()) link = (folder == "/" ? folder : folder + kSeparator) + link;
    }
    d.path = std::move(link);
  }
  d.folder = FolderOf(d.path);
  if (d.folder.empty()) d.folder = ".";
  return d;
}

[[noreturn]] void ThrowFolderError(const std::string& folder, int err) {
  if (err == ENOENT || err == ENOTDIR) throw Error(DescribeFileError("Path not found", folder, err));
  throw Error(DescribeFileError("Cannot write in folder", folder, err));
}

mode_t UmaskMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string RandomName() {
  thread_local std::mt19937_64 generator(std::random_device{}());
  return ".pellarine-" + std::to_string(generator() % 10'000'000'000ULL) + ".tmp";
}

// A replaced file's owner and group where the system lets this process set them: root may set
// both, an owner only a group it belongs to. Failing that the new file stays the writer's.
void KeepOwner(int fd, const struct stat& existing) {
  if (::fchown(fd, existing.st_uid, existing.st_gid) == 0) return;
  (void)::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
}

// Extended attributes, among them the ACLs (system.posix_acl_access). Namespaces this process may
// not write (trusted.*, security.* for a user) stay behind, as they do for `cp --preserve=xattr`.
void CopyExtendedAttributes(const std::string& from, int to_fd, const std::string& target) {
  ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = ::listxattr(from.c_str(), names.data(), names.size());
  if (size <= 0) return;
  names.resize(static_cast<std::size_t>(size));
  std::string value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    length = ::getxattr(from.c_str(), name, value.data(), value.size());
    if (length < 0) continue;
    if (::fsetxattr(to_fd, name, value.data(), static_cast<std::size_t>(length), 0) != 0 && errno != EPERM &&
        errno != EACCES && errno != ENOTSUP) {
      throw Error(DescribeFileError("Cannot keep the extended attributes of", target, errno));
    }
  }
}

// Gives the complete temporary what the file it replaces had, and puts it on disk.
void PrepareReplacement(int fd, const Destination& d, const std::string& target) {
  KeepOwner(fd, d.existing);
  // After fchown, which clears set-user-ID and set-group-ID bits.
  if (::fchmod(fd, d.existing.st_mode & 07777) != 0)
    throw Error(DescribeFileError("Cannot set permissions of", target, errno));
  CopyExtendedAttributes(d.path, fd, target);
  if (::fsync(fd) != 0) throw Error(DescribeFileError("Cannot write", target, errno));
}

// Puts the rename itself on disk, so the replaced name cannot come back empty after a crash.
void SyncFolder(const Destination& d, const std::string& target) {
  UniqueFd folder(::open(d.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid() || ::fsync(folder.get()) != 0) throw Error(DescribeFileError("Cannot write", target, errno));
}

void Publish(const std::string& temp, const Destination& d, const std::string& target) {
  if (::rename(temp.c_str(), d.path.c_str()) != 0) throw Error(DescribeFileError("Cannot replace", target, errno));
}

// A named temporary file beside the final file.
struct NamedTemp {
  std::string path;
  UniqueFd fd;
};

NamedTemp CreateNamedTemp(const std::string& folder, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + kSeparator + RandomName();
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.valid()) return {std::move(path), std::move(fd)};
    if (errno != EEXIST) ThrowFolderError(folder, errno);
  }
  throw Error("Cannot create a temporary file in '" + folder + "'");
}

// An unnamed file in `folder`, or an invalid descriptor where the file system has none.
UniqueFd OpenUnnamed(const std::string& folder, mode_t mode) {
#ifdef O_TMPFILE
  // Giving it a name later goes through /proc; without /proc there is no way to name it.
  static const bool has_proc = ::access("/proc/self/fd", X_OK) == 0;
  if (!has_proc) return UniqueFd();
  UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (fd.valid()) return fd;
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return UniqueFd();
  ThrowFolderError(folder, errno);
#else
  (void)folder;
  (void)mode;
  return UniqueFd();
#endif
}

// Gives an unnamed file the name `path`; false when that name exists already.
bool LinkUnnamed(int fd, const std::string& path, const std::string& target) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  throw Error(DescribeFileError("Cannot write", target, errno));
}

void CloseChecked(UniqueFd& fd, const std::string& target) {
  // Network file systems report a failed write as late as close.
  if (fd.Close() != 0) throw Error(DescribeFileError("Cannot write", target, errno));
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

void WriteAll(int fd, std::string_view bytes, std::string_view path) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error(DescribeFileError("Cannot write", path, errno));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void WriteStreamAtomically(const std::string& target, const std::function<void(int)>& write) {
  const Destination d = Resolve(target);
  // A new file is created with the umask's permissions (or the folder's default ACL) at once; a
  // replacement stays private until it has the old file's.
  const mode_t create_mode = d.replacing ? 0600 : 0666;
  UniqueFd unnamed = OpenUnnamed(d.folder, create_mode);
  if (unnamed.valid()) {
    write(unnamed.get());
    if (d.replacing) PrepareReplacement(unnamed.get(), d, target);
    if (!d.replacing && LinkUnnamed(unnamed.get(), d.path, target)) {
      try {
        CloseChecked(unnamed, target);
      } catch (...) {
        ::unlink(d.path.c_str());  // the file this write created, with content that may be short
        throw;
      }
      return;
    }
    // A file cannot be linked over another: it gets a name of its own for the rename.
    for (int attempt = 0;; ++attempt) {
      std::string temp = d.folder + kSeparator + RandomName();
      PendingTemporary pending(temp, false);
      if (!LinkUnnamed(unnamed.get(), temp, target)) {
        if (attempt < 100) continue;
        throw Error("Cannot create a temporary file in '" + d.folder + "'");
      }
      try {
        CloseChecked(unnamed, target);
        Publish(temp, d, target);
      } catch (...) {
        ::unlink(temp.c_str());
        throw;
      }
      break;
    }
  } else {
    NamedTemp temp = CreateNamedTemp(d.folder, create_mode);
    PendingTemporary pending(temp.path, false);
    try {
      write(temp.fd.get());
      if (d.replacing) PrepareReplacement(temp.fd.get(), d, target);
      CloseChecked(temp.fd, target);
      Publish(temp.path, d, target);
    } catch (...) {
      ::unlink(temp.path.c_str());
      throw;
    }
  }
  if (d.replacing) SyncFolder(d, target);
}

void WriteFileAtomically(const std::string& target, const std::function<void(const std::string&)>& write) {
  const Destination d = Resolve(target);
  // A private folder holds the temporary, and whatever files of their own the writer's libraries
  // make beside it, so that removing the folder removes them all.
  std::string folder = d.folder + kSeparator + ".pellarine-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) ThrowFolderError(d.folder, errno);
  PendingTemporary pending(folder, true);
  const std::string temp = folder + kSeparator + GetFileName(d.path);
  try {
    try {
      write(temp);
    } catch (const Error& error) {
      // The temporary's name means nothing to the user; the target's does.
      std::string text = error.what();
      ReplaceAll(text, temp, target);
      throw Error(text);
    }
    UniqueFd fd(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) throw Error(DescribeFileError("Cannot write", target, errno));
    if (d.replacing) {
      PrepareReplacement(fd.get(), d, target);
    } else if (::fchmod(fd.get(), UmaskMode()) != 0) {
      throw Error(DescribeFileError("Cannot set permissions of", target, errno));
    }
    CloseChecked(fd, target);
    Publish(temp, d, target);
    ::rmdir(folder.c_str());
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    throw;
  }
  if (d.replacing) SyncFolder(d, target);
}

void WriteBytesAtomically(const std::string& target, std::string_view bytes) {
  WriteStreamAtomically(target, [&](int fd) { WriteAll(fd, bytes, target); });
}

}  // namespace core
