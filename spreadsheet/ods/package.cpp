// The zip package of an OpenDocument file: guarded reading, parts streamed in and out, writing.
#include "spreadsheet/ods/package.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/error.h"
#include "spreadsheet/ods/piece_queue.h"

namespace spreadsheet::ods {
namespace {

constexpr std::size_t kPiece = 1u << 20;
constexpr const char* kEncrypted = "it is encrypted (password-protected) and cannot be opened";

std::string ZipMessage(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string ArchiveMessage(zip_t* z) { return zip_error_strerror(zip_get_error(z)); }

std::string Damaged(std::string_view why) { return "The spreadsheet package is damaged: " + std::string(why); }

// Hands a spooled part to libzip as data already deflated, so that it is only copied.
struct SpoolSource {
  const DeflatedSpool* spool;
  std::time_t mtime;
  zip_error_t error;
};

zip_int64_t SpoolCallback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<SpoolSource*>(user);
  std::FILE* file = source->spool->file();
  switch (command) {
    case ZIP_SOURCE_OPEN:
      if (std::fseek(file, 0, SEEK_SET) != 0) {
        zip_error_set(&source->error, ZIP_ER_READ, errno);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_READ: {
      size_t n = std::fread(data, 1, length, file);
      if (n == 0 && std::ferror(file)) {
        zip_error_set(&source->error, ZIP_ER_READ, errno);
        return -1;
      }
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) {
        zip_error_set(&source->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = source->spool->size();
      st->comp_size = source->spool->compressed_size();
      st->comp_method = ZIP_CM_DEFLATE;
      st->encryption_method = ZIP_EM_NONE;
      st->crc = source->spool->crc();
      st->mtime = source->mtime;
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD |
                   ZIP_STAT_CRC | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

struct DeflatedSpool::Stream {
  PieceQueue queue{4};
  std::thread worker;
  isal_zstream z;
  std::vector<std::uint8_t> level_buffer = std::vector<std::uint8_t>(ISAL_DEF_LVL1_DEFAULT);
  std::vector<std::uint8_t> out = std::vector<std::uint8_t>(kPiece);
};

DeflatedSpool::DeflatedSpool() : file_(std::tmpfile()), stream_(std::make_unique<Stream>()) {
  if (!file_) throw core::Error("Cannot create a temporary file: " + std::string(std::strerror(errno)));
  isal_deflate_init(&stream_->z);
  stream_->z.level = 1;  // the fastest level costs little in size on sheet XML
  stream_->z.level_buf = stream_->level_buffer.data();
  stream_->z.level_buf_size = static_cast<std::uint32_t>(stream_->level_buffer.size());
  stream_->z.flush = NO_FLUSH;
}

DeflatedSpool::~DeflatedSpool() {
  if (stream_->worker.joinable()) {
    stream_->queue.Abandon();
    stream_->worker.join();
  }
  if (file_) std::fclose(file_);
}

// The checksum and the deflating run on a thread of their own, beside the pass that writes.
void DeflatedSpool::Write(std::string_view data) {
  if (data.empty()) return;
  if (!stream_->worker.joinable()) {
    stream_->worker = std::thread([this] {
      try {
        while (auto piece = stream_->queue.Pop()) {
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece->data());
          crc_ = crc32_gzip_refl(crc_, bytes, piece->size());
          Run(bytes, piece->size(), false);
        }
        Run(nullptr, 0, true);
        stream_->queue.Close();
      } catch (...) {
        stream_->queue.Close(std::current_exception());
        stream_->queue.Abandon();
      }
    });
  }
  size_ += data.size();
  if (!stream_->queue.Push(std::string(data))) {
    Finish();  // the worker failed: report why
  }
}

void DeflatedSpool::Finish() {
  if (finished_) return;
  finished_ = true;
  if (stream_->worker.joinable()) {
    // The producer side closes: the worker drains the queue, ends the stream and stops.
    stream_->queue.Close();
    stream_->worker.join();
  } else {
    Run(nullptr, 0, true);
  }
  if (auto error = stream_->queue.error()) std::rethrow_exception(error);
  if (std::fflush(file_) != 0) throw core::Error("Cannot write a temporary file: " + std::string(std::strerror(errno)));
}

void DeflatedSpool::Run(const std::uint8_t* data, std::size_t size, bool last) {
  isal_zstream& z = stream_->z;
  z.next_in = const_cast<std::uint8_t*>(data);
  z.avail_in = static_cast<std::uint32_t>(size);
  z.end_of_stream = last ? 1 : 0;
  do {
    z.next_out = stream_->out.data();
    z.avail_out = static_cast<std::uint32_t>(stream_->out.size());
    if (isal_deflate(&z) != COMP_OK) throw core::Error("Cannot compress a part of the spreadsheet");
    size_t made = stream_->out.size() - z.avail_out;
    if (made > 0 && std::fwrite(stream_->out.data(), 1, made, file_) != made)
      throw core::Error("Cannot write a temporary file: " + std::string(std::strerror(errno)));
    compressed_ += made;
  } while (z.avail_in > 0 || z.avail_out == 0 || (last && z.internal_state.state != ZSTATE_END));
}

Package::~Package() = default;

Package Package::Open(const std::string& path, const PackageLimits& limits) {
  int code = 0;
  zip_t* raw = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!raw) throw core::Error(Damaged("the zip archive cannot be read (" + ZipMessage(code) + ")"));
  Package package;
  package.zip_.reset(raw);
  package.limits_ = limits;
  zip_int64_t count = zip_get_num_entries(raw, 0);
  if (count < 0) throw core::Error(Damaged("its entry list cannot be read"));
  if (static_cast<std::uint64_t>(count) > limits.max_entries)
    throw core::Error("The spreadsheet package has too many entries (" + std::to_string(count) + ")");
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(raw, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
      throw core::Error(Damaged("entry " + std::to_string(i) + " cannot be read"));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      throw core::Error(kEncrypted);
    if (st.size > limits.max_streamed_size)
      throw core::Error("The spreadsheet package holds a part that is too large (" + std::string(st.name) + ")");
    total += st.size;
    if (total > limits.max_total_uncompressed)
      throw core::Error("The spreadsheet package expands to more than the allowed size");
    if (st.size > limits.ratio_checked_above && st.size / (st.comp_size + 1) > limits.max_ratio)
      throw core::Error("The spreadsheet package looks like a zip bomb: part '" + std::string(st.name) +
                        "' expands more than " + std::to_string(limits.max_ratio) + " times");
    Entry entry{st.name, static_cast<zip_uint64_t>(i), st.size, st.comp_size, st.crc,
                (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE && (st.valid & ZIP_STAT_CRC) &&
                    st.size > 0};
    if (!package.by_name_.emplace(entry.name, package.entries_.size()).second)
      throw core::Error(Damaged("the entry '" + entry.name + "' appears twice"));
    package.entries_.push_back(std::move(entry));
  }
  return package;
}

const Package::Entry* Package::Find(std::string_view part) const {
  auto it = by_name_.find(std::string(part));
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

bool Package::Has(std::string_view part) const { return Find(part) != nullptr || replaced_.count(std::string(part)); }

std::vector<std::string> Package::PartNames() const {
  std::vector<std::string> names;
  for (const auto& e : entries_) names.push_back(e.name);
  return names;
}

std::string Package::Read(std::string_view part) const {
  if (auto it = replaced_.find(std::string(part)); it != replaced_.end()) return it->second;
  const Entry* entry = Find(part);
  if (!entry) throw core::Error(Damaged("the part '" + std::string(part) + "' is missing"));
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
    const DeflatedSpool& spool = *it->second;
    std::FILE* file = spool.file();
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
  if (entry->size < (4u << 20)) return StreamEntry(*entry, sink);
  // A large part is inflated on a thread of its own while the caller works on what came before.
  struct Abandoned {};
  PieceQueue queue(4);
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
    queue.Abandon();
    inflater.join();
    throw;
  }
  inflater.join();
  if (auto error = queue.error()) std::rethrow_exception(error);
}

// Deflated entries are inflated by ISA-L, several times faster than zlib through libzip, with
// the same checks: the recorded size exactly, and the checksum.
void Package::StreamEntry(const Entry& entry, const std::function<void(std::string_view)>& sink) const {
  auto unreadable = [&](std::string_view why) {
    return core::Error(Damaged("the part '" + entry.name + "' cannot be read (" + std::string(why) + ")"));
  };
  auto wrong_size = [&] { return core::Error(Damaged("the part '" + entry.name + "' does not match its recorded size")); };
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
      zip_fopen_index(zip_.get(), entry.index, entry.deflated ? ZIP_FL_COMPRESSED : 0), zip_fclose);
  if (!file) throw unreadable(ArchiveMessage(zip_.get()));
  std::vector<std::uint8_t> out(kPiece);
  if (!entry.deflated) {
    std::uint64_t got = 0;
    while (true) {
      zip_int64_t n = zip_fread(file.get(), out.data(), out.size());
      if (n < 0) throw unreadable(zip_file_strerror(file.get()));
      if (n == 0) break;
      got += static_cast<std::uint64_t>(n);
      if (got > entry.size) throw wrong_size();
      sink(std::string_view(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n)));
    }
    if (got != entry.size) throw wrong_size();
    return;
  }
  std::vector<std::uint8_t> stored(std::min<std::uint64_t>(std::max<std::uint64_t>(entry.comp_size, 1), kPiece));
  std::uint64_t left = entry.comp_size, produced = 0;
  auto inflater = std::make_unique<inflate_state>();
  isal_inflate_init(inflater.get());
  inflater->crc_flag = ISAL_GZIP_NO_HDR;  // the checksum a zip entry records
  while (inflater->block_state != ISAL_BLOCK_FINISH) {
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
    if (made == 0 && inflater->avail_in == before_in && inflater->block_state != ISAL_BLOCK_FINISH) break;
  }
  if (inflater->block_state != ISAL_BLOCK_FINISH) throw unreadable("Compressed data invalid");
  if (produced != entry.size) throw wrong_size();
  if (inflater->crc != entry.crc) throw unreadable("CRC error");
}

void Package::Replace(std::string_view part, std::string content) {
  spooled_.erase(std::string(part));
  replaced_[std::string(part)] = std::move(content);
}

void Package::Replace(std::string_view part, std::unique_ptr<DeflatedSpool> content) {
  replaced_.erase(std::string(part));
  spooled_[std::string(part)] = std::move(content);
}

void Package::WriteTo(const std::string& path) const {
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> out(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!out) throw core::Error("Cannot write '" + path + "': " + ZipMessage(code));
  // Sources must outlive the archive handle, which reads them when it closes.
  std::vector<std::unique_ptr<SpoolSource>> sources;
  auto fail = [&] { return core::Error("Cannot write '" + path + "': " + ArchiveMessage(out.get())); };
  auto add = [&](const std::string& name, zip_source_t* source) {
    if (!source) throw fail();
    zip_int64_t index = zip_file_add(out.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      throw fail();
    }
    return static_cast<zip_uint64_t>(index);
  };
  auto add_entry = [&](const Entry& entry) {
    if (auto it = spooled_.find(entry.name); it != spooled_.end()) {
      sources.push_back(std::make_unique<SpoolSource>(SpoolSource{it->second.get(), std::time(nullptr), {}}));
      zip_error_init(&sources.back()->error);
      return add(entry.name, zip_source_function(out.get(), SpoolCallback, sources.back().get()));
    }
    if (auto it = replaced_.find(entry.name); it != replaced_.end()) {
      zip_source_t* s = zip_source_buffer(out.get(), it->second.data(), it->second.size(), 0);
      zip_uint64_t index = add(entry.name, s);
      zip_set_file_compression(out.get(), index, ZIP_CM_DEFLATE, 6);
      return index;
    }
    // Whole-entry sources are copied as stored, without inflating and deflating again.
    return add(entry.name, zip_source_zip(out.get(), zip_.get(), entry.index, 0, 0, -1));
  };
  // Readers find the media type at a fixed offset: the first entry, stored, with no extra field.
  if (const Entry* mimetype = Find("mimetype")) {
    zip_uint64_t index = add_entry(*mimetype);
    if (zip_set_file_compression(out.get(), index, ZIP_CM_STORE, 0) != 0) throw fail();
    zip_int16_t extras = zip_file_extra_fields_count(out.get(), index, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
    if (extras > 0) zip_file_extra_field_delete(out.get(), index, ZIP_EXTRA_FIELD_ALL, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
  }
  for (const auto& entry : entries_)
    if (entry.name != "mimetype") add_entry(entry);
  zip_t* closing = out.release();
  if (zip_close(closing) != 0) {
    std::string message = ArchiveMessage(closing);
    zip_discard(closing);
    throw core::Error("Cannot write '" + path + "': " + message);
  }
}

}  // namespace spreadsheet::ods
