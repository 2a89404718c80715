// The zip package of an OpenDocument file: guarded reading, parts streamed in and out, writing.
#include "spreadsheet/ods/package.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "core/error.h"
#include "spreadsheet/ods/piece_queue.h"

namespace spreadsheet::ods {
namespace {

// One mebibyte: the size of each input and output buffer below, and so the largest piece any sink
// receives.
constexpr std::size_t kPiece = 1u << 20;
constexpr const char* kEncrypted = "it is encrypted (password-protected) and cannot be opened";

// Every message about a broken package starts the same way, with the reason after it.
std::string Damaged(std::string_view why) { return zip::Damaged("The spreadsheet package", why); }

}  // namespace

// At most four pieces wait between Write and the worker thread. The deflater writes the compressed
// bytes to a file that Stream and WriteTo later read through deflated().
struct DeflatedSpool::Stream {
  PieceQueue queue{4};
  std::thread worker;
  zip::FileDeflater deflater{"Cannot compress a part of the spreadsheet"};
};

DeflatedSpool::DeflatedSpool() : stream_(std::make_unique<Stream>()) {}

DeflatedSpool::~DeflatedSpool() {
  if (stream_->worker.joinable()) {
    stream_->queue.Abandon();
    stream_->worker.join();
  }
}

const zip::FileDeflater& DeflatedSpool::deflated() const { return stream_->deflater; }

// The checksum and the deflating run on a thread of their own, beside the pass that writes.
void DeflatedSpool::Write(std::string_view data) {
  // Empty data starts no worker. A spool that never receives data is ended in Finish's else
  // branch, which writes the final block on the calling thread.
  if (data.empty()) return;
  if (!stream_->worker.joinable()) {
    // The worker starts on the first non-empty write. It deflates pieces until the queue is closed
    // and drained, then writes the final block. On an exception it stores the error in the queue
    // and abandons it, so that a Push blocked on a full queue returns false.
    stream_->worker = std::thread([this] {
      try {
        while (auto piece = stream_->queue.Pop()) stream_->deflater.Write(*piece);
        stream_->deflater.Write({}, zip::FileDeflater::End::kFinal);
        stream_->queue.Close();
      } catch (...) {
        stream_->queue.Close(std::current_exception());
        stream_->queue.Abandon();
      }
    });
  }
  // Push fails only after the worker's catch has run. Finish then joins the worker and rethrows
  // the stored exception on this thread.
  if (!stream_->queue.Push(std::string(data))) {
    Finish();  // the worker failed: report why
  }
}

void DeflatedSpool::Finish() {
  // A second call returns at once, so the failure path in Write and the caller's own Finish never
  // join twice or write the final block twice.
  if (finished_) return;
  finished_ = true;
  if (stream_->worker.joinable()) {
    // The producer side closes: the worker drains the queue, ends the stream and stops.
    stream_->queue.Close();
    stream_->worker.join();
  } else {
    stream_->deflater.Write({}, zip::FileDeflater::End::kFinal);
  }
  // Only the worker's catch stores an error. It is rethrown here, after the join, so the failure
  // surfaces on the writing thread.
  if (auto error = stream_->queue.error()) std::rethrow_exception(error);
}

Package::~Package() = default;

Package Package::Open(const std::string& path, const PackageLimits& limits) {
  zip::OpenRules rules{"The spreadsheet package",
                       limits.max_entries,
                       limits.max_total_uncompressed,
                       limits.max_streamed_size,
                       limits.ratio_checked_above,
                       limits.max_ratio,
                       kEncrypted,
                       [](std::string_view name) { return std::string(name); }};
  // The last rule maps each entry name to itself. Find then looks parts up in by_key by their
  // exact name.
  Package package;
  package.archive_ = zip::OpenArchive(path, rules);
  package.limits_ = limits;
  return package;
}

const Package::Entry* Package::Find(std::string_view part) const {
  auto it = archive_.by_key.find(std::string(part));
  return it == archive_.by_key.end() ? nullptr : &archive_.entries[it->second];
}

// A string replacement counts even for a name the archive lacks, while a spool counts only through
// the archive entry. WriteTo walks archive entries only, so new names are not written.
bool Package::Has(std::string_view part) const { return Find(part) != nullptr || replaced_.count(std::string(part)); }

// Archive order. Replacements add no names.
std::vector<std::string> Package::PartNames() const {
  std::vector<std::string> names;
  for (const auto& e : archive_.entries) names.push_back(e.name);
  return names;
}

std::string Package::Read(std::string_view part) const {
  // Only string replacements are looked at here. A part replaced by a spool is read from the
  // archive as stored; Stream is the path that inflates spools.
  if (auto it = replaced_.find(std::string(part)); it != replaced_.end()) return it->second;
  const Entry* entry = Find(part);
  if (!entry) throw core::Error(Damaged("the part '" + std::string(part) + "' is missing"));
  // The check uses the recorded size before anything is inflated. StreamEntry then refuses data
  // longer than that size, so the reserve and the string both stay within max_part_size.
  if (entry->size > limits_.max_part_size)
    throw core::Error("The spreadsheet package holds a part that is too large (" + entry->name + ")");
  std::string content;
  content.reserve(entry->size);
  StreamEntry(*entry, [&](std::string_view piece) { content.append(piece); });
  return content;
}

void Package::Stream(std::string_view part, const std::function<void(std::string_view)>& sink) const {
  std::string key(part);
  if (auto it = replaced_.find(key); it != replaced_.end()) {
    sink(it->second);
    return;
  }
  if (auto it = spooled_.find(key); it != spooled_.end()) {
    // Our own earlier edit: inflate it back from the spool.
    std::FILE* file = it->second->deflated().file();
    // The spool is read from its start, so it must have been finished, as deflated() requires. A
    // read that returns nothing before the final block means the file is cut short.
    if (std::fseek(file, 0, SEEK_SET) != 0) throw core::Error("Cannot read a temporary file");
    auto inflater = std::make_unique<inflate_state>();
    isal_inflate_init(inflater.get());
    std::vector<std::uint8_t> in(kPiece), out(kPiece);
    while (inflater->block_state != ISAL_BLOCK_FINISH) {
      if (inflater->avail_in == 0) {
        size_t n = std::fread(in.data(), 1, in.size(), file);
        if (n == 0) throw core::Error("Cannot read a temporary file");
        inflater->next_in = in.data();
        inflater->avail_in = static_cast<std::uint32_t>(n);
      }
      inflater->next_out = out.data();
      inflater->avail_out = static_cast<std::uint32_t>(out.size());
      if (isal_inflate(inflater.get()) != ISAL_DECOMP_OK) throw core::Error("Cannot read a temporary file");
      size_t made = out.size() - inflater->avail_out;
      if (made) sink(std::string_view(reinterpret_cast<const char*>(out.data()), made));
    }
    return;
  }
  const Entry* entry = Find(part);
  if (!entry) throw core::Error(Damaged("the part '" + key + "' is missing"));
  // Parts recorded below 4 MiB are inflated on the caller's thread. Larger ones use a second
  // thread, so inflating overlaps with the sink's work.
  if (entry->size < (4u << 20)) return StreamEntry(*entry, sink);
  // A large part is inflated on a thread of its own while the caller works on what came before.
  struct Abandoned {};
  PieceQueue queue(4);
  // The thread captures entry and queue by reference. Every path out of this method joins it
  // first, so neither goes out of scope while it runs.
  std::thread inflater([&] {
    try {
      StreamEntry(*entry, [&](std::string_view piece) {
        if (!queue.Push(std::string(piece))) throw Abandoned{};
      });
      queue.Close();
    } catch (...) {
      queue.Close(std::current_exception());
    }
  });
  try {
    while (auto piece = queue.Pop()) sink(*piece);
  } catch (...) {
    // The sink threw. Abandon releases a producer blocked on a full queue, so the join cannot
    // hang, and the sink's exception then propagates.
    queue.Abandon();
    inflater.join();
    throw;
  }
  inflater.join();
  // A failure in the inflating thread reaches the caller only after every piece before it has been
  // delivered.
  if (auto error = queue.error()) std::rethrow_exception(error);
}

// Deflated entries are inflated by ISA-L, several times faster than zlib through libzip, with
// the same checks: the recorded size exactly, and the checksum.
void Package::StreamEntry(const Entry& entry, const std::function<void(std::string_view)>& sink) const {
  auto unreadable = [&](std::string_view why) {
    return core::Error(Damaged("the part '" + entry.name + "' cannot be read (" + std::string(why) + ")"));
  };
  auto wrong_size = [&] {
    return core::Error(Damaged("the part '" + entry.name + "' does not match its recorded size"));
  };
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
      zip_fopen_index(archive_.zip.get(), entry.index, entry.plain_deflate ? ZIP_FL_COMPRESSED : 0), zip_fclose);
  if (!file) throw unreadable(zip::ArchiveMessage(archive_.zip.get()));
  std::vector<std::uint8_t> out(kPiece);
  if (!entry.plain_deflate) {
    std::uint64_t got = 0;
    while (true) {
      zip_int64_t n = zip_fread(file.get(), out.data(), out.size());
      if (n < 0) throw unreadable(zip_file_strerror(file.get()));
      if (n == 0) break;
      got += static_cast<std::uint64_t>(n);
      // Decoding stops as soon as the data exceeds the recorded size. A short total is caught
      // after the loop.
      if (got > entry.size) throw wrong_size();
      sink(std::string_view(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n)));
    }
    if (got != entry.size) throw wrong_size();
    return;
  }
  // The input buffer is the compressed size, at most kPiece and at least 1 byte. For example, 300
  // KiB compressed gives a 300 KiB buffer, and 5 MiB gives 1 MiB.
  std::vector<std::uint8_t> stored(std::min<std::uint64_t>(std::max<std::uint64_t>(entry.comp_size, 1), kPiece));
  std::uint64_t left = entry.comp_size, produced = 0;
  auto inflater = std::make_unique<inflate_state>();
  isal_inflate_init(inflater.get());
  // Raw deflate with a CRC-32 computed over the output. It is compared with the entry's recorded
  // CRC once the stream ends.
  inflater->crc_flag = ISAL_GZIP_NO_HDR;  // the checksum a zip entry records
  while (inflater->block_state != ISAL_BLOCK_FINISH) {
    // The buffer is refilled only when the previous input is used up, and never reads beyond
    // comp_size. `left` counts the compressed bytes still unread.
    if (inflater->avail_in == 0 && left > 0) {
      zip_int64_t n = zip_fread(file.get(), stored.data(), std::min<std::uint64_t>(stored.size(), left));
      if (n < 0) throw unreadable(zip_file_strerror(file.get()));
      if (n == 0) throw unreadable("its data is cut off");
      left -= static_cast<std::uint64_t>(n);
      inflater->next_in = stored.data();
      inflater->avail_in = static_cast<std::uint32_t>(n);
    }
    std::uint32_t before_in = inflater->avail_in;
    inflater->next_out = out.data();
    inflater->avail_out = static_cast<std::uint32_t>(out.size());
    if (isal_inflate(inflater.get()) != ISAL_DECOMP_OK) throw unreadable("Compressed data invalid");
    size_t made = out.size() - inflater->avail_out;
    produced += made;
    if (produced > entry.size) throw wrong_size();
    if (made) sink(std::string_view(reinterpret_cast<const char*>(out.data()), made));
    // The call neither produced output nor consumed input, and the stream has not ended, for
    // example once all compressed bytes are used. Breaking here avoids spinning; the check below
    // reports the data as invalid.
    if (made == 0 && inflater->avail_in == before_in && inflater->block_state != ISAL_BLOCK_FINISH) break;
  }
  if (inflater->block_state != ISAL_BLOCK_FINISH) throw unreadable("Compressed data invalid");
  // The order of checks is: the final block reached, then the exact size, then the checksum.
  if (produced != entry.size) throw wrong_size();
  if (inflater->crc != entry.crc) throw unreadable("CRC error");
}

