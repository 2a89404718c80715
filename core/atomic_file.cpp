// Writes a file so that a failure leaves the destination as it was.
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string_view>

#include "core/error.h"

namespace core {
namespace {

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Describe(std::string_view what, const std::string& path, int err) {
  std::string text(what);
  text += " '";
  text += path;
  text += "': ";
  text += std::strerror(err);
  return text;
}

// Opens a fresh temporary file beside the target; returns its path.
std::string CreateTemp(const std::string& target) {
  std::string folder = FolderOf(target);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = folder + "/.pellarine-" + std::to_string(rd()) + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return temp;
    }
    if (errno != EEXIST) {
      if (errno == ENOENT || errno == ENOTDIR) throw Error(Describe("Path not found", folder, errno));
      throw Error(Describe("Cannot write in folder", folder, errno));
    }
  }
  throw Error("Cannot create a temporary file in '" + folder + "'");
}

}  // namespace

void WriteFileAtomically(const std::string& target, const std::function<void(const std::string&)>& write) {
  struct stat existing {};
  bool replacing = ::stat(target.c_str(), &existing) == 0;
  if (replacing) {
    if (S_ISDIR(existing.st_mode)) throw Error(Describe("Path is a folder", target, EISDIR));
    // A file without any write bit is read-only even for a user whom the system would let write.
    if ((existing.st_mode & 0222) == 0) throw Error(Describe("Permission denied", target, EACCES));
    if (::access(target.c_str(), W_OK) != 0) throw Error(Describe("Permission denied", target, errno));
  }
  std::string temp = CreateTemp(target);
  try {
    write(temp);
    mode_t mode = replacing ? (existing.st_mode & 07777) : 0;
    if (!replacing) {
      // A new file gets the usual permissions for the user's umask.
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (::chmod(temp.c_str(), mode) != 0) throw Error(Describe("Cannot set permissions of", temp, errno));
    if (::rename(temp.c_str(), target.c_str()) != 0) throw Error(Describe("Cannot replace", target, errno));
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
}

void WriteBytesAtomically(const std::string& target, std::string_view bytes) {
  WriteFileAtomically(target, [&](const std::string& temp) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw Error(Describe("Cannot open", temp, errno));
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        throw Error(Describe("Cannot write", target, err));
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) throw Error(Describe("Cannot write", target, errno));
  });
}

}  // namespace core
