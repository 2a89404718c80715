// The zip package of an OpenDocument file: guarded reading, parts streamed in and out, writing.
#pragma once

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace spreadsheet::ods {

// Limits that keep a hostile or broken package from exhausting the machine.
struct PackageLimits {
  std::uint64_t max_entries = 100000;
  std::uint64_t max_total_uncompressed = 4ull << 30;
  // Parts read whole; content.xml is streamed and may be larger.
  std::uint64_t max_part_size = 256ull << 20;
  std::uint64_t max_streamed_size = 4ull << 30;
  // A part this large that expands by more than max_ratio is treated as a zip bomb.
  std::uint64_t ratio_checked_above = 16ull << 20;
  std::uint64_t max_ratio = 500;
};

// A part's new content, deflated into a temporary file as it is produced, so that a rewritten
// content.xml never has to be held in memory.
class DeflatedSpool {
 public:
  DeflatedSpool();
  ~DeflatedSpool();
  DeflatedSpool(const DeflatedSpool&) = delete;
  DeflatedSpool& operator=(const DeflatedSpool&) = delete;

  void Write(std::string_view data);
  // Ends the deflate stream; no more writes.
  void Finish();

  std::uint64_t size() const { return size_; }
  std::uint64_t compressed_size() const { return compressed_; }
  std::uint32_t crc() const { return crc_; }
  std::FILE* file() const { return file_; }

 private:
  void Run(const std::uint8_t* data, std::size_t size, bool last);

  std::FILE* file_ = nullptr;
  struct Stream;
  std::unique_ptr<Stream> stream_;
  std::uint64_t size_ = 0, compressed_ = 0;
  std::uint32_t crc_ = 0;
  bool finished_ = false;
};

class Package {
 public:
  // Opens the zip archive at `path`; core::Error when it is no readable zip archive, when an
  // entry is encrypted or when it exceeds the limits.
  static Package Open(const std::string& path, const PackageLimits& limits = {});

  Package(Package&&) noexcept = default;
  Package& operator=(Package&&) noexcept = default;
  ~Package();

  bool Has(std::string_view part) const;
  std::vector<std::string> PartNames() const;
  // A part as it is now, whole; core::Error when absent, unreadable or above max_part_size.
  std::string Read(std::string_view part) const;
  // The part as it is now, handed to `sink` in pieces of at most about a mebibyte.
  void Stream(std::string_view part, const std::function<void(std::string_view)>& sink) const;

  void Replace(std::string_view part, std::string content);
  void Replace(std::string_view part, std::unique_ptr<DeflatedSpool> content);

  // Writes a new archive at `path`: "mimetype" first and stored, unchanged entries copied still
  // compressed, the rest in their old order.
  void WriteTo(const std::string& path) const;

 private:
  struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
  };
  struct Entry {
    std::string name;
    zip_uint64_t index;
    zip_uint64_t size;
    zip_uint64_t comp_size;
    zip_uint32_t crc;
    bool deflated;
  };

  Package() = default;
  const Entry* Find(std::string_view part) const;
  void StreamEntry(const Entry& entry, const std::function<void(std::string_view)>& sink) const;

  std::unique_ptr<zip_t, ZipCloser> zip_;
  std::vector<Entry> entries_;
  std::map<std::string, size_t> by_name_;
  std::map<std::string, std::string> replaced_;
  std::map<std::string, std::unique_ptr<DeflatedSpool>> spooled_;
  PackageLimits limits_;
};

}  // namespace spreadsheet::ods
