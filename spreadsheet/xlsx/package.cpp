// An OPC package (the zip container of a workbook): guarded reading, edits held in memory, writing.
#include "spreadsheet/xlsx/package.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/error.h"

namespace spreadsheet::xlsx {
namespace {

std::string Damaged(std::string_view why) { return zip::Damaged("The workbook package", why); }

using zip::CompressedSource;

// A rewritten part deflated by us in memory.
struct DeflatedPart : CompressedSource {
  std::unique_ptr<unsigned char[]> data;
};

// The codec's counters are 32 bits wide; larger buffers go through in slices.
constexpr std::uint64_t kSlice = 1u << 30;

struct Deflated {
  std::unique_ptr<unsigned char[]> data;
  std::uint64_t size = 0;
};

// One deflate stream over `content`. Unless `last`, the output ends on a byte boundary without
// a final block, so that the output of another stream can follow it and both read as one.
Deflated DeflateRun(std::string_view content, int level, bool last, const std::string& name) {
  auto stream = std::make_unique<isal_zstream>();
  isal_deflate_init(stream.get());
  std::vector<std::uint8_t> level_buffer(level == 1 ? ISAL_DEF_LVL1_DEFAULT : ISAL_DEF_LVL3_SMALL);
  stream->level = static_cast<std::uint32_t>(level);
  stream->level_buf = level_buffer.data();
  stream->level_buf_size = static_cast<std::uint32_t>(level_buffer.size());
  stream->flush = last ? NO_FLUSH : SYNC_FLUSH;

  Deflated out;
  // Stored blocks bound the output of incompressible data; the buffer grows should it not do.
  std::uint64_t capacity = content.size() + content.size() / 64 + 1024;
  // Not value-initialised: only the pages the compressor writes are ever touched.
  out.data = std::make_unique_for_overwrite<unsigned char[]>(capacity);
  const auto* in = reinterpret_cast<const std::uint8_t*>(content.data());
  std::uint64_t consumed = 0;
  while (true) {
    if (stream->avail_in == 0 && consumed < content.size()) {
      auto n = std::min<std::uint64_t>(kSlice, content.size() - consumed);
      stream->next_in = const_cast<std::uint8_t*>(in + consumed);
      stream->avail_in = static_cast<std::uint32_t>(n);
      consumed += n;
    }
    stream->end_of_stream = last && consumed == content.size() ? 1 : 0;
    if (out.size == capacity) {
      std::uint64_t larger = capacity + capacity / 2 + 1024;
      auto grown = std::make_unique_for_overwrite<unsigned char[]>(larger);
      std::memcpy(grown.get(), out.data.get(), out.size);
      out.data = std::move(grown);
      capacity = larger;
    }
    std::uint64_t room = std::min<std::uint64_t>(kSlice, capacity - out.size);
    stream->next_out = out.data.get() + out.size;
    stream->avail_out = static_cast<std::uint32_t>(room);
    if (isal_deflate(stream.get()) != COMP_OK) throw core::Error("Cannot compress the part '" + name + "'");
    out.size += room - stream->avail_out;
    if (last ? stream->internal_state.state == ZSTATE_END
             : consumed == content.size() && stream->avail_in == 0 && stream->avail_out > 0)
      break;
  }
  return out;
}

std::unique_ptr<DeflatedPart> Deflate(std::string_view content, const std::string& name) {
  auto part = std::make_unique<DeflatedPart>();
  // Large rewritten sheets dominate the save time: the fastest level costs little in size, and
  // with a second core their two halves are compressed at once.
  constexpr std::uint64_t kLarge = 1u << 20, kWorthSplitting = 8u << 20;
  std::future<Deflated> second;
  size_t cut = content.size();
  if (content.size() >= kWorthSplitting && std::thread::hardware_concurrency() > 1) {
    cut = content.size() / 2;
    try {
      second = std::async(std::launch::async, [&] { return DeflateRun(content.substr(cut), 1, true, name); });
    } catch (const std::system_error&) {
      cut = content.size();  // no thread to be had
    }
  }
  Deflated first = DeflateRun(content.substr(0, cut), content.size() > kLarge ? 1 : 3, !second.valid(), name);
  if (second.valid()) {
    Deflated rest = second.get();
    part->data = std::make_unique_for_overwrite<unsigned char[]>(first.size + rest.size);
    std::memcpy(part->data.get(), first.data.get(), first.size);
    std::memcpy(part->data.get() + first.size, rest.data.get(), rest.size);
    part->size = first.size + rest.size;
  } else {
    part->data = std::move(first.data);
    part->size = first.size;
  }
  part->uncompressed = content.size();
  const auto* in = reinterpret_cast<const std::uint8_t*>(content.data());
  std::uint32_t crc = 0;
  for (std::uint64_t done = 0; done < content.size(); done += kSlice)
    crc = crc32_gzip_refl(crc, in + done, std::min<std::uint64_t>(kSlice, content.size() - done));
  part->crc = crc;
  part->mtime = std::time(nullptr);
  part->segments = {{part->data.get(), nullptr, part->size}};
  return part;
}

}  // namespace

// Writing a streamed part ----------------------------------------------------------------------

struct StreamedPart::State {
  enum class Kind { kData, kRewind, kEnd };
  struct Item {
    Kind kind;
    std::string data;
  };

