// The zip layer both package backends stand on: guarded opening, deflating to a temporary file, writing.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct isal_zstream;

namespace spreadsheet::zip {

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

// libzip's text for an error code, and for the last error of an archive.
std::string ZipMessage(int code);
std::string ArchiveMessage(zip_t* z);

// What a backend calls its package in messages ("The workbook package") and the limits that keep
// a hostile or broken package from exhausting the machine.
struct OpenRules {
  std::string_view package;
  std::uint64_t max_entries = 0;
  std::uint64_t max_total_uncompressed = 0;
  std::uint64_t max_entry_size = 0;
  // An entry this large that expands by more than max_ratio is treated as a zip bomb.
  std::uint64_t ratio_checked_above = 0;
  std::uint64_t max_ratio = 0;
  // When set, an encrypted entry is refused with this message.
  const char* encrypted = nullptr;
  // The key under which entry names are compared; two entries with one key are a damaged package.
  std::function<std::string(std::string_view)> key;
};

// "<package> is damaged: <why>".
std::string Damaged(std::string_view package, std::string_view why);

struct Entry {
  std::string name;
  zip_uint64_t index = 0;
  zip_uint64_t size = 0;
  zip_uint64_t comp_size = 0;
  zip_uint32_t crc = 0;
  bool plain_deflate = false;  // deflated, unencrypted, with a recorded checksum: inflated by ISA-L
};

struct Archive {
  ZipHandle zip;
  std::vector<Entry> entries;
  std::map<std::string, size_t> by_key;  // rules.key(name) -> entries index
};

// Opens the zip archive at `path` read-only and lists its entries; core::Error when it is no
// readable zip archive, when its entries are inconsistent or when it exceeds the limits.
Archive OpenArchive(const std::string& path, const OpenRules& rules);

// A part's content deflated (ISA-L, level 1) into a temporary file as it is written, with its
// size and checksum.
class FileDeflater {
 public:
  // `failure` is the message when the compressor refuses its input.
  explicit FileDeflater(std::string failure);
  ~FileDeflater();
  FileDeflater(const FileDeflater&) = delete;
  FileDeflater& operator=(const FileDeflater&) = delete;

  enum class End {
    kNone,   // more follows
    kSync,   // ends on a byte boundary without a final block, so another stream can follow
    kFinal,  // ends the deflate stream
  };
  // Deflates `data`; with an end, also flushes the temporary file.
  void Write(std::string_view data, End end = End::kNone);

  std::uint64_t size() const { return size_; }
  std::uint64_t compressed_size() const { return compressed_; }
  std::uint32_t crc() const { return crc_; }
  std::FILE* file() const { return file_.get(); }

 private:
  struct FileCloser {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the deleter of the unique_ptr that owns it
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::unique_ptr<isal_zstream> stream_;
  std::vector<std::uint8_t> level_buffer_;
  std::vector<std::uint8_t> out_;
  std::string failure_;
  std::uint64_t size_ = 0, compressed_ = 0;
  std::uint32_t crc_ = 0;
};

// Deflated bytes handed to libzip as they are, so that it only copies them. The bytes are read
// in order from pieces in memory or in a temporary file.
struct CompressedSource {
  struct Segment {
    const unsigned char* data = nullptr;  // or, when null, from `file`
    std::FILE* file = nullptr;
    std::uint64_t size = 0;
  };
  std::vector<Segment> segments;
  std::uint64_t size = 0;  // compressed
  std::uint64_t uncompressed = 0;
  std::uint32_t crc = 0;
  std::uint64_t position = 0;  // of the next read
  std::time_t mtime = 0;
  zip_error_t error;

  CompressedSource() { zip_error_init(&error); }
  ~CompressedSource() { zip_error_fini(&error); }
  CompressedSource(const CompressedSource&) = delete;
  CompressedSource& operator=(const CompressedSource&) = delete;

  // Up to `length` bytes from `at` on; -1 when the temporary file cannot be read.
  zip_int64_t ReadAt(std::uint64_t at, void* to, std::uint64_t length) const;
  zip_int64_t Read(void* to, std::uint64_t length);
};

// A new archive, written when closed. Every failure is a core::Error "Cannot write '<path>': …".
class ArchiveWriter {
 public:
  explicit ArchiveWriter(const std::string& path);

  zip_t* get() const { return out_.get(); }
  // Adds an entry from `source` (freed on failure); its index.
  zip_uint64_t Add(const std::string& name, zip_source_t* source);
  // Copies entry `index` of `from` still compressed, without inflating and deflating again.
  zip_uint64_t AddCopy(const std::string& name, zip_t* from, zip_uint64_t index);
  // Adds already deflated bytes; `source` must outlive Close.
  zip_uint64_t AddCompressed(const std::string& name, CompressedSource* source);
  // Writes the entry stored, with no extra field.
  void Store(zip_uint64_t index);
  void Close();

 private:
  std::string Failure(std::string_view why) const;

  std::string path_;
  ZipHandle out_;
};

}  // namespace spreadsheet::zip
