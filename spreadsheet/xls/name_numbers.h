// Defined names by number: the formulas that refer to them, and taking NAME records out with the numbers following.
#pragma once

#include <cstddef>
#include <vector>

#include "spreadsheet/xls/biff_io.h"

namespace spreadsheet::xls {

// Formulas refer to a defined name by its place among the globals' NAME records (ptgName, and
// ptgNameX through an EXTERNSHEET entry of this workbook), so taking a NAME record out renumbers
// every reference to a name after it.
//
// Takes out the NAME records numbered `names` (from 0, in the globals' order) and renumbers the
// references to the names after them in every formula of the workbook: names, cells, shared and
// array formulas, conditional formats, validations, chart series and object links, on every sheet.
// A name that some formula refers to stays, and so does every name when some formula cannot be
// read to its end, since its references could not follow. Stream positions past a removed record
// follow it.
Bytes RemoveNames(Bytes stream, const std::vector<std::size_t>& names);

}  // namespace spreadsheet::xls