  // The compressing side: one deflate stream over the whole body, into a temporary file.
  std::unique_ptr<zip::FileDeflater> body;

  // Between the sides: a short queue, so that memory holds a few pieces at most.
  static constexpr size_t kQueued = 3;
  std::mutex mutex;
  std::condition_variable moved;
  std::deque<Item> queue;
  std::thread worker;
  std::exception_ptr error;

  // The whole part, once closed.
  Deflated head_run, tail_run;
  CompressedSource source;
  bool closed = false;

  void StartBody() { body = std::make_unique<zip::FileDeflater>("Cannot compress a rewritten part"); }

  void Handle(Item& item) {
    switch (item.kind) {
      case Kind::kData: body->Write(item.data); break;
      case Kind::kRewind: StartBody(); break;
      case Kind::kEnd:
        // The body ends on a byte boundary without a final block: the tail's stream follows it.
        body->Write({}, zip::FileDeflater::End::kSync);
        break;
    }
  }

  void Work() {
    while (true) {
      Item item;
      {
        std::unique_lock lock(mutex);
        moved.wait(lock, [&] { return !queue.empty(); });
        item = std::move(queue.front());
        queue.pop_front();
      }
      moved.notify_all();
      // After an error the rest is only drained; the writing side learns of it.
      bool failed;
      {
        std::lock_guard lock(mutex);
        failed = error != nullptr;
      }
      if (!failed) {
        try {
          Handle(item);
        } catch (...) {
          std::lock_guard lock(mutex);
          error = std::current_exception();
        }
      }
      if (item.kind == Kind::kEnd) return;
    }
  }

  void Send(Item item) {
    if (!worker.joinable()) {  // no thread to be had: compressed in turn
      Handle(item);
      return;
    }
    std::unique_lock lock(mutex);
    moved.wait(lock, [&] { return queue.size() < kQueued || error; });
    if (error) {
      std::exception_ptr e = error;
      lock.unlock();
      if (item.kind == Kind::kEnd) Finish();
      std::rethrow_exception(e);
    }
    queue.push_back(std::move(item));
    lock.unlock();
    moved.notify_all();
  }

  void Finish() {
    if (!worker.joinable()) return;
    {
      std::lock_guard lock(mutex);
      queue.push_back({Kind::kEnd, {}});
    }
    moved.notify_all();
    worker.join();
  }