void Package::Replace(std::string_view part, std::string content) {
  // Each kind of Replace drops the other kind for the same part, so a part has at most one
  // replacement and the latest call wins.
  spooled_.erase(std::string(part));
  replaced_[std::string(part)] = std::move(content);
}

void Package::Replace(std::string_view part, std::unique_ptr<DeflatedSpool> content) {
  replaced_.erase(std::string(part));
  spooled_[std::string(part)] = std::move(content);
}

void Package::WriteTo(const std::string& path) const {
  zip::ArchiveWriter out(path);
  // Sources must outlive the archive handle, which reads them when it closes.
  std::vector<std::unique_ptr<zip::CompressedSource>> sources;
  auto add_entry = [&](const Entry& entry) {
    if (auto it = spooled_.find(entry.name); it != spooled_.end()) {
      const zip::FileDeflater& spool = it->second->deflated();
      // The spool's compressed bytes go in as they are, with its own sizes and CRC, and the time
      // of writing as the modification time.
      auto& source = *sources.emplace_back(std::make_unique<zip::CompressedSource>());
      source.segments = {{nullptr, spool.file(), spool.compressed_size()}};
      source.size = spool.compressed_size();
      source.uncompressed = spool.size();
      source.crc = spool.crc();
      source.mtime = std::time(nullptr);
      return out.AddCompressed(entry.name, &source);
    }
    if (auto it = replaced_.find(entry.name); it != replaced_.end()) {
      // With freep 0 the buffer stays owned by replaced_. Libzip reads it when `out` closes, which
      // happens before this const method returns.
      zip_source_t* s = zip_source_buffer(out.get(), it->second.data(), it->second.size(), 0);
      zip_uint64_t index = out.Add(entry.name, s);
      // String replacements are deflated at level 6. Untouched entries below are copied from the
      // open archive.
      zip_set_file_compression(out.get(), index, ZIP_CM_DEFLATE, 6);
      return index;
    }
    return out.AddCopy(entry.name, archive_.zip.get(), entry.index);
  };
  // Readers find the media type at a fixed offset: the first entry, stored, with no extra field.
  if (const Entry* mimetype = Find("mimetype")) out.Store(add_entry(*mimetype));
  for (const auto& entry : archive_.entries)
    if (entry.name != "mimetype") add_entry(entry);
  out.Close();
}

}  // namespace spreadsheet::ods
