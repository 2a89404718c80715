// Chooses the backend for a workbook file by looking at its bytes, not its name.
#pragma once

#include <memory>
#include <string>

#include "spreadsheet/backend.h"

namespace spreadsheet {

// A zip package goes to the ODS backend when its mimetype names an OpenDocument spreadsheet and
// to the XLSX backend otherwise, an OLE2 compound file to the XLS backend; anything else (missing,
// a folder, text, HTML, encrypted, damaged) is a core::Error saying what it is.
std::unique_ptr<WorkbookBackend> OpenWorkbookFile(const std::string& path);

}  // namespace spreadsheet
