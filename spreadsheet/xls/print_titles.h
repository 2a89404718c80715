// Print titles and print areas that lost a part to the deletion drop that part, as in XLSX.
#pragma once

#include <cstddef>
#include <vector>

#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

struct LostPrintParts {
  Bytes stream;
  // Names (numbered from 0 in the order of the globals' NAME records) that lost every part; they
  // still hold their #REF! formula, for RemoveNames to take them out where it safely can.
  std::vector<std::size_t> emptied;
};

// `stream` is the rebuilt workbook, its NAME records (at `name_offsets`, within the globals, as
// in `original`, the stream before the edit) already adjusted. A built-in Print_Titles or
// Print_Area name made of several ranges drops those that became #REF!; the records after it
// move up, and every stream position that points past it follows. A part that was #REF! before
// the edit stays, so a name that was wholly #REF! before is left as it was; a name whose every
// part the edit lost is listed in `emptied`.
LostPrintParts DropLostPrintParts(Bytes stream, ByteView original, const std::vector<std::size_t>& name_offsets);

}  // namespace spreadsheet::xls
