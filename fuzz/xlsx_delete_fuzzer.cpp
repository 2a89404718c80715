// Fuzzes the XLSX backend: any bytes as a workbook, columns deleted, written and opened again.
#include "fuzz_workbook_delete.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DeleteAndReopen(&spreadsheet::OpenXlsxBackend, data, size, "xlsx");
  return 0;
}
