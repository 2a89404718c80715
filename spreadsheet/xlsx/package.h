// An OPC package (the zip container of a workbook): guarded reading, edits held in memory, writing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/zip_package.h"

namespace spreadsheet::xlsx {

// Limits that keep a hostile or broken package from exhausting the machine.
struct PackageLimits {
  std::uint64_t max_entries = 100000;
  std::uint64_t max_total_uncompressed = 4ull << 30;
  std::uint64_t max_part_size = 1ull << 30;
  // A part this large that expands by more than max_ratio is treated as a zip bomb.
  std::uint64_t ratio_checked_above = 16ull << 20;
  std::uint64_t max_ratio = 500;
};

// The inflated bytes of a stored part, read in pieces; the recorded size and checksum are
// checked when the end is reached.
class PartReader {
 public:
  PartReader(PartReader&&) noexcept;
  PartReader& operator=(PartReader&&) noexcept;
  ~PartReader();
  // Up to `room` further bytes into `to`; 0 at the end. core::Error when the part is damaged.
  std::size_t Read(char* to, std::size_t room);

  struct State;

 private:
  friend class Package;
  explicit PartReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// New content for a part too large to hold whole: a body deflated as it is written, on a thread
// of its own, into a temporary file, between a head and a tail that are given at the end. Memory
// stays the same whatever the size of the body.
class StreamedPart {
 public:
  StreamedPart();
  StreamedPart(StreamedPart&&) noexcept;
  StreamedPart& operator=(StreamedPart&&) noexcept;
  ~StreamedPart();

  void Write(std::string piece);
  // Forgets the body written so far.
  void Rewind();
  // Ends the body. Errors of the compressing side (a full disk, say) are thrown here or by Write.
  void Close(std::string_view head, std::string_view tail);

 private:
  friend class Package;
  struct State;
  std::unique_ptr<State> state_;
};

class Package {
 public:
  // Opens the zip archive at `path`; core::Error when it is no readable zip archive, when its
  // entries are inconsistent or when it exceeds the limits.
  static Package Open(const std::string& path, const PackageLimits& limits = {});

  Package(Package&&) noexcept = default;
  Package& operator=(Package&&) noexcept = default;

  // Part names are the entry names without a leading '/', compared case-insensitively.
  bool Has(std::string_view part) const;
  // The part as it is now (edited or original), whole; core::Error when absent or unreadable.
  std::string Read(std::string_view part) const;
  std::vector<std::string> PartNames() const;
  // The part as it is now, read in pieces; core::Error when absent.
  PartReader OpenPart(std::string_view part) const;
  // The inflated size of the part as it is now; 0 when absent.
  std::uint64_t Size(std::string_view part) const;
  // True when the part was replaced by content held in memory.
  bool HeldInMemory(std::string_view part) const;
  // At most `limit` bytes from the start of a stored part.
  std::string ReadHead(std::string_view part, std::size_t limit) const;

  void Replace(std::string_view part, std::string content);
  // A closed streamed part.
  void Replace(std::string_view part, StreamedPart content);
  void Remove(std::string_view part);
  bool Changed() const { return !replaced_.empty() || !streamed_.empty() || !removed_.empty(); }

  // Writes a new archive at `path`: unchanged entries are copied still compressed.
  void WriteTo(const std::string& path) const;

 private:
  using Entry = zip::Entry;

  Package() = default;
  const Entry* Find(std::string_view part) const;
  std::string ReadWhole(std::string_view part) const;

  zip::Archive archive_;                                           // keyed by lower-case name
  std::map<std::string, std::string> replaced_;                    // key -> content
  std::map<std::string, std::shared_ptr<StreamedPart>> streamed_;  // key -> content
  std::set<std::string> removed_;                                  // keys
  PackageLimits limits_;
};

// Lower-cases ASCII letters: the key under which a part name is compared.
std::string PartKey(std::string_view name);

}  // namespace spreadsheet::xlsx
