// Fuzzes the BIFF8 formula token rewrite, shared-formula expansion and token display: a header
// picks the deletion and the cell; the rest is the token sequence.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/error.h"
#include "spreadsheet/xls/formula_text.h"
#include "spreadsheet/xls/ptg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spreadsheet::xls;
  if (size < 4) return 0;
  static const std::vector<bool> xti = {true, false, true};
  RefContext context;
  context.deletion = {1 + data[0] % 16, 1 + data[0] % 16 + (data[0] >> 4) % 4};
  context.plain_refs_on_edited_sheet = data[1] & 1;
  context.xti_on_edited_sheet = &xti;
  context.base_column = data[2];
  context.base_column_after = data[2] >= context.deletion.first ? data[2] - context.deletion.count() : data[2];
  if (context.base_column_after < 0) context.base_column_after = context.deletion.first - 1;
  const int row = data[3] * 257;
  Bytes rgce(data + 4, data + size);
  const std::size_t before = rgce.size();
  try {
    (void)AdjustTokens(rgce, context);
    if (rgce.size() != before) std::abort();
    (void)ExpandSharedTokens(ByteView(data + 4, size - 4), row, data[2]);
    FormulaNames names{{"Sheet1", "Sheet1:Sheet3", ""}, {"Total"}};
    (void)FormulaText(rgce, names, row, data[2]);
  } catch (const core::Error&) {
  }
  return 0;
}
