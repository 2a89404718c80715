// An OPC package (the zip container of a workbook): guarded reading, edits held in memory, writing.
#include "spreadsheet/xlsx/package.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "core/error.h"

namespace spreadsheet::xlsx {
namespace {

std::string ZipMessage(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string ArchiveMessage(zip_t* z) { return zip_error_strerror(zip_get_error(z)); }

std::string Damaged(std::string_view why) { return "The workbook package is damaged: " + std::string(why); }

// A rewritten part deflated by us, handed to libzip as already compressed data so that it is
// only copied; libzip's own deflate (zlib) is several times slower on the large sheets.
struct DeflatedPart {
  std::unique_ptr<unsigned char[]> data;
  std::uint64_t size = 0;          // compressed
  std::uint64_t uncompressed = 0;
  std::uint32_t crc = 0;
  std::uint64_t position = 0;      // of the next read
  std::time_t mtime = 0;
  zip_error_t error;

  DeflatedPart() { zip_error_init(&error); }
  ~DeflatedPart() { zip_error_fini(&error); }
  DeflatedPart(const DeflatedPart&) = delete;
  DeflatedPart& operator=(const DeflatedPart&) = delete;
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
  return part;
}

zip_int64_t DeflatedSource(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* part = static_cast<DeflatedPart*>(user);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      part->position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      std::uint64_t n = std::min<std::uint64_t>(length, part->size - part->position);
      if (n > 0) std::memcpy(data, part->data.get() + part->position, n);
      part->position += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) {
        zip_error_set(&part->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = part->uncompressed;
      st->comp_size = part->size;
      st->comp_method = ZIP_CM_DEFLATE;
      st->encryption_method = ZIP_EM_NONE;
      st->crc = part->crc;
      st->mtime = part->mtime;
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD |
                   ZIP_STAT_CRC | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&part->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

std::string PartKey(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

Package Package::Open(const std::string& path, const PackageLimits& limits) {
  int code = 0;
  // No ZIP_CHECKCONS: spreadsheet applications open packages whose local and central headers differ
  // in harmless ways; every part we read is checked against its size and checksum instead.
  zip_t* raw = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!raw) throw core::Error(Damaged("the zip archive cannot be read (" + ZipMessage(code) + ")"));
  Package package;
  package.zip_.reset(raw);
  package.limits_ = limits;

  zip_int64_t count = zip_get_num_entries(raw, 0);
  if (count < 0) throw core::Error(Damaged("its entry list cannot be read"));
  if (static_cast<std::uint64_t>(count) > limits.max_entries)
    throw core::Error("The workbook package has too many entries (" + std::to_string(count) + ")");
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(raw, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
      throw core::Error(Damaged("entry " + std::to_string(i) + " cannot be read"));
    if (st.size > limits.max_part_size)
      throw core::Error("The workbook package holds a part that is too large (" + std::string(st.name) + ")");
    total += st.size;
    if (total > limits.max_total_uncompressed)
      throw core::Error("The workbook package expands to more than the allowed size");
    if (st.size > limits.ratio_checked_above && st.size / (st.comp_size + 1) > limits.max_ratio)
      throw core::Error("The workbook package looks like a zip bomb: part '" + std::string(st.name) +
                        "' expands more than " + std::to_string(limits.max_ratio) + " times");
    Entry entry{st.name, static_cast<zip_uint64_t>(i), st.size};
    entry.comp_size = st.comp_size;
    entry.crc = st.crc;
    entry.plain_deflate = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE &&
                          (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_NONE &&
                          (st.valid & ZIP_STAT_CRC) && st.size > 0;
    std::string key = PartKey(entry.name);
    if (!package.by_key_.emplace(key, package.entries_.size()).second)
      throw core::Error(Damaged("the entry '" + entry.name + "' appears twice"));
    package.entries_.push_back(std::move(entry));
  }
  return package;
}

const Package::Entry* Package::Find(std::string_view part) const {
  auto it = by_key_.find(PartKey(part));
  return it == by_key_.end() ? nullptr : &entries_[it->second];
}

bool Package::Has(std::string_view part) const {
  std::string key = PartKey(part);
  if (removed_.count(key)) return false;
  return replaced_.count(key) || by_key_.count(key);
}

std::string Package::Read(std::string_view part) const {
  std::string key = PartKey(part);
  if (removed_.count(key)) throw core::Error(Damaged("the part '" + std::string(part) + "' is missing"));
  if (auto it = replaced_.find(key); it != replaced_.end()) return it->second;
  const Entry* entry = Find(part);
  if (!entry) throw core::Error(Damaged("the part '" + std::string(part) + "' is missing"));
  return entry->plain_deflate ? Inflate(*entry) : ReadThroughZip(*entry);
}

std::string Package::ReadThroughZip(const Entry& entry) const {
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(zip_.get(), entry.index, 0), zip_fclose);
  if (!file)
    throw core::Error(Damaged("the part '" + entry.name + "' cannot be read (" + ArchiveMessage(zip_.get()) + ")"));
  std::string content;
  content.resize(entry.size);
  std::uint64_t got = 0;
  while (got < entry.size) {
    zip_int64_t n = zip_fread(file.get(), content.data() + got, entry.size - got);
    if (n < 0) throw core::Error(Damaged("the part '" + entry.name + "' cannot be read (" + std::string(zip_file_strerror(file.get())) + ")"));
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  // The declared size is what we allowed; data that ends early or runs on is a damaged entry.
  char extra = 0;
  if (got != entry.size || zip_fread(file.get(), &extra, 1) != 0)
    throw core::Error(Damaged("the part '" + entry.name + "' does not match its recorded size"));
  return content;
}

// ISA-L inflates the stored bytes straight into the part's buffer, several times faster than
// zlib does through libzip, with the same checks: the recorded size exactly, and the checksum.
std::string Package::Inflate(const Entry& entry) const {
  auto unreadable = [&](std::string_view why) {
    return core::Error(Damaged("the part '" + entry.name + "' cannot be read (" + std::string(why) + ")"));
  };
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
      zip_fopen_index(zip_.get(), entry.index, ZIP_FL_COMPRESSED), zip_fclose);
  if (!file) throw unreadable(ArchiveMessage(zip_.get()));
  std::vector<std::uint8_t> stored(std::min<std::uint64_t>(entry.comp_size, 1u << 20));
  std::uint64_t left = entry.comp_size;

  std::string content;
  content.resize(entry.size);
  auto inflater = std::make_unique<inflate_state>();
  isal_inflate_init(inflater.get());
  inflater->crc_flag = ISAL_GZIP_NO_HDR;  // the checksum a zip entry records
  auto* out = reinterpret_cast<std::uint8_t*>(content.data());
  std::uint64_t produced = 0;
  while (inflater->block_state != ISAL_BLOCK_FINISH) {
    if (inflater->avail_in == 0 && left > 0) {
      zip_int64_t n = zip_fread(file.get(), stored.data(), std::min<std::uint64_t>(stored.size(), left));
      if (n < 0) throw unreadable(zip_file_strerror(file.get()));
      if (n == 0) throw unreadable("its data is cut off");
      left -= static_cast<std::uint64_t>(n);
      inflater->next_in = stored.data();
      inflater->avail_in = static_cast<std::uint32_t>(n);
    }
    // One byte of room beyond the recorded size shows data that runs on.
    std::uint64_t room = std::min<std::uint64_t>(kSlice, entry.size - produced);
    std::uint8_t spare = 0;
    inflater->next_out = room > 0 ? out + produced : &spare;
    inflater->avail_out = room > 0 ? static_cast<std::uint32_t>(room) : 1;
    std::uint32_t before_out = inflater->avail_out, before_in = inflater->avail_in;
    if (isal_inflate(inflater.get()) != ISAL_DECOMP_OK) throw unreadable("Compressed data invalid");
    std::uint32_t wrote = before_out - inflater->avail_out;
    if (room == 0 && wrote > 0)
      throw core::Error(Damaged("the part '" + entry.name + "' does not match its recorded size"));
    produced += wrote;
    // Neither input taken nor output made: the stored data ends before the stream does.
    if (wrote == 0 && inflater->avail_in == before_in && inflater->block_state != ISAL_BLOCK_FINISH) break;
  }
  if (inflater->block_state != ISAL_BLOCK_FINISH) {
    if (produced == entry.size) throw unreadable("Compressed data invalid");
    throw core::Error(Damaged("the part '" + entry.name + "' does not match its recorded size"));
  }
  if (produced != entry.size)
    throw core::Error(Damaged("the part '" + entry.name + "' does not match its recorded size"));
  if (inflater->crc != entry.crc) throw unreadable("CRC error");
  return content;
}

std::string Package::ReadHead(std::string_view part, std::size_t limit) const {
  const Entry* entry = Find(part);
  if (!entry) return {};
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(zip_.get(), entry->index, 0), zip_fclose);
  if (!file) throw core::Error(Damaged("the part '" + entry->name + "' cannot be read (" + ArchiveMessage(zip_.get()) + ")"));
  std::string head(std::min<std::uint64_t>(limit, entry->size), '\0');
  zip_int64_t n = zip_fread(file.get(), head.data(), head.size());
  if (n < 0) throw core::Error(Damaged("the part '" + entry->name + "' cannot be read"));
  head.resize(static_cast<size_t>(n));
  return head;
}

std::vector<std::string> Package::PartNames() const {
  std::vector<std::string> names;
  for (const auto& e : entries_)
    if (!removed_.count(PartKey(e.name))) names.push_back(e.name);
  for (const auto& [key, content] : replaced_)
    if (!by_key_.count(key)) names.push_back(key);
  return names;
}

void Package::Replace(std::string_view part, std::string content) {
  std::string key = PartKey(part);
  removed_.erase(key);
  replaced_[key] = std::move(content);
}

void Package::Remove(std::string_view part) {
  std::string key = PartKey(part);
  replaced_.erase(key);
  removed_.insert(key);
}

void Package::WriteTo(const std::string& path) const {
  // The deflated parts must outlive the archive handle, which reads them when it closes.
  std::vector<std::unique_ptr<DeflatedPart>> deflated;
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> out(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!out) throw core::Error("Cannot write '" + path + "': " + ZipMessage(code));

  auto add = [&](const std::string& name, zip_source_t* source) {
    if (!source) throw core::Error("Cannot write '" + path + "': " + ArchiveMessage(out.get()));
    if (zip_file_add(out.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      throw core::Error("Cannot write '" + path + "': " + ArchiveMessage(out.get()));
    }
  };
  auto add_deflated = [&](const std::string& name, std::string_view content) {
    deflated.push_back(Deflate(content, name));
    add(name, zip_source_function(out.get(), DeflatedSource, deflated.back().get()));
  };

  for (const auto& entry : entries_) {
    std::string key = PartKey(entry.name);
    if (removed_.count(key)) continue;
    if (auto it = replaced_.find(key); it != replaced_.end()) {
      add_deflated(entry.name, it->second);
    } else {
      // Whole-entry sources are copied as stored, without inflating and deflating again.
      add(entry.name, zip_source_zip(out.get(), zip_.get(), entry.index, 0, 0, -1));
    }
  }
  for (const auto& [key, content] : replaced_) {
    if (by_key_.count(key)) continue;
    add_deflated(key, content);
  }
  zip_t* closing = out.release();
  if (zip_close(closing) != 0) {
    std::string message = ArchiveMessage(closing);
    zip_discard(closing);
    throw core::Error("Cannot write '" + path + "': " + message);
  }
}

}  // namespace spreadsheet::xlsx
