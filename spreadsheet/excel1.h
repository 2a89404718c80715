// Column deletion in XLS and XLSX workbooks, driven through our spreadsheet application.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/output_choice.h"

namespace spreadsheet {

// Delete column n (or columns x..y) of the sheet the workbook opens on, then save by the
// output choice read at save time. Every step is attempted; each failing step is shown as the
// error report under "Excel1.DeleteNthColumnExcel" / "Excel1.DeleteStartXYExcel". Never throws.
void DeleteNthColumnExcel(std::string_view path, std::int16_t n, const core::EngineContext& ctx);
void DeleteStartXYExcel(std::string_view path, std::int16_t x, std::int16_t y, const core::EngineContext& ctx);

}  // namespace spreadsheet
