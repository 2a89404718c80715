// Runs the column procedures outside the window, for benchmarks and the corpus script.
//   xlsx_column_tool delete OUT_FOLDER X Y FILE...   delete columns X..Y of each file into OUT_FOLDER
//   xlsx_column_tool check FILE                      re-open a written workbook and parse every XML part
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/error.h"
#include "core/output_choice.h"
#include "spreadsheet/excel1.h"
#include "spreadsheet/open_workbook.h"
#include "spreadsheet/xlsx/package.h"
#include "spreadsheet/xlsx/xml.h"

namespace {

// Error reports go to stderr, one line each, so scripts can tell done from failed.
class StderrDialogs : public core::Dialogs {
 public:
  void Message(std::string_view text) override { std::cerr << "message: " << text << '\n'; }
  std::optional<std::string> InputBox(std::string_view, std::string_view) override { return std::nullopt; }
  bool AskYesNo(std::string_view) override { return false; }
  void ErrorReport(std::string_view report) override {
    std::string line(report);
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    std::cerr << "report: " << line << '\n';
    ++reports;
  }
  int reports = 0;
};

int Check(const std::string& path) {
  try {
    auto backend = spreadsheet::OpenWorkbookFile(path);
    if (backend->SheetCount() < 1) throw core::Error("no sheets");
    auto package = spreadsheet::xlsx::Package::Open(path);
    for (const auto& part : package.PartNames()) {
      std::string_view name = part;
      bool xml = name.size() > 4 && (name.substr(name.size() - 4) == ".xml" || name.substr(name.size() - 5) == ".rels");
      if (xml)
        spreadsheet::xlsx::ParseXml(package.Read(part), part);
      else
        package.Read(part);
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "check failed: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "check") return Check(argv[2]);
  if (argc < 6 || std::string(argv[1]) != "delete") {
    std::cerr << "usage: xlsx_column_tool delete OUT_FOLDER X Y FILE... | check FILE\n";
    return 2;
  }
  StderrDialogs dialogs;
  core::FixedOutputChoice output(true, false, argv[2]);
  core::EngineContext ctx{output, dialogs};
  auto x = static_cast<std::int16_t>(std::atoi(argv[3]));
  auto y = static_cast<std::int16_t>(std::atoi(argv[4]));
  for (int i = 5; i < argc; ++i) {
    if (x == y)
      spreadsheet::DeleteNthColumnExcel(argv[i], x, ctx);
    else
      spreadsheet::DeleteStartXYExcel(argv[i], x, y, ctx);
  }
  return dialogs.reports == 0 ? 0 : 1;
}
