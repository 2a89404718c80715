// Deletes columns of an XLS workbook's active sheet with our backend, writes it and reads it back (corpus and speed
// runs).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "spreadsheet/backend.h"
#include "spreadsheet/xls/workbook_view.h"

namespace {

void Dump(const spreadsheet::xls::WorkbookView& view) {
  std::printf("active sheet %d\n", view.active_sheet);
  for (const auto& name : view.names)
    std::printf("name %s (sheet %d) = %s\n", name.name.c_str(), name.sheet, name.formula.c_str());
  for (const auto& sheet : view.sheets) {
    std::printf("sheet %s dims %d %d %d %d\n", sheet.name.c_str(), sheet.dimensions[0], sheet.dimensions[1],
                sheet.dimensions[2], sheet.dimensions[3]);
    for (const auto& [at, cell] : sheet.cells) {
      std::printf("  R%dC%d %s%s%s\n", at.first + 1, at.second + 1, cell.value.c_str(),
                  cell.formula.empty() ? "" : " =", cell.formula.c_str());
    }
    for (const auto& m : sheet.merges)
      std::printf("  merge %d %d %d %d\n", m.row_first, m.row_last, m.col_first, m.col_last);
    for (const auto& c : sheet.column_infos) std::printf("  colinfo %d %d %d\n", c[0], c[1], c[2]);
    for (const auto& h : sheet.hyperlinks)
      std::printf("  link %d %d %d %d\n", h.row_first, h.row_last, h.col_first, h.col_last);
    for (const auto& r : sheet.conditional_formats) {
      std::printf("  cf");
      for (const auto& g : r.ranges) std::printf(" [%d %d %d %d]", g.row_first, g.row_last, g.col_first, g.col_last);
      for (const auto& f : r.formulas) std::printf(" {%s}", f.c_str());
      std::printf("\n");
    }
    for (const auto& r : sheet.validations) {
      std::printf("  dv");
      for (const auto& g : r.ranges) std::printf(" [%d %d %d %d]", g.row_first, g.row_last, g.col_first, g.col_last);
      for (const auto& f : r.formulas) std::printf(" {%s}", f.c_str());
      std::printf("\n");
    }
    for (const auto& n : sheet.notes) std::printf("  note %d %d\n", n.first, n.second);
    for (const auto& a : sheet.anchors) std::printf("  anchor %d %d\n", a.first, a.second);
    for (const auto& s : sheet.selection)
      std::printf("  selection %d %d %d %d\n", s.row_first, s.row_last, s.col_first, s.col_last);
    std::printf("  pane columns %d\n", sheet.pane_columns);
  }
  for (const auto& problem : view.problems) std::printf("PROBLEM %s\n", problem.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--dump") {
    try {
      Dump(spreadsheet::xls::ViewWorkbookFile(argv[2]));
      return 0;
    } catch (const std::exception& e) {
      std::printf("error: %s\n", e.what());
      return 1;
    }
  }
  // Speed runs: the deletion and the write only, without reading the result back.
  if (argc == 5 && std::string(argv[1]) == "--bench") {
    try {
      auto book = spreadsheet::OpenXlsBackend(argv[2]);
      const int column = std::atoi(argv[4]);
      book->DeleteColumns(book->ActiveSheetIndex(), column, column);
      book->WriteTo(argv[3]);
      return 0;
    } catch (const std::exception& e) {
      std::printf("error: %s\n", e.what());
      return 1;
    }
  }
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s INPUT.xls OUTPUT.xls FIRST [LAST]\n       %s --dump FILE.xls\n       %s --bench INPUT.xls "
                 "OUTPUT.xls COLUMN\n",
                 argv[0], argv[0], argv[0]);
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  const int first = std::atoi(argv[3]);
  const int last = argc > 4 ? std::atoi(argv[4]) : first;
  // Faults the input already had are not ours; only new ones count as damaged output.
  std::size_t known_problems = 0;
  try {
    known_problems = spreadsheet::xls::ViewWorkbookFile(input).problems.size();
  } catch (const std::exception&) {
    known_problems = static_cast<std::size_t>(-1);
  }
  try {
    auto book = spreadsheet::OpenXlsBackend(input);
    book->DeleteColumns(book->ActiveSheetIndex(), first, last);
    book->WriteTo(output);
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    return 1;
  }
  try {
    const auto view = spreadsheet::xls::ViewWorkbookFile(output);
    if (known_problems != static_cast<std::size_t>(-1) && view.problems.size() > known_problems) {
      std::printf("damaged: %s\n", view.problems.front().c_str());
      return 3;
    }
    std::printf("done\n");
    return 0;
  } catch (const std::exception& e) {
    if (known_problems == static_cast<std::size_t>(-1)) {
      std::printf("done\n");
      return 0;
    }
    std::printf("damaged: the result cannot be read back: %s\n", e.what());
    return 3;
  }
}
