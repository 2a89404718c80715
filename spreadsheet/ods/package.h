// The zip package of an OpenDocument file: guarded reading, parts streamed in and out, writing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/zip_package.h"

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

  // The deflated content, once finished.
  const zip::FileDeflater& deflated() const;

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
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
  using Entry = zip::Entry;

  Package() = default;
  const Entry* Find(std::string_view part) const;
  void StreamEntry(const Entry& entry, const std::function<void(std::string_view)>& sink) const;

  zip::Archive archive_;
  std::map<std::string, std::string> replaced_;
  std::map<std::string, std::unique_ptr<DeflatedSpool>> spooled_;
  PackageLimits limits_;
};

}  // namespace spreadsheet::ods
