// LibreOffice deletes the same columns of the same XLS workbooks; every cell, merge and name must agree with ours.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "common/temp_dir.h"
#include "core/error.h"
#include "spreadsheet/backend.h"
#include "spreadsheet/xls/formula_text.h"
#include "spreadsheet/xls/workbook_view.h"

namespace spreadsheet::xls {
namespace {

struct OracleCase {
  const char* fixture;
  int first, last;  // 1-based columns of the active sheet
};

// Each fixture holds one hazard; the columns cut through it, lie left of it and hold its edge.
constexpr OracleCase kCases[] = {
    {"cells.xls", 2, 2},         {"cells.xls", 1, 3},       {"cells.xls", 6, 6},       {"formulas.xls", 2, 2},
    {"formulas.xls", 1, 2},      {"formulas.xls", 3, 4},    {"formulas.xls", 5, 5},    {"merges.xls", 2, 2},
    {"merges.xls", 1, 1},        {"merges.xls", 4, 5},      {"names.xls", 2, 2},       {"names.xls", 1, 1},
    {"names.xls", 2, 4},         {"names.xls", 5, 5},       {"rules.xls", 2, 2},       {"rules.xls", 4, 4},
    {"array.xls", 1, 1},         {"array.xls", 2, 2},       {"array.xls", 4, 5},       {"second_active.xls", 2, 2},
    {"second_active.xls", 1, 3}, {"sheet_parts.xls", 2, 3}, {"sheet_parts.xls", 4, 4}, {"wide.xls", 1, 1},
    {"wide.xls", 256, 256},      {"wide.xls", 2, 255},      {"comments.xls", 2, 2},    {"comments.xls", 1, 3},
    {"autofilter.xls", 2, 2},    {"autofilter.xls", 1, 1},
};

struct Cell {
  std::string formula, value;
};

struct Sheet {
  std::string name;
  std::map<std::string, Cell> cells;  // by A1 address; cells with neither value nor formula left out
  std::set<std::string> merges;       // "A1:B2"
};

struct Book {
  bool refused = false;  // the deletion was refused and nothing changed
  std::vector<Sheet> sheets;
  std::map<std::string, std::string> names;  // formula by "sheet/name", sheet 0 for a workbook name
  int active_sheet = 0;
  std::set<std::string> merges_cut_at_first_cell;  // on the active sheet; see ExpectSameMerges
};

std::string Fixture(const std::string& name) { return std::string(PELLARINE_FIXTURES) + "/xls/" + name; }

std::string Text(const QJsonValue& value) { return value.toString().toStdString(); }

Book FromJson(const QJsonObject& json) {
  Book book;
  book.refused = json.contains("refused");
  for (const QJsonValue s : json["sheets"].toArray()) {
    Sheet sheet;
    sheet.name = Text(s["name"]);
    const QJsonObject cells = s["cells"].toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
      const QJsonObject cell = it.value().toObject();
      sheet.cells[it.key().toStdString()] = {Text(cell["formula"]), Text(cell["value"])};
    }
    for (const QJsonValue merge : s["merges"].toArray()) sheet.merges.insert(Text(merge));
    book.sheets.push_back(std::move(sheet));
  }
  for (const QJsonValue n : json["names"].toArray()) {
    book.names[std::to_string(n["sheet"].toInt()) + "/" + Text(n["name"])] = Text(n["formula"]);
  }
  return book;
}

// Excel keeps the sheet of a 3D reference that lost its cells ("Data!#REF!"); LibreOffice drops it.
std::string WithoutSheetOfLostReferences(std::string formula) {
  for (std::size_t at = 0; (at = formula.find("!#REF!", at)) != std::string::npos;) {
    std::size_t start = at;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(formula[start - 1])) || formula[start - 1] == '_'))
      --start;
    formula.erase(start, at + 1 - start);
    at = start + 1;
  }
  return formula;
}

std::string RangeText(const CellRange& r) {
  return CellText(r.row_first, r.col_first) + ":" + CellText(r.row_last, r.col_last);
}

