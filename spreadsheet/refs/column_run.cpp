// How many columns of a run (a repeated column or cell) survive a column deletion.
#include "spreadsheet/refs/column_run.h"

#include <algorithm>

namespace spreadsheet::refs {

int SurvivingColumns(int first, int count, const ColumnDeletion& deletion) {
  if (count <= 0) return 0;
  if (deletion.first < 1 || deletion.last < deletion.first) return count;
  const long long last = static_cast<long long>(first) + count - 1;
  const long long overlap_first = std::max<long long>(first, deletion.first);
  const long long overlap_last = std::min<long long>(last, deletion.last);
  const long long deleted = overlap_last >= overlap_first ? overlap_last - overlap_first + 1 : 0;
  return static_cast<int>(count - deleted);
}

}  // namespace spreadsheet::refs
