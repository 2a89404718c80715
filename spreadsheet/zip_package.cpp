// The zip layer both package backends stand on: guarded opening, deflating to a temporary file, writing.
#include "spreadsheet/zip_package.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/error.h"

namespace spreadsheet::zip {
namespace {

// libzip's source callback for a CompressedSource. `user` is the pointer given to
// zip_source_function in AddCompressed, so the source must stay alive while libzip calls back.
zip_int64_t CompressedCallback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* part = static_cast<CompressedSource*>(user);
  switch (command) {
    // Each open starts again from the first byte.
    case ZIP_SOURCE_OPEN: part->position = 0; return 0;
    case ZIP_SOURCE_READ: return part->Read(data, length);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE: return 0;
    case ZIP_SOURCE_STAT: {
      // libzip supplies a buffer for the stat, and one too small is refused as an invalid
      // argument.
      if (length < sizeof(zip_stat_t)) {
        zip_error_set(&part->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* st = static_cast<zip_stat_t*>(data);
      // The stat describes the bytes as deflated, with the uncompressed size and the CRC taken
      // from the source's fields rather than from the bytes.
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
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&part->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      // Lists the commands handled above; the trailing -1 ends the argument list.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    // Any other command, such as a seek, is refused as unsupported.
    default: zip_error_set(&part->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

}  // namespace

std::string ZipMessage(int code) {
  zip_error_t error;
  // The text belongs to the zip_error_t, so it is copied into the string before zip_error_fini
  // releases it.
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string ArchiveMessage(zip_t* z) { return zip_error_strerror(zip_get_error(z)); }

std::string Damaged(std::string_view package, std::string_view why) {
  return std::string(package) + " is damaged: " + std::string(why);
}

Archive OpenArchive(const std::string& path, const OpenRules& rules) {
  const std::string package(rules.package);
  int code = 0;
  // No ZIP_CHECKCONS: spreadsheet applications open packages whose local and central headers differ
  // in harmless ways; every part we read is checked against its size and checksum instead.
  zip_t* raw = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!raw) throw core::Error(Damaged(package, "the zip archive cannot be read (" + ZipMessage(code) + ")"));
  Archive archive;
  // From here the handle owns the archive, so each throw below discards it.
  archive.zip.reset(raw);

  zip_int64_t count = zip_get_num_entries(raw, 0);
  if (count < 0) throw core::Error(Damaged(package, "its entry list cannot be read"));
  // count is known to be non-negative here, so the unsigned comparison is exact.
  if (static_cast<std::uint64_t>(count) > rules.max_entries)
    throw core::Error(package + " has too many entries (" + std::to_string(count) + ")");
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The name and both sizes are needed for the limits and for the Entry, so a stat that lacks
    // any of them counts as damage.
    if (zip_stat_index(raw, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
      throw core::Error(Damaged(package, "entry " + std::to_string(i) + " cannot be read"));
    // Refuses only entries whose stat states a method other than none, and only when a message is
    // set.
    if (rules.encrypted && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      throw core::Error(rules.encrypted);
    if (st.size > rules.max_entry_size)
      throw core::Error(package + " holds a part that is too large (" + std::string(st.name) + ")");
    // The total adds declared sizes, so with a 100 MiB limit three 40 MiB parts fail at the third.
    total += st.size;
    if (total > rules.max_total_uncompressed) throw core::Error(package + " expands to more than the allowed size");
    // The +1 keeps the divisor above zero. A 100 MiB part stored in 100 KiB gives 104857600 /
    // 102401 = 1023, which is over a max_ratio of 100. Parts no larger than ratio_checked_above
    // are never checked.
    if (st.size > rules.ratio_checked_above && st.size / (st.comp_size + 1) > rules.max_ratio)
      throw core::Error(package + " looks like a zip bomb: part '" + std::string(st.name) + "' expands more than " +
                        std::to_string(rules.max_ratio) + " times");
    // plain_deflate is true only for a non-empty, unencrypted, deflated entry whose stat carries a
    // CRC.
    Entry entry{st.name,
                static_cast<zip_uint64_t>(i),
                st.size,
                st.comp_size,
                st.crc,
                (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE &&
                    (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_NONE &&
                    (st.valid & ZIP_STAT_CRC) && st.size > 0};
    // The index recorded is the entry's position before push_back. rules.key must be set, since
    // calling an empty std::function throws std::bad_function_call. Two names with one key are
    // refused.
    if (!archive.by_key.emplace(rules.key(entry.name), archive.entries.size()).second)
      throw core::Error(Damaged(package, "the entry '" + entry.name + "' appears twice"));
    archive.entries.push_back(std::move(entry));
  }
  return archive;
}

// Deflating into a temporary file -------------------------------------------------------------

FileDeflater::FileDeflater(std::string failure)
    : stream_(std::make_unique<isal_zstream>()),
      level_buffer_(ISAL_DEF_LVL1_DEFAULT),
      out_(1u << 20),
      failure_(std::move(failure)) {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the unique_ptr owns the file from here on
  file_.reset(std::tmpfile());
  if (!file_) throw core::Error("Cannot create a temporary file: " + std::string(std::strerror(errno)));
  // Runs before the settings below, which it would otherwise reset. Level 1 needs a level buffer
  // of ISAL_DEF_LVL1_DEFAULT bytes, the size level_buffer_ was given.
  isal_deflate_init(stream_.get());
  stream_->level = 1;  // the fastest level costs little in size on sheet XML
  stream_->level_buf = level_buffer_.data();
  stream_->level_buf_size = static_cast<std::uint32_t>(level_buffer_.size());
  stream_->flush = NO_FLUSH;
}

FileDeflater::~FileDeflater() = default;

void FileDeflater::Write(std::string_view data, End end) {
  isal_zstream& z = *stream_;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  // The CRC and size cover the uncompressed input and are chained across calls from crc_ = 0; this
  // CRC-32 is the one zip entries record.
  crc_ = crc32_gzip_refl(crc_, bytes, data.size());
  size_ += data.size();
  z.next_in = const_cast<std::uint8_t*>(bytes);
  z.avail_in = static_cast<std::uint32_t>(data.size());
  // A sync flush ends this call's output on a byte boundary; with no end the compressor may hold
  // input back for the next call.
  z.flush = end == End::kSync ? SYNC_FLUSH : NO_FLUSH;
  const bool last = end == End::kFinal;
  z.end_of_stream = last ? 1 : 0;
  // Each pass fills at most the 1 MiB out_ buffer and writes what was made to the file.
  do {
    z.next_out = out_.data();
    z.avail_out = static_cast<std::uint32_t>(out_.size());
    if (isal_deflate(&z) != COMP_OK) throw core::Error(failure_);
    size_t made = out_.size() - z.avail_out;
    if (made > 0 && std::fwrite(out_.data(), 1, made, file_.get()) != made)
      throw core::Error("Cannot write a temporary file: " + std::string(std::strerror(errno)));
    compressed_ += made;
  } while (z.avail_in > 0 || z.avail_out == 0 || (last && z.internal_state.state != ZSTATE_END));
  // The bytes must leave the stdio buffer because ReadFileAt reads the descriptor directly with
  // pread.
  if (end != End::kNone && std::fflush(file_.get()) != 0)
    throw core::Error("Cannot write a temporary file: " + std::string(std::strerror(errno)));
}

// Handing deflated bytes to libzip --------------------------------------------------------------

namespace {

// `n` bytes of a flushed file from `offset`, read by position: the archive asks for a few KiB at
// a time, where a seek and a refill of the stream's buffer would cost two system calls each.
bool ReadFileAt(std::FILE* file, std::uint64_t offset, unsigned char* to, std::uint64_t n) {
  // Reading by position leaves the stream's own file position and buffer untouched.
  const int fd = fileno(file);
  while (n > 0) {
    const ssize_t got = pread(fd, to, n, static_cast<off_t>(offset));
    // An interrupted read is retried. End of file (0) before n bytes, like any other error, is a
    // failure.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

zip_int64_t CompressedSource::ReadAt(std::uint64_t at, void* to, std::uint64_t length) const {
  auto* out = static_cast<unsigned char*>(to);
  std::uint64_t done = 0, start = 0;
  // Segments lie end to end, and `start` is each one's offset in the whole. With sizes 10 and 20,
  // a read of 5 bytes at 8 takes bytes 8 to 9 of the first segment and 0 to 2 of the second. A
  // file segment's bytes are read from offset 0 of its file.
  for (const Segment& segment : segments) {
    if (done == length) break;
    std::uint64_t end = start + segment.size;
    if (at + done < end) {
      std::uint64_t offset = at + done - start;
      std::uint64_t n = std::min(length - done, segment.size - offset);
      if (segment.data) {
        std::memcpy(out + done, segment.data + offset, n);
      } else if (!ReadFileAt(segment.file, offset, out + done, n)) {
        return -1;
      }
      done += n;
    }
    start = end;
  }
  // Fewer bytes than asked near the end of the data, and 0 past it, which libzip takes as the end.
  return static_cast<zip_int64_t>(done);
}

zip_int64_t CompressedSource::Read(void* to, std::uint64_t length) {
  zip_int64_t n = ReadAt(position, to, length);
  if (n < 0) {
    // The errno left by the failed pread is stored with the error for ZIP_SOURCE_ERROR.
    zip_error_set(&error, ZIP_ER_READ, errno);
    return -1;
  }
  // Advances only after a successful read.
  position += static_cast<std::uint64_t>(n);
  return n;
}

// Writing an archive ---------------------------------------------------------------------------

ArchiveWriter::ArchiveWriter(const std::string& path) : path_(path) {
  int code = 0;
  // ZIP_TRUNCATE drops any existing content, and the file itself is written only by Close.
  out_.reset(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!out_) throw core::Error(Failure(ZipMessage(code)));
}

std::string ArchiveWriter::Failure(std::string_view why) const {
  return "Cannot write '" + path_ + "': " + std::string(why);
}

zip_uint64_t ArchiveWriter::Add(const std::string& name, zip_source_t* source) {
  // A null source means creating it failed, and the archive's last error then holds the reason.
  if (!source) throw core::Error(Failure(ArchiveMessage(out_.get())));
  zip_int64_t index = zip_file_add(out_.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // libzip does not take the source when the add fails, so it is freed here before the throw.
    zip_source_free(source);
    throw core::Error(Failure(ArchiveMessage(out_.get())));
  }
  return static_cast<zip_uint64_t>(index);
}

zip_uint64_t ArchiveWriter::AddCopy(const std::string& name, zip_t* from, zip_uint64_t index) {
  // Start 0 and length -1 select the whole entry.
  return Add(name, zip_source_zip(out_.get(), from, index, 0, 0, -1));
}

zip_uint64_t ArchiveWriter::AddCompressed(const std::string& name, CompressedSource* source) {
  return Add(name, zip_source_function(out_.get(), CompressedCallback, source));
}

void ArchiveWriter::Store(zip_uint64_t index) {
  if (zip_set_file_compression(out_.get(), index, ZIP_CM_STORE, 0) != 0)
    throw core::Error(Failure(ArchiveMessage(out_.get())));
  // The count is -1 on error, which leaves the fields alone.
  zip_int16_t extras = zip_file_extra_fields_count(out_.get(), index, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
  if (extras > 0) zip_file_extra_field_delete(out_.get(), index, ZIP_EXTRA_FIELD_ALL, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
}

void ArchiveWriter::Close() {
  // Released first because zip_close frees the archive on success and it is discarded here on
  // failure, so the handle must not discard it again. After Close, get() returns null.
  zip_t* closing = out_.release();
  if (zip_close(closing) != 0) {
    // The message is read before zip_discard frees the archive that holds it.
    std::string message = ArchiveMessage(closing);
    zip_discard(closing);
    throw core::Error(Failure(message));
  }
}

}  // namespace spreadsheet::zip
