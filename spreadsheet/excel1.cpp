// Column deletion in workbooks: reports that no spreadsheet engine is built in yet.
#include "spreadsheet/excel1.h"

#include <string>

#include "core/step_trap.h"

namespace spreadsheet {
namespace {
constexpr const char* kNotYet = "Workbooks are not supported yet: no spreadsheet engine is built in";
}

void DeleteNthColumnExcel(std::string_view, std::int16_t, const core::EngineContext& ctx) {
  core::StepTrap trap(ctx.dialogs, "Excel1.DeleteNthColumnExcel");
  trap.Report(100, kNotYet);
}

void DeleteStartXYExcel(std::string_view, std::int16_t, std::int16_t, const core::EngineContext& ctx) {
  core::StepTrap trap(ctx.dialogs, "Excel1.DeleteStartXYExcel");
  trap.Report(100, kNotYet);
}

}  // namespace spreadsheet