  ~State() {
    if (worker.joinable()) Finish();
  }
};

StreamedPart::StreamedPart() : state_(std::make_unique<State>()) {
  state_->StartBody();
  try {
    state_->worker = std::thread([state = state_.get()] { state->Work(); });
  } catch (const std::system_error&) {
    // Compressed on the writing thread instead.
  }
}
StreamedPart::StreamedPart(StreamedPart&&) noexcept = default;
StreamedPart& StreamedPart::operator=(StreamedPart&&) noexcept = default;
StreamedPart::~StreamedPart() = default;

void StreamedPart::Write(std::string piece) {
  if (!piece.empty()) state_->Send({State::Kind::kData, std::move(piece)});
}

void StreamedPart::Rewind() { state_->Send({State::Kind::kRewind, {}}); }

void StreamedPart::Close(std::string_view head, std::string_view tail) {
  State& s = *state_;
  if (s.worker.joinable()) {
    s.Finish();
    if (s.error) std::rethrow_exception(s.error);
  } else {
    State::Item end{State::Kind::kEnd, {}};
    s.Handle(end);
  }
  s.head_run = DeflateRun(head, 1, false, "a rewritten part");
  s.tail_run = DeflateRun(tail, 1, true, "a rewritten part");
  CompressedSource& source = s.source;
  source.segments = {{s.head_run.data.get(), nullptr, s.head_run.size},
                     {nullptr, s.body->file(), s.body->compressed_size()},
                     {s.tail_run.data.get(), nullptr, s.tail_run.size}};
  source.size = s.head_run.size + s.body->compressed_size() + s.tail_run.size;
  source.uncompressed = head.size() + s.body->size() + tail.size();
  std::uint32_t crc = crc32_gzip_refl(0, reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  crc = static_cast<std::uint32_t>(crc32_combine(crc, s.body->crc(), static_cast<z_off_t>(s.body->size())));
  std::uint32_t tail_crc = crc32_gzip_refl(0, reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size());
  source.crc = static_cast<std::uint32_t>(crc32_combine(crc, tail_crc, static_cast<z_off_t>(tail.size())));
  source.mtime = std::time(nullptr);
  s.closed = true;
}

std::string PartKey(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

Package Package::Open(const std::string& path, const PackageLimits& limits) {
  zip::OpenRules rules{"The workbook package",
                       limits.max_entries,
                       limits.max_total_uncompressed,
                       limits.max_part_size,
                       limits.ratio_checked_above,
                       limits.max_ratio,
                       nullptr,
                       PartKey};
  Package package;
  package.archive_ = zip::OpenArchive(path, rules);
  package.limits_ = limits;
  return package;
}

const Package::Entry* Package::Find(std::string_view part) const {
  auto it = archive_.by_key.find(PartKey(part));
  return it == archive_.by_key.end() ? nullptr : &archive_.entries[it->second];
}

bool Package::Has(std::string_view part) const {
  std::string key = PartKey(part);
  if (removed_.count(key)) return false;
  return replaced_.count(key) || streamed_.count(key) || archive_.by_key.count(key);
}

std::string Package::Read(std::string_view part) const {
  std::string key = PartKey(part);
  if (removed_.count(key)) throw core::Error(Damaged("the part '" + std::string(part) + "' is missing"));
  if (auto it = replaced_.find(key); it != replaced_.end()) return it->second;
  if (!streamed_.count(key) && !Find(part))
    throw core::Error(Damaged("the part '" + std::string(part) + "' is missing"));
  return ReadWhole(part);
}

// Reading ------------------------------------------------------------------------------------

struct PartReader::State {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file{nullptr, zip_fclose};
  const std::string* memory = nullptr;         // an edited part held in memory
  const CompressedSource* streamed = nullptr;  // or one streamed: its compressed bytes
  std::uint64_t streamed_position = 0;
  std::uint64_t produced = 0;
  bool done = false;
  // Deflated parts are inflated by ISA-L from the stored bytes, several times faster than zlib
  // does through libzip, with the same checks: the recorded size exactly, and the checksum.
  std::unique_ptr<inflate_state> inflater;
  std::vector<std::uint8_t> stored;
  std::uint64_t left = 0;  // stored bytes not yet read

  core::Error Unreadable(std::string_view why) const {
    return core::Error(Damaged("the part '" + name + "' cannot be read (" + std::string(why) + ")"));
  }
  core::Error WrongSize() const {
    return core::Error(Damaged("the part '" + name + "' does not match its recorded size"));
  }

  std::size_t ReadThroughZip(char* to, std::size_t room) {
    if (produced == size) {
      // The declared size is what we allowed; data that runs on is a damaged entry.
      char extra = 0;
      if (zip_fread(file.get(), &extra, 1) != 0) throw WrongSize();
      done = true;
      return 0;
    }
    zip_int64_t n = zip_fread(file.get(), to, std::min<std::uint64_t>(room, size - produced));
    if (n < 0) throw Unreadable(zip_file_strerror(file.get()));
    if (n == 0) throw WrongSize();  // data that ends early
    produced += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }

  std::size_t ReadMemory(char* to, std::size_t room) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(room, size - produced));
    std::memcpy(to, memory->data() + produced, n);
    produced += n;
    if (n == 0) done = true;
    return n;
  }

  zip_int64_t ReadCompressed(std::uint64_t length) {
    if (!streamed) return zip_fread(file.get(), stored.data(), length);
    zip_int64_t n = streamed->ReadAt(streamed_position, stored.data(), length);
    if (n > 0) streamed_position += static_cast<std::uint64_t>(n);
    return n;
  }

  std::size_t Inflate(char* to, std::size_t room) {
    while (true) {
      if (inflater->avail_in == 0 && left > 0) {
        zip_int64_t n = ReadCompressed(std::min<std::uint64_t>(stored.size(), left));
        if (n < 0)
          throw Unreadable(streamed ? std::string("a temporary file cannot be read") : zip_file_strerror(file.get()));
        if (n == 0) throw Unreadable("its data is cut off");
        left -= static_cast<std::uint64_t>(n);
        inflater->next_in = stored.data();
        inflater->avail_in = static_cast<std::uint32_t>(n);
      }
      // Once the recorded size is reached, one byte of room shows data that runs on.
      auto want = std::min<std::uint64_t>({room, kSlice, size - produced});
      std::uint8_t spare = 0;
      inflater->next_out = want > 0 ? reinterpret_cast<std::uint8_t*>(to) : &spare;
      inflater->avail_out = want > 0 ? static_cast<std::uint32_t>(want) : 1;
      std::uint32_t before_out = inflater->avail_out, before_in = inflater->avail_in;
      if (isal_inflate(inflater.get()) != ISAL_DECOMP_OK) throw Unreadable("Compressed data invalid");
      std::uint32_t wrote = before_out - inflater->avail_out;
      if (want == 0 && wrote > 0) throw WrongSize();
      produced += wrote;
      if (inflater->block_state == ISAL_BLOCK_FINISH) {
        done = true;
        if (produced != size) throw WrongSize();
        if (inflater->crc != crc) throw Unreadable("CRC error");
        return wrote;
      }
      if (wrote > 0) return wrote;
      // Neither input taken nor output made: the stored data ends before the stream does.
      if (inflater->avail_in == before_in) {
        if (produced == size) throw Unreadable("Compressed data invalid");
        throw WrongSize();
      }
    }
  }
};

PartReader::PartReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
PartReader::PartReader(PartReader&&) noexcept = default;
PartReader& PartReader::operator=(PartReader&&) noexcept = default;
PartReader::~PartReader() = default;

std::size_t PartReader::Read(char* to, std::size_t room) {
  State& s = *state_;
  if (s.done || room == 0) return 0;
  if (s.memory) return s.ReadMemory(to, room);
  return s.inflater ? s.Inflate(to, room) : s.ReadThroughZip(to, room);
}

namespace {

void StartInflating(PartReader::State& state, std::uint64_t compressed) {
  state.inflater = std::make_unique<inflate_state>();
  isal_inflate_init(state.inflater.get());
  state.inflater->crc_flag = ISAL_GZIP_NO_HDR;  // the checksum a zip entry records
  state.stored.resize(std::min<std::uint64_t>(compressed, 1u << 20));
  state.left = compressed;
}

}  // namespace

PartReader Package::OpenPart(std::string_view part) const {
  std::string key = PartKey(part);
  if (removed_.count(key)) throw core::Error(Damaged("the part '" + std::string(part) + "' is missing"));
  auto state = std::make_unique<PartReader::State>();
  state->name = std::string(part);
  if (auto it = replaced_.find(key); it != replaced_.end()) {
    state->memory = &it->second;
    state->size = it->second.size();
    return PartReader(std::move(state));
  }
  if (auto it = streamed_.find(key); it != streamed_.end()) {
    const CompressedSource& source = it->second->state_->source;
    state->streamed = &source;
    state->size = source.uncompressed;
    state->crc = source.crc;
    StartInflating(*state, source.size);
    return PartReader(std::move(state));
  }
  const Entry* entry = Find(part);
  if (!entry) throw core::Error(Damaged("the part '" + std::string(part) + "' is missing"));
  state->name = entry->name;
  state->size = entry->size;
  state->crc = entry->crc;
  state->file.reset(zip_fopen_index(archive_.zip.get(), entry->index, entry->plain_deflate ? ZIP_FL_COMPRESSED : 0));
  if (!state->file) throw state->Unreadable(zip::ArchiveMessage(archive_.zip.get()));
  if (entry->plain_deflate) StartInflating(*state, entry->comp_size);
  return PartReader(std::move(state));
}

std::uint64_t Package::Size(std::string_view part) const {
  std::string key = PartKey(part);
  if (removed_.count(key)) return 0;
  if (auto it = replaced_.find(key); it != replaced_.end()) return it->second.size();
  if (auto it = streamed_.find(key); it != streamed_.end()) return it->second->state_->source.uncompressed;
  const Entry* entry = Find(part);
  return entry ? entry->size : 0;
}

bool Package::HeldInMemory(std::string_view part) const { return replaced_.count(PartKey(part)) > 0; }

std::string Package::ReadWhole(std::string_view part) const {
  PartReader reader = OpenPart(part);
  const std::uint64_t size = reader.state_->size;
  std::string content;
  content.resize(size);
  std::uint64_t got = 0;
  while (got < size) {
    std::size_t n = reader.Read(content.data() + got, static_cast<std::size_t>(size - got));
    if (n == 0) break;
    got += n;
  }
  // Reading on from the end runs the end's checks.
  char extra = 0;
  if (got != size || reader.Read(&extra, 1) != 0)
    throw core::Error(Damaged("the part '" + reader.state_->name + "' does not match its recorded size"));
  return content;
}

std::string Package::ReadHead(std::string_view part, std::size_t limit) const {
  const Entry* entry = Find(part);
  if (!entry) return {};
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive_.zip.get(), entry->index, 0),
                                                         zip_fclose);
  if (!file)
    throw core::Error(
        Damaged("the part '" + entry->name + "' cannot be read (" + zip::ArchiveMessage(archive_.zip.get()) + ")"));
  std::string head(std::min<std::uint64_t>(limit, entry->size), '\0');
  zip_int64_t n = zip_fread(file.get(), head.data(), head.size());
  if (n < 0) throw core::Error(Damaged("the part '" + entry->name + "' cannot be read"));
  head.resize(static_cast<size_t>(n));
  return head;
}