Book FromView(const WorkbookView& view) {
  Book book;
  for (const SheetView& s : view.sheets) {
    Sheet sheet;
    sheet.name = s.name;
    for (const auto& [at, cell] : s.cells) {
      if (cell.value.empty() && cell.formula.empty()) continue;  // formatted blanks hold nothing
      // LibreOffice loads a boolean constant as the formula TRUE() and saves it as one, too.
      const bool boolean = cell.formula == "TRUE" || cell.formula == "FALSE";
      sheet.cells[CellText(at.first, at.second)] = {boolean ? "" : WithoutSheetOfLostReferences(cell.formula),
                                                    boolean ? cell.formula : cell.value};
    }
    for (const CellRange& merge : s.merges) sheet.merges.insert(RangeText(merge));
    book.sheets.push_back(std::move(sheet));
  }
  for (const NameView& n : view.names) {
    // LibreOffice allows no '.' in a name and loads "_xlnm.Print_Titles" as "_xlnm_Print_Titles".
    std::string name = n.name;
    std::replace(name.begin(), name.end(), '.', '_');
    book.names[std::to_string(n.sheet) + "/" + name] = WithoutSheetOfLostReferences(n.formula);
  }
  return book;
}

// One LibreOffice session does every case: starting it is most of the time a case costs.
std::vector<Book> LibreOfficeBooks(const test_support::TempDir& dir) {
  const std::string out = dir / "lo.json";
  std::string command = std::string(PELLARINE_PYTHON3) + " " + PELLARINE_XLS_ORACLE_SCRIPT + " '" + out + "'";
  for (const OracleCase& c : kCases) {
    command += " '" + Fixture(c.fixture) + "' " + std::to_string(c.first) + " " + std::to_string(c.last);
  }
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  const QJsonArray results = QJsonDocument::fromJson(QByteArray::fromStdString(test_support::ReadFile(out))).array();
  std::vector<Book> books;
  for (const QJsonValue result : results) books.push_back(FromJson(result.toObject()));
  return books;
}

Book OurBook(const OracleCase& c, const std::string& out) {
  auto backend = OpenXlsBackend(Fixture(c.fixture));
  const int active = backend->ActiveSheetIndex();
  try {
    backend->DeleteColumns(active, c.first, c.last);
  } catch (const core::Error&) {
    Book refused;
    refused.refused = true;
    return refused;
  }
  backend->WriteTo(out);
  const WorkbookView view = ViewWorkbookFile(out);
  EXPECT_EQ(view.problems, std::vector<std::string>{});
  Book book = FromView(view);
  book.active_sheet = active;
  const int count = c.last - c.first + 1;
  const WorkbookView before = ViewWorkbookFile(Fixture(c.fixture));
  for (const CellRange& m : before.sheets[static_cast<std::size_t>(active)].merges) {
    const CellRange shrunk{m.row_first, m.row_last, c.first - 1, m.col_last - count};
    const bool cut_at_first_cell = m.col_first >= c.first - 1 && m.col_first <= c.last - 1 && m.col_last > c.last - 1;
    if (cut_at_first_cell && (shrunk.col_last > shrunk.col_first || shrunk.row_last > shrunk.row_first)) {
      book.merges_cut_at_first_cell.insert(RangeText(shrunk));
    }
  }
  return book;
}

void ExpectSameCells(const Sheet& ours, const Sheet& theirs) {
  std::set<std::string> addresses;
  for (const auto& [address, cell] : ours.cells) addresses.insert(address);
  for (const auto& [address, cell] : theirs.cells) addresses.insert(address);
  for (const std::string& address : addresses) {
    const auto a = ours.cells.find(address), b = theirs.cells.find(address);
    if (a == ours.cells.end() || b == theirs.cells.end()) {
      ADD_FAILURE() << ours.name << "!" << address << " only in " << (a == ours.cells.end() ? "LibreOffice's" : "ours");
      continue;
    }
    EXPECT_EQ(a->second.formula, b->second.formula) << ours.name << "!" << address;
    // Results of formulas whose references changed are recalculated on load (the backend marks
    // them), so the stored ones are stale; but a formula that lost a reference must already say
    // so, on any sheet.
    const bool lost = a->second.formula.find("#REF!") != std::string::npos;
    if (a->second.formula.empty() || lost) {
      EXPECT_EQ(a->second.value, b->second.value) << ours.name << "!" << address;
    }
  }
}

