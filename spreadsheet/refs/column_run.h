// How many columns of a run (a repeated column or cell) survive a column deletion.
#pragma once

#include "spreadsheet/refs/column_shift.h"

namespace spreadsheet::refs {

// Columns first..first+count-1 (count >= 0): how many are not deleted.
int SurvivingColumns(int first, int count, const ColumnDeletion& deletion);

}  // namespace spreadsheet::refs
