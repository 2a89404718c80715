// An input text file opened for reading, with the encoding its first bytes announce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/unique_fd.h"
#include "text_engine/file_io.h"

namespace text_engine {

class InputFile {
 public:
  // Opens a regular file; a missing path, a folder or an unreadable file is a core::Error.
  static InputFile Open(std::string_view path);

  const std::string& path() const { return path_; }
  Encoding encoding() const { return encoding_; }
  // The length when opened, and where the content after the byte-order mark begins.
  std::uint64_t size() const { return size_; }
  std::uint64_t data_offset() const { return MarkOf(encoding_).size(); }

  // Reads up to `length` bytes at `offset`, fewer only at the end of the file; throws
  // core::Error when the system fails to read.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const;

 private:
  InputFile(std::string path, core::UniqueFd fd, std::uint64_t size)
      : path_(std::move(path)), fd_(std::move(fd)), size_(size) {}

  std::string path_;
  core::UniqueFd fd_;
  std::uint64_t size_ = 0;
  Encoding encoding_ = Encoding::kBytes;
};

}  // namespace text_engine