// Excel shrinks a merged area whose first columns are deleted; LibreOffice drops it, since it
// keeps the merge on the area's first cell.
void ExpectSameMerges(const Book& ours, const Book& theirs) {
  for (std::size_t s = 0; s < ours.sheets.size(); ++s) {
    std::set<std::string> merges = ours.sheets[s].merges;
    if (static_cast<int>(s) == ours.active_sheet) {
      for (const std::string& cut : ours.merges_cut_at_first_cell) {
        EXPECT_EQ(merges.erase(cut), 1u) << "the shrunk merge " << cut << " is missing";
      }
    }
    EXPECT_EQ(merges, theirs.sheets[s].merges) << ours.sheets[s].name;
  }
}

// A relative reference in a name ("Data!B1" without '$') counts from the name's base cell in
// LibreOffice, which therefore leaves it where it was; Excel moves it like any other reference.
bool HasRelativeColumn(std::string_view formula) {
  const auto upper = [&formula](std::size_t at) {
    return at < formula.size() && std::isupper(static_cast<unsigned char>(formula[at]));
  };
  for (std::size_t at = 0; at < formula.size(); ++at) {
    if (!upper(at) || (at > 0 && std::string_view("!:(,+*/-").find(formula[at - 1]) == std::string_view::npos))
      continue;
    std::size_t end = at;
    while (end - at < 3 && upper(end)) ++end;
    if (upper(end)) continue;
    if (end < formula.size() && formula[end] == '$') ++end;
    if (end == formula.size() || std::isdigit(static_cast<unsigned char>(formula[end])) ||
        std::string_view(":),").find(formula[end]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

void ExpectSameNames(const Book& ours, const Book& theirs) {
  std::set<std::string> keys;
  for (const auto& [key, formula] : ours.names) keys.insert(key);
  for (const auto& [key, formula] : theirs.names) keys.insert(key);
  for (const std::string& key : keys) {
    const auto a = ours.names.find(key), b = theirs.names.find(key);
    if (a == ours.names.end() || b == theirs.names.end()) {
      ADD_FAILURE() << "the name " << key << " only in " << (a == ours.names.end() ? "LibreOffice's" : "ours");
      continue;
    }
    if (HasRelativeColumn(a->second) || HasRelativeColumn(b->second)) continue;
    EXPECT_EQ(a->second, b->second) << "the name " << key;
  }
}

TEST(XlsOracle, SameContentsAsLibreOfficeHoldsAfterItsDelete) {
  test_support::TempDir dir;
  const std::vector<Book> theirs = LibreOfficeBooks(dir);
  ASSERT_EQ(theirs.size(), std::size(kCases));
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    const OracleCase& c = kCases[i];
    SCOPED_TRACE(std::string(c.fixture) + " columns " + std::to_string(c.first) + ".." + std::to_string(c.last));
    const Book ours = OurBook(c, dir / (std::to_string(i) + "_" + c.fixture));
    if (ours.refused != theirs[i].refused || ours.sheets.size() != theirs[i].sheets.size()) {
      ADD_FAILURE() << (ours.refused        ? "only we refuse"
                        : theirs[i].refused ? "only LibreOffice refuses"
                                            : "sheet counts differ");
      continue;
    }
    for (std::size_t s = 0; s < ours.sheets.size(); ++s) {
      EXPECT_EQ(ours.sheets[s].name, theirs[i].sheets[s].name);
      ExpectSameCells(ours.sheets[s], theirs[i].sheets[s]);
    }
    ExpectSameMerges(ours, theirs[i]);
    ExpectSameNames(ours, theirs[i]);
  }
}

}  // namespace
}  // namespace spreadsheet::xls
