// Stands in for the XLS backend in builds that do not have it.
#include "core/error.h"
#include "spreadsheet/backend.h"

namespace spreadsheet {

std::unique_ptr<WorkbookBackend> OpenXlsBackend(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  throw core::Error("'" + name + "' is an XLS workbook: XLS workbooks are not supported yet");
}

}  // namespace spreadsheet
