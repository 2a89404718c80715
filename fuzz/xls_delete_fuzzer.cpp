// Fuzzes the XLS backend: any bytes as a workbook, columns deleted, written and opened again.
#include "fuzz_workbook_delete.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::DeleteAndReopen(&spreadsheet::OpenXlsBackend, data, size, "xls");
  return 0;
}
