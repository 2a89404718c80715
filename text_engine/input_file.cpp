// An input text file opened for reading, with the encoding its first bytes announce.
#include "text_engine/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/error.h"

namespace text_engine {

InputFile InputFile::Open(std::string_view path) {
  std::string name(path);
  if (name.empty() || name.find('\0') != std::string::npos)
    throw core::Error(core::DescribeFileError("Cannot open", name, ENOENT));
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come; for a regular
  // file the flag changes nothing.
  core::UniqueFd fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) throw core::Error(core::DescribeFileError("Cannot open", name, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw core::Error(core::DescribeFileError("Cannot open", name, errno));
  if (S_ISDIR(st.st_mode)) throw core::Error(core::DescribeFileError("Cannot open", name, EISDIR));
  // Pipes and devices have no length to read at an offset.
  if (!S_ISREG(st.st_mode)) throw core::Error("Cannot open '" + name + "': not a regular file");
  InputFile file(std::move(name), std::move(fd), static_cast<std::uint64_t>(st.st_size));
  char head[3] = {};
  std::size_t got = file.ReadAt(0, head, sizeof head);
  file.encoding_ = DetectEncoding(std::string_view(head, got));
  return file;
}

std::size_t InputFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd_.get(), out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw core::Error(core::DescribeFileError("Cannot read", path_, errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace text_engine
