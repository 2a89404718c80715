// Fuzzes the XLSX part rewrites: one part of a sound test workbook is replaced by the input, so the
// bytes reach the XML rewriting instead of stopping at the zip layer; then delete, write, reopen.
// Input: a byte choosing the workbook, a byte choosing the part (by its place in the archive), the part.
#include <zip.h>

#include <array>
#include <string>

#include "fuzz_workbook_delete.h"

namespace {

// Workbooks whose parts between them cover every rewrite: drawings, tables, query tables, pivots,
// protection, comments, names, charts, formulas of every kind.
constexpr std::array<const char*, 10> kTemplates = {
    "anchors.xlsx",  "pivot.xlsx", "query_table.xlsx", "protected_unlocked.xlsx", "tables.xlsx",
    "comments.xlsx", "names.xlsx", "chart.xlsx",       "formulas.xlsx",           "rules.xlsx"};

bool ReplacePart(const std::string& path, std::uint8_t which, const std::uint8_t* data, std::size_t size) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), 0, &error);
  if (!archive) return false;
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  bool done = false;
  if (entries > 0) {
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    if (source && zip_file_replace(archive, static_cast<zip_uint64_t>(which % entries), source, 0) == 0) {
      done = true;
    } else if (source) {
      zip_source_free(source);
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    return false;
  }
  return done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string templ = std::string(PELLARINE_FIXTURES) + "/xlsx/" + kTemplates[data[0] % kTemplates.size()];
  const std::string path = fuzz::ScratchPath("parts.xlsx");
  const std::string bytes = fuzz::ReadBytes(templ);
  fuzz::WriteBytes(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (!ReplacePart(path, data[1], data + 2, size - 2)) return 0;
  const std::string workbook = fuzz::ReadBytes(path);
  fuzz::DeleteAndReopen(&spreadsheet::OpenXlsxBackend, reinterpret_cast<const std::uint8_t*>(workbook.data()),
                        workbook.size(), "xlsx");
  return 0;
}
