// Column deletion in workbooks, driven step by step through our spreadsheet application.
#include "spreadsheet/excel1.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/paths.h"
#include "core/step_trap.h"
#include "spreadsheet/application.h"

namespace spreadsheet {
namespace {

// What a step says when an earlier step left it without its object.
constexpr const char* kNoObject = "Object variable or With block variable not set";

template <class T>
T& Need(T* object) {
  if (!object) throw core::Error(kNoObject);
  return *object;
}
template <class T>
T& Need(std::unique_ptr<T>& object) {
  return Need(object.get());
}
template <class T>
T& Need(std::optional<T>& object) {
  return object ? *object : Need(static_cast<T*>(nullptr));
}

// A new application instance with the workbook at `path` opened in it. Without a trap of its
// own: a failure reaches the caller's step.
std::unique_ptr<Application> OpenExcelWorkbook(std::string_view path) {
  auto app = std::make_unique<Application>();
  app->Workbooks().Open(path);
  return app;
}

// The steps both procedures share up to the deletion, and from the alerts to the end.
struct Session {
  std::unique_ptr<Application> app;
  Workbook* workbook = nullptr;
  std::optional<Worksheet> sheet;

  void Open(core::StepTrap& trap, std::string_view path) {
    trap.Step(100, [&] { app = OpenExcelWorkbook(path); });
    trap.Step(102, [&] {
      auto& books = Need(app).Workbooks();
      workbook = &books.Item(books.count());
    });
    trap.Step(104, [&] { sheet = Need(workbook).ActiveSheet(); });
  }

  // `first` is the step that switches alerts off; the rest follow in steps of two.
  void SaveAndQuit(core::StepTrap& trap, int first, std::string_view path, const core::EngineContext& ctx) {
    trap.Step(first, [&] { Need(app).SetDisplayAlerts(false); });
    bool to_folder = false;
    trap.Step(first + 2, [&] { to_folder = ctx.output.SaveToFolder(); });
    if (to_folder) {
      trap.Step(first + 4, [&] { Need(workbook).SaveAs(core::OutputPathFor(ctx.output, path)); });
    } else {
      bool in_place = false;
      trap.Step(first + 6, [&] { in_place = ctx.output.SaveInPlace(); });
      if (in_place) trap.Step(first + 8, [&] { Need(workbook).Save(); });
    }
    trap.Step(first + 10, [&] { Need(workbook).Close(); });
    trap.Step(first + 12, [&] { Need(app).Quit(); });
    trap.Step(first + 14, [&] { workbook = nullptr; });
    trap.Step(first + 16, [&] {
      sheet.reset();
      app.reset();
    });
  }
};

}  // namespace

void DeleteNthColumnExcel(std::string_view path, std::int16_t n, const core::EngineContext& ctx) {
  core::StepTrap trap(ctx.dialogs, "Excel1.DeleteNthColumnExcel");
  Session session;
  session.Open(trap, path);
  trap.Step(106, [&] { Need(session.sheet).Columns(n).Delete(kShiftToLeft); });
  session.SaveAndQuit(trap, 108, path, ctx);
}

void DeleteStartXYExcel(std::string_view path, std::int16_t x, std::int16_t y, const core::EngineContext& ctx) {
  core::StepTrap trap(ctx.dialogs, "Excel1.DeleteStartXYExcel");
  Session session;
  session.Open(trap, path);
  // Deleting column x once for each of the y - x + 1 columns: every one of those deletions
  // removes what stood in columns x..y, so it is done as one edit. Past the sheet's last column
  // the repeated deletion of column x removes nothing more. One failing edit, one report.
  int count = 0;
  trap.Step(106, [&] { count = std::max(0, int{y} - int{x} + 1); });
  if (count > 0) {
    trap.Step(108, [&] {
      Worksheet& sheet = Need(session.sheet);
      int limit = sheet.ColumnLimit();
      bool valid = x >= 1 && x <= limit;
      sheet.Columns(x, valid ? std::min(int{x} + count - 1, limit) : x).Delete(kShiftToLeft);
    });
  }
  trap.Step(110, [] {});
  session.SaveAndQuit(trap, 112, path, ctx);
}

}  // namespace spreadsheet
