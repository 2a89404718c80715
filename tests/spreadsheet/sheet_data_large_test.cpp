// Large cell tables, which are rewritten in pieces at once: the result and the errors must be
// those of one walk over the whole table.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/error.h"
#include "spreadsheet/xlsx/sheet_data.h"

namespace spreadsheet::xlsx {
namespace {

ColumnEdit DeleteOn(int first, int last) {
  ColumnEdit edit;
  edit.sheet_names = {"S1", "S2"};
  edit.edited_sheet = 0;
  edit.deletion = {first, last};
  return edit;
}

std::string Rewrite(std::string_view cells, const ColumnEdit& edit) {
  auto result = RewriteSheetData(cells, SheetDataJob{edit, 0, ""});
  return result.changed ? result.content : std::string(cells);
}

std::string Join(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += item;
  return text;
}

// Far more than the size from which a table is cut in pieces.
constexpr int kRows = 60000;

// Numbers, a shared string, a formula over the deleted column, and cells without an address.
std::string Row(int r, bool numbered = true) {
  std::string n = std::to_string(r);
  std::string open = numbered ? "<row r=\"" + n + "\" spans=\"1:5\">" : "<row spans=\"1:5\">";
  return open + "<c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\" t=\"s\"><v>3</v></c>" + "<c r=\"C" + n +
         "\"><f>A" + n + "+B" + n + "*C" + n + "</f><v>0</v></c><c><v>4</v></c><c><v>5</v></c></row>";
}

// The expected text, from small tables of whole rows that each go through one walk. A small
// table starts at a numbered row, so that its rows count on as in the whole table.
std::string RewriteRowByRowGroups(const std::vector<std::string>& items, const ColumnEdit& edit) {
  std::string expected, group;
  for (const auto& item : items) {
    if (group.size() > (1u << 20) && item.starts_with("<row r=")) {
      expected += Rewrite(group, edit);
      group.clear();
    }
    group += item;
  }
  return expected + Rewrite(group, edit);
}

// Where two long texts part, for a short failure message.
std::string Difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
         std::to_string(i) + ": '" + a.substr(i, 60) + "' / '" + b.substr(i, 60) + "'";
}

TEST(LargeSheetData, PiecesGiveTheSameTextAsOneWalk) {
  const ColumnEdit edit = DeleteOn(2, 2);
  struct Case {
    const char* name;
    std::function<std::vector<std::string>()> items;
  };
  const Case cases[] = {
      {"numbered rows",
       [] {
         std::vector<std::string> rows;
         for (int r = 1; r <= kRows; ++r) rows.push_back(Row(r));
         return rows;
       }},
      // Where rows carry no number the second piece could not know its first row.
      {"unnumbered rows after the middle",
       [] {
         std::vector<std::string> rows;
         for (int r = 1; r <= kRows; ++r) rows.push_back(Row(r, r < kRows / 3));
         return rows;
       }},
      // Text that looks like a row inside a comment must not be taken for a place to cut.
      {"row markup inside a comment at the middle",
       [] {
         std::vector<std::string> rows;
         size_t total = 0;
         for (int r = 1; r <= kRows; ++r) total += rows.emplace_back(Row(r)).size();
         // Placed so that the middle of the whole table falls inside the comment's blanks.
         size_t before = 0, at = 0;
         while (before < total / 2 - 1000) before += rows[at++].size();
         rows.insert(rows.begin() + static_cast<long>(at), "<!-- " + std::string(40000, ' ') + Row(1) + " -->");
         return rows;
       }},
  };
  for (const auto& c : cases) {
    std::vector<std::string> items = c.items();
    std::string table = Join(items);
    ASSERT_GT(table.size(), 8u << 20) << c.name;
    EXPECT_EQ(Difference(Rewrite(table, edit), RewriteRowByRowGroups(items, edit)), "") << c.name;
  }
}

TEST(LargeSheetData, ImplicitRowNumbersCountOnAcrossTheMiddle) {
  std::vector<std::string> rows;
  for (int r = 1; r <= kRows; ++r) rows.push_back(Row(r, r == 1));
  std::string out = Rewrite(Join(rows), DeleteOn(2, 2));
  std::string last = std::to_string(kRows);
  EXPECT_NE(out.find("<c r=\"C" + last + "\"><v>4</v></c><c r=\"D" + last + "\"><v>5</v></c></row>"), std::string::npos);
}

TEST(LargeSheetData, ErrorsAreThoseOfOneWalk) {
  const ColumnEdit edit = DeleteOn(2, 2);
  const std::string damaged = "<row r=\"7\"><c r=\"A0\"><v>1</v></c></row>";
  const std::string data_table = "<row r=\"9\"><c r=\"D9\"><f t=\"dataTable\" ref=\"D9:D9\" r1=\"B1\"/></c></row>";
  std::string small_damaged, small_data_table;
  try {
    Rewrite(damaged, edit);
  } catch (const core::Error& e) {
    small_damaged = e.what();
  }
  try {
    Rewrite(data_table, edit);
  } catch (const core::Error& e) {
    small_data_table = e.what();
  }
  ASSERT_FALSE(small_damaged.empty());
  ASSERT_FALSE(small_data_table.empty());

  struct Case {
    const char* name;
    int at_row;  // where the faulty row stands
    const std::string& row;
    const std::string& says;
  };
  const Case cases[] = {
      {"damaged cell in the first piece", 10, damaged, small_damaged},
      {"damaged cell in the second piece", kRows - 10, damaged, small_damaged},
      {"deleted data-table input in the second piece", kRows - 10, data_table, small_data_table},
  };
  for (const auto& c : cases) {
    std::string table;
    for (int r = 1; r <= kRows; ++r) table += r == c.at_row ? c.row : Row(r);
    try {
      Rewrite(table, edit);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const core::Error& e) {
      EXPECT_EQ(std::string(e.what()), c.says) << c.name;
    }
  }
}

}  // namespace
}  // namespace spreadsheet::xlsx