std::vector<std::string> Package::PartNames() const {
  std::vector<std::string> names;
  for (const auto& e : archive_.entries)
    if (!removed_.count(PartKey(e.name))) names.push_back(e.name);
  for (const auto& [key, content] : replaced_)
    if (!archive_.by_key.count(key)) names.push_back(key);
  for (const auto& [key, content] : streamed_)
    if (!archive_.by_key.count(key)) names.push_back(key);
  return names;
}

void Package::Replace(std::string_view part, std::string content) {
  std::string key = PartKey(part);
  removed_.erase(key);
  streamed_.erase(key);
  replaced_[key] = std::move(content);
}

void Package::Replace(std::string_view part, StreamedPart content) {
  if (!content.state_->closed) throw core::Error("A streamed part was not closed");
  std::string key = PartKey(part);
  removed_.erase(key);
  replaced_.erase(key);
  streamed_[key] = std::make_shared<StreamedPart>(std::move(content));
}

void Package::Remove(std::string_view part) {
  std::string key = PartKey(part);
  replaced_.erase(key);
  streamed_.erase(key);
  removed_.insert(key);
}

void Package::WriteTo(const std::string& path) const {
  // The deflated parts must outlive the archive handle, which reads them when it closes.
  std::vector<std::unique_ptr<DeflatedPart>> deflated;
  zip::ArchiveWriter out(path);
  auto add_deflated = [&](const std::string& name, std::string_view content) {
    deflated.push_back(Deflate(content, name));
    out.AddCompressed(name, deflated.back().get());
  };

  for (const auto& entry : archive_.entries) {
    std::string key = PartKey(entry.name);
    if (removed_.count(key)) continue;
    if (auto it = replaced_.find(key); it != replaced_.end()) {
      add_deflated(entry.name, it->second);
    } else if (auto streamed = streamed_.find(key); streamed != streamed_.end()) {
      out.AddCompressed(entry.name, &streamed->second->state_->source);
    } else {
      out.AddCopy(entry.name, archive_.zip.get(), entry.index);
    }
  }
  for (const auto& [key, content] : replaced_) {
    if (archive_.by_key.count(key)) continue;
    add_deflated(key, content);
  }
  for (const auto& [key, content] : streamed_) {
    if (archive_.by_key.count(key)) continue;
    out.AddCompressed(key, &content->state_->source);
  }
  out.Close();
}

}  // namespace spreadsheet::xlsx
