// Fuzzes the A1 formula text rewrite and its range helpers: a header picks the deletion and the
// formula's sheet; the rest is the formula text.
#include <string>
#include <vector>

#include "spreadsheet/refs/formula_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spreadsheet::refs;
  if (size < 2) return 0;
  static const std::vector<std::string> sheets = {"Sheet1", "Data 2", "O'Brien"};
  static const std::vector<TableEdit> tables = {{"Sales", {{"Region", false}, {"Amount", true}, {"Total", false}}},
                                                {"Gone", {{"A", true}, {"B", true}}}};
  ColumnDeletion deletion{1 + data[0] % 8, 1 + data[0] % 8 + (data[0] >> 3) % 4};
  if (data[1] & 0x80) deletion = {16380, 16384};
  FormulaSite site;
  site.sheet_names = &sheets;
  site.edited_sheet = data[1] % 3;
  site.host_sheet = static_cast<int>((data[1] >> 2) % 4) - 1;
  site.tables = &tables;
  if (data[1] & 0x40) site.host_table = "Sales";
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  (void)AdjustFormulaForColumnDeletion(text, site, deletion);
  (void)TranslateFormula(text, static_cast<int>(data[0]) - 128, static_cast<int>(data[1] & 0x3F) - 32);
  (void)AdjustRangeList(text, deletion);
  (void)AdjustRange(text, deletion);
  return 0;
}
