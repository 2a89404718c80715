// The workbook container: parts read back exactly, rewritten parts written back exactly, and
// damaged entries reported instead of returned.
#include "spreadsheet/xlsx/package.h"

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.h"
#include "xlsx_probe.h"

namespace spreadsheet::xlsx {
namespace {

using spreadsheet::testing::TempDir;
using ::testing::HasSubstr;

struct ZipPart {
  std::string name;
  std::string content;
  bool stored = false;  // kept uncompressed in the archive
};

void MakeZip(const std::string& path, const std::vector<ZipPart>& parts) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& part : parts) {
    zip_source_t* src = zip_source_buffer(z, part.content.data(), part.content.size(), 0);
    zip_int64_t index = zip_file_add(z, part.name.c_str(), src, 0);
    ASSERT_GE(index, 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), part.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Sheet-like text that compresses well, as real parts do.
std::string Cells(size_t bytes) {
  std::string text;
  for (int row = 1; text.size() < bytes; ++row)
    text += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
            std::to_string(row * 7919 % 100003) + "</v></c></row>";
  text.resize(bytes);
  return text;
}

// Bytes that do not compress, so the compressor has to fall back to stored blocks.
std::string Noise(size_t bytes) {
  std::string text(bytes, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (char& c : text) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    c = static_cast<char>(state >> 56);
  }
  return text;
}

// The content as libzip's own reader (zlib, with its checksum test) returns it.
std::string ReadWithLibzip(const std::string& path, const std::string& name) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!z) return "<no archive>";
  zip_stat_t st;
  std::string content;
  if (zip_stat(z, name.c_str(), 0, &st) == 0) {
    content.resize(st.size);
    zip_file_t* f = zip_fopen(z, name.c_str(), 0);
    zip_int64_t n = f ? zip_fread(f, content.data(), content.size()) : -1;
    if (f) zip_fclose(f);
    if (n != static_cast<zip_int64_t>(content.size())) content = "<unreadable>";
  } else {
    content = "<absent>";
  }
  zip_discard(z);
  return content;
}

zip_stat_t StatOf(const std::string& path, const std::string& name) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
  zip_stat_t st;
  zip_stat_init(&st);
  if (z) {
    zip_stat(z, name.c_str(), 0, &st);
    zip_discard(z);
  }
  return st;
}

std::string ReadError(const std::string& path, const std::string& part) {
  try {
    Package::Open(path).Read(part);
  } catch (const core::Error& e) {
    return e.what();
  }
  return "";
}

TEST(Package, EveryKindOfEntryReadsBackExactly) {
  TempDir dir;
  const std::vector<ZipPart> parts = {
      {"empty.xml", ""},
      {"small.xml", Cells(300)},
      {"large.xml", Cells(3u << 20)},
      {"noise.bin", Noise(200000)},
      {"stored.xml", Cells(5000), true},
      {"stored-empty.xml", "", true},
  };
  std::string path = dir.File("in.zip");
  MakeZip(path, parts);
  Package package = Package::Open(path);
  for (const auto& part : parts) EXPECT_EQ(package.Read(part.name), part.content) << part.name;
}

