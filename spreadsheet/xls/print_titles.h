// Print titles and print areas that lost a part to the deletion drop that part, as in XLSX.
#pragma once

#include <cstddef>
#include <vector>

#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

// `stream` is the rebuilt workbook, its NAME records (at `name_offsets`, within the globals, as
// in `original`, the stream before the edit) already adjusted. A built-in Print_Titles or Print_Area name made of
// several ranges drops those that became #REF!; the records after it move up, and every stream position that points
// past it (BOUNDSHEET, EXTSST, INDEX) follows. A name with nothing left keeps its #REF!, since removing it would
// renumber every name after it; a part that was #REF! before the edit stays.
Bytes DropLostPrintParts(Bytes stream, ByteView original, const std::vector<std::size_t>& name_offsets);

}  // namespace spreadsheet::xls
