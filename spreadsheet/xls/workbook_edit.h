// A column deletion over a whole BIFF8 workbook stream.
#pragma once

#include "spreadsheet/xls/biff_io.h"
#include "spreadsheet/xls/workbook_globals.h"

namespace spreadsheet::xls {

// The stream rebuilt with columns first..last (1-based) of sheet `sheet` (0-based) deleted:
// the edited sheet rewritten, 3D references to it adjusted everywhere (cells, arrays, defined
// names, chart series), print titles and print areas without the parts the deletion removed (the
// name goes when nothing is left and no formula refers to it), BOUNDSHEET and INDEX positions
// recomputed, and the workbook marked for a full recalculation. Throws core::Error and leaves
// `stream` alone when the deletion is refused.
Bytes DeleteColumnsInStream(ByteView stream, int sheet, int first, int last);

}  // namespace spreadsheet::xls