TEST(Package, RewrittenPartsAreWrittenBackExactly) {
  TempDir dir;
  std::string in = dir.File("in.zip");
  std::string untouched = Cells(40000);
  MakeZip(in, {{"a.xml", "old a"}, {"b.xml", "old b"}, {"gone.xml", "old"}, {"same.xml", untouched}});

  // Every compression path (small parts, large ones, and very large ones compressed in two
  // halves at once), text and incompressible bytes, empty.
  const std::vector<ZipPart> written = {
      {"a.xml", Cells(3u << 20)}, {"new/huge.xml", Cells(12u << 20)}, {"new/huge.bin", Noise(9u << 20)},
      {"b.xml", Noise(5000)},     {"new/big.bin", Noise(2u << 20)},   {"new/small.xml", Cells(700)},
      {"new/empty.xml", ""},
  };
  Package package = Package::Open(in);
  for (const auto& part : written) package.Replace(part.name, part.content);
  package.Remove("gone.xml");
  std::string out = dir.File("out.zip");
  package.WriteTo(out);

  Package reread = Package::Open(out);
  std::vector<std::string> names = reread.PartNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"a.xml", "b.xml", "same.xml", "new/huge.xml", "new/huge.bin", "new/big.bin",
                                   "new/small.xml", "new/empty.xml"}));
  for (const auto& part : written) {
    EXPECT_EQ(reread.Read(part.name), part.content) << part.name;
    // zlib and the recorded checksum agree with what we wrote: other programs can read it.
    EXPECT_EQ(ReadWithLibzip(out, part.name), part.content) << part.name;
  }
  EXPECT_EQ(reread.Read("same.xml"), untouched);
  zip_stat_t before = StatOf(in, "same.xml"), after = StatOf(out, "same.xml");
  EXPECT_EQ(after.comp_size, before.comp_size);
  EXPECT_EQ(after.crc, before.crc);
}

// Patches the one entry of an archive in both its local and its central header.
struct EntryHeaders {
  size_t local = 0, central = 0, data = 0;
  explicit EntryHeaders(const std::string& zip) {
    central = zip.find("PK\x01\x02");
    std::uint16_t name_length = 0, extra_length = 0;
    std::memcpy(&name_length, zip.data() + local + 26, 2);
    std::memcpy(&extra_length, zip.data() + local + 28, 2);
    data = local + 30 + name_length + extra_length;
  }
  static std::uint32_t Get(const std::string& zip, size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, zip.data() + at, 4);
    return v;
  }
  static void Set(std::string& zip, size_t at, std::uint32_t v) { std::memcpy(zip.data() + at, &v, 4); }
  // Field offsets: checksum, compressed size, size.
  void Adjust(std::string& zip, int field, std::int64_t delta) const {
    const size_t local_at[] = {14, 18, 22}, central_at[] = {16, 20, 24};
    for (size_t at : {local + local_at[field], central + central_at[field]})
      Set(zip, at, static_cast<std::uint32_t>(Get(zip, at) + delta));
  }
};

TEST(Package, DamagedEntriesAreReportedNotReturned) {
  TempDir dir;
  std::string good_path = dir.File("good.zip");
  MakeZip(good_path, {{"xl/sheet.xml", Cells(100000)}});
  const std::string good = spreadsheet::testing::ReadFile(good_path);
  const EntryHeaders headers(good);
  ASSERT_NE(headers.central, std::string::npos);
  const std::uint32_t comp_size = EntryHeaders::Get(good, headers.local + 18);

  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  std::vector<Case> cases;
  std::string scribbled = good;
  for (size_t i = 0; i < 64; ++i) {
    char& c = scribbled[headers.data + comp_size / 2 + i];
    c = static_cast<char>(c ^ (0x5A + i));
  }
  cases.push_back({"data overwritten", scribbled, "damaged"});
  std::string wrong_checksum = good;
  headers.Adjust(wrong_checksum, 0, 1);
  cases.push_back({"wrong checksum", wrong_checksum, "CRC error"});
  std::string longer = good;
  headers.Adjust(longer, 2, 10);
  cases.push_back({"size recorded too large", longer, "does not match its recorded size"});
  std::string shorter = good;
  headers.Adjust(shorter, 2, -10);
  cases.push_back({"size recorded too small", shorter, "does not match its recorded size"});
  std::string cut = good;
  headers.Adjust(cut, 1, -static_cast<std::int64_t>(comp_size / 2));
  cases.push_back({"data cut short", cut, "damaged"});

  for (const auto& c : cases) {
    std::string path = dir.File("damaged.zip");
    spreadsheet::testing::WriteFile(path, c.bytes);
    std::string error = ReadError(path, "xl/sheet.xml");
    EXPECT_THAT(error, HasSubstr(c.says)) << c.name;
    EXPECT_THAT(error, HasSubstr("xl/sheet.xml")) << c.name;
  }
}

}  // namespace
}  // namespace spreadsheet::xlsx
