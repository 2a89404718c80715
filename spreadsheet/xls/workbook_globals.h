// The workbook globals substream: sheets, the active tab, EXTERNSHEET entries, and substream extents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

// BOUNDSHEET sheet kinds.
inline constexpr std::uint8_t kWorksheet = 0, kMacroSheet = 1, kChartSheet = 2, kVbModule = 6;

struct SheetEntry {
  std::string name;  // UTF-8
  std::uint8_t kind = kWorksheet;
  std::size_t boundsheet = 0;  // stream offset of the BOUNDSHEET record
  std::size_t begin = 0;       // stream offset of the sheet's BOF
  std::size_t end = 0;         // stream offset just past its EOF
};

// One EXTERNSHEET entry: a SUPBOOK index and a span of sheets within it.
struct Xti {
  std::uint16_t supbook = 0;
  std::int32_t first_sheet = 0;
  std::int32_t last_sheet = 0;
};

struct WorkbookGlobals {
  std::size_t end = 0;  // just past the globals EOF
  std::vector<SheetEntry> sheets;
  int active_sheet = 0;
  std::vector<Xti> xtis;
  int internal_supbook = -1;            // index of the SUPBOOK that stands for this workbook
  std::vector<std::size_t> names;       // stream offsets of NAME records
  std::vector<std::size_t> recalc_ids;  // stream offsets of RECALCID records
};

// Refuses what is not an editable BIFF8 workbook: other BIFF versions, encryption (FILEPASS),
// damage. Caps the number of records so that no input makes it run away.
WorkbookGlobals ParseGlobals(ByteView stream);

// Offset just past the EOF that closes the substream starting at `begin` (nested substreams,
// such as embedded charts, included).
std::size_t SubstreamEnd(ByteView stream, std::size_t begin);

// Moves every stream position the workbook holds (BOUNDSHEET, EXTSST, INDEX) that points at or
// past `from` by `delta`, after a record before them grew or shrank.
void ShiftStreamPositions(MutableBytes stream, std::size_t from, std::int64_t delta);

// ShortXLUnicodeString / XLUnicodeStringNoCch text as UTF-8.
std::string DecodeString(ByteView chars, bool high_byte);

}  // namespace spreadsheet::xls
