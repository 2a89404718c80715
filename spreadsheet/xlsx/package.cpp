// An OPC package (the zip container of a workbook): guarded reading, edits held in memory, writing.
#include "spreadsheet/xlsx/package.h"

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

}  // namespace

std::string PartKey(std::string_view name) {
  std::string key(name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

Package Package::Open(const std::string& path, const PackageLimits& limits) {
  int code = 0;
  zip_t* raw = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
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
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(zip_.get(), entry->index, 0), zip_fclose);
  if (!file)
    throw core::Error(Damaged("the part '" + entry->name + "' cannot be read (" + ArchiveMessage(zip_.get()) + ")"));
  std::string content;
  content.resize(entry->size);
  std::uint64_t got = 0;
  while (got < entry->size) {
    zip_int64_t n = zip_fread(file.get(), content.data() + got, entry->size - got);
    if (n < 0) throw core::Error(Damaged("the part '" + entry->name + "' cannot be read (" + std::string(zip_file_strerror(file.get())) + ")"));
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  // The declared size is what we allowed; data that ends early or runs on is a damaged entry.
  char extra = 0;
  if (got != entry->size || zip_fread(file.get(), &extra, 1) != 0)
    throw core::Error(Damaged("the part '" + entry->name + "' does not match its recorded size"));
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
  int code = 0;
  std::unique_ptr<zip_t, ZipCloser> out(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!out) throw core::Error("Cannot write '" + path + "': " + ZipMessage(code));

  auto add = [&](const std::string& name, zip_source_t* source, bool recompressed, std::uint64_t size) {
    if (!source) throw core::Error("Cannot write '" + path + "': " + ArchiveMessage(out.get()));
    zip_int64_t index = zip_file_add(out.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      throw core::Error("Cannot write '" + path + "': " + ArchiveMessage(out.get()));
    }
    if (recompressed) {
      // Large rewritten sheets dominate the save time; the fastest level costs little in size.
      zip_uint32_t level = size > (1u << 20) ? 1 : 6;
      zip_set_file_compression(out.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, level);
    }
  };

  for (const auto& entry : entries_) {
    std::string key = PartKey(entry.name);
    if (removed_.count(key)) continue;
    if (auto it = replaced_.find(key); it != replaced_.end()) {
      add(entry.name, zip_source_buffer(out.get(), it->second.data(), it->second.size(), 0), true, it->second.size());
    } else {
      // Whole-entry sources are copied as stored, without inflating and deflating again.
      add(entry.name, zip_source_zip(out.get(), zip_.get(), entry.index, 0, 0, -1), false, 0);
    }
  }
  for (const auto& [key, content] : replaced_) {
    if (by_key_.count(key)) continue;
    add(key, zip_source_buffer(out.get(), content.data(), content.size(), 0), true, content.size());
  }
  zip_t* closing = out.release();
  if (zip_close(closing) != 0) {
    std::string message = ArchiveMessage(closing);
    zip_discard(closing);
    throw core::Error("Cannot write '" + path + "': " + message);
  }
}

}  // namespace spreadsheet::xlsx
