// Cell tables read and written in pieces: the text and the errors must be those of one walk.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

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

// A cell table handed out in pieces of one size.
class StringReader : public PieceReader {
 public:
  StringReader(std::string text, size_t step) : text_(std::move(text)), step_(step) {}
  size_t Read(char* to, size_t room) override {
    size_t n = std::min({room, step_, text_.size() - at_});
    std::copy_n(text_.data() + at_, n, to);
    at_ += n;
    return n;
  }
  void Rewind() override {
    at_ = 0;
    ++rewinds;
  }
  int rewinds = 0;

 private:
  std::string text_;
  size_t step_;
  size_t at_ = 0;
};

class StringWriter : public PieceWriter {
 public:
  void Write(std::string piece) override {
    text += piece;
    ++pieces;
  }
  void Rewind() override { text.clear(); }
  std::string text;
  int pieces = 0;
};

std::string OneWalk(std::string_view cells, const ColumnEdit& edit, int host = 0) {
  auto result = RewriteSheetData(cells, SheetDataJob{edit, host, ""});
  return result.changed ? result.content : std::string(cells);
}

struct Streamed {
  std::string text;
  StreamedSheetData result;
  int rewinds = 0;
};
// The table followed by its end tag and what comes after it in a worksheet part.
Streamed InPieces(const std::string& cells, const ColumnEdit& edit, size_t piece, int host = 0) {
  const std::string tail = "</sheetData><mergeCells count=\"0\"/></worksheet>";
  StringReader in(cells + tail, piece);
  StringWriter out;
  Streamed s;
  s.result = RewriteSheetData(in, SheetDataJob{edit, host, ""}, out, piece);
  s.text = s.result.changed ? out.text : cells;
  s.rewinds = in.rewinds;
  EXPECT_TRUE(s.result.closed);
  EXPECT_EQ(s.result.tail, tail);
  return s;
}

// Where two long texts part, for a short failure message.
std::string Difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
         std::to_string(i) + ": '" + a.substr(i, 60) + "' / '" + b.substr(i, 60) + "'";
}

// One row with every kind of cell: numbers, a shared string, a formula over the deleted column
// (C), cells without an address, a row-wise shared group through C that is written out, a
// column-wise group in F, a whole array in C, comments and single-quoted attributes.
std::string Row(int r, bool numbered = true) {
  std::string n = std::to_string(r);
  std::string open = numbered ? "<row r=\"" + n + "\" spans=\"1:9\">" : "<row spans='1:9'>";
  std::string row = open + "<c r=\"A" + n + "\"><v>" + n + "</v></c><c r='B" + n + "' t=\"s\"><v>3</v></c>";
  if (r % 50 == 1) {
    row += "<c r=\"C" + n + "\"><f t=\"array\" ref=\"C" + n + ":C" + std::to_string(r + 1) + "\">A" + n + ":A" +
           std::to_string(r + 1) + "*2</f><v>1</v></c>";
  } else {
    row += "<c r=\"C" + n + "\"><f>A" + n + "+B" + n + "*C" + n + "</f><v>0</v></c>";
  }
  if (r % 7 == 0) {
    row += "<c r=\"D" + n + "\"><f t=\"shared\" ref=\"D" + n + ":E" + n + "\" si=\"" + n + "\">B" + n + "&amp;C" + n +
           "</f><v>1</v></c><c r=\"E" + n + "\"><f t=\"shared\" si=\"" + n + "\"/><v>1</v></c>";
  } else {
    row += "<c><v>4</v></c><c><v>5</v></c>";
  }
  if (r == 1) {
    row += "<c r=\"F1\"><f t=\"shared\" ref=\"F1:F100000\" si=\"0\">A1*2</f><v>2</v></c>";
  } else {
    row += "<c r=\"F" + n + "\"><f t=\"shared\" si=\"0\"/><v>2</v></c>";
  }
  if (r % 13 == 0) row += "<!-- a <row> note -->";
  // Where a table may be cut to walk its chunks at once, text in a comment must not count.
  if (r % 997 == 0) row += "<!-- <row r=\"1\"><c r=\"A1\"/></row> -->";
  return row + "<c r=\"I" + n + "\" t=\"inlineStr\"><is><t>x &lt; y</t></is></c></row>";
}

std::string Table(int rows, const std::function<std::string(int)>& row) {
  std::string table;
  for (int r = 1; r <= rows; ++r) table += row(r);
  return table;
}

TEST(SheetDataInPieces, GiveTheTextOfOneWalk) {
  struct Case {
    const char* name;
    int first, last, host;
    std::string cells;
  };
  const Case cases[] = {
      {"the edited sheet", 3, 3, 0, Table(6000, [](int r) { return Row(r); })},
      {"rows counted on without numbers", 2, 3, 0, Table(6000, [](int r) { return Row(r, r % 500 == 1); })},
      // Another sheet's formulas name the edited one.
      {"another sheet", 3, 3, 1,
       Table(3000,
             [](int r) {
               std::string n = std::to_string(r);
               return "<row r=\"" + n + "\"><c r=\"A" + n + "\"><f>S1!C" + n + "+1</f><v>0</v></c></row>";
             })},
  };
  for (const auto& c : cases) {
    const ColumnEdit edit = DeleteOn(c.first, c.last);
    const std::string expected = OneWalk(c.cells, edit, c.host);
    ASSERT_NE(expected, c.cells) << c.name;
    // Pieces far smaller than the table, cutting it anywhere: inside tags, attributes, comments.
    for (size_t piece : {97u, 4096u, 65539u}) {
      Streamed s = InPieces(c.cells, edit, piece, c.host);
      EXPECT_EQ(Difference(s.text, expected), "") << c.name << ", pieces of " << piece;
      EXPECT_TRUE(s.result.changed);
    }
  }
}

TEST(SheetDataInPieces, AGroupDeclaredAfterItsMembersIsReadFirst) {
  // A member before its master: the groups must be known before the rewrite, as in one walk.
  std::string cells = "<row r=\"1\"><c r=\"D1\"><f t=\"shared\" si=\"5\"/><v>0</v></c></row>" +
                      Table(3000, [](int r) { return Row(r + 1); }) +
                      "<row r=\"9000\"><c r=\"C9000\"><f t=\"shared\" ref=\"C1:D9000\" si=\"5\">A1</f></c></row>";
  const ColumnEdit edit = DeleteOn(2, 2);
  Streamed s = InPieces(cells, edit, 4096);
  EXPECT_EQ(Difference(s.text, OneWalk(cells, edit)), "");
  EXPECT_GT(s.rewinds, 1);
}

TEST(SheetDataInPieces, TheFirstEndTagEndsTheTableWhereverThePiecesAre) {
  // Rows after an end tag are not the table's; a chunk walked at once that holds the end tag
  // gives way to one walk, and the tail begins there.
  const std::string first = Table(3000, [](int r) { return Row(r); });
  const std::string after = "</sheetData>" + Table(3000, [](int r) { return Row(r + 3000); });
  const std::string tail = "</sheetData></worksheet>";
  const ColumnEdit edit = DeleteOn(3, 3);
  for (size_t piece : {97u, 65539u}) {
    StringReader in(first + after + tail, piece);
    StringWriter out;
    StreamedSheetData result = RewriteSheetData(in, SheetDataJob{edit, 0, ""}, out, piece);
    EXPECT_TRUE(result.closed);
    EXPECT_EQ(Difference(out.text, OneWalk(first, edit)), "") << "pieces of " << piece;
    EXPECT_EQ(Difference(result.tail, after + tail), "") << "pieces of " << piece;
  }
}

TEST(SheetDataInPieces, ErrorsAreThoseOfOneWalk) {
  const ColumnEdit edit = DeleteOn(3, 3);
  const std::string damaged = "<row r=\"7\"><c r=\"A0\"><v>1</v></c></row>";
  const std::string refused = "<row r=\"8\"><c r=\"B8\"><f t=\"array\" ref=\"B8:D8\">1</f></c></row>";
  const std::string input = "<row r=\"9\"><c r=\"D9\"><f t=\"dataTable\" ref=\"D9:D9\" r1=\"C1\"/></c></row>";
  const std::string cut_off = "<row r=\"9\"><c r=\"D9\"><v>1</v>";
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> faults;  // row to replace, with what
  };
  const Case cases[] = {
      {"damaged early", {{10, damaged}}},
      {"damaged late", {{5000, damaged}}},
      {"refused late", {{5000, refused}}},
      // A refusal is found by a first pass before a rewrite error that stands earlier.
      {"deleted input before a refusal", {{100, input}, {5000, refused}}},
      {"deleted input before damage", {{100, input}, {5000, damaged}}},
      {"cut off at the end", {{6000, cut_off}}},
  };
  for (const auto& c : cases) {
    std::string cells = Table(6000, [&](int r) {
      for (const auto& [at, text] : c.faults)
        if (r == at) return text;
      return Row(r);
    });
    std::string one_walk;
    try {
      OneWalk(cells, edit);
    } catch (const core::Error& e) {
      one_walk = e.what();
    }
    ASSERT_FALSE(one_walk.empty()) << c.name;
    for (size_t piece : {97u, 65539u}) {
      StringReader in(cells, piece);
      StringWriter out;
      try {
        RewriteSheetData(in, SheetDataJob{edit, 0, ""}, out, piece);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const core::Error& e) {
        EXPECT_EQ(std::string(e.what()), one_walk) << c.name << ", pieces of " << piece;
      }
    }
  }
}

TEST(SheetDataInPieces, AProbeStopsAtTheFirstChange) {
  const ColumnEdit edit = DeleteOn(3, 3);
  const std::string plain = Table(3000, [](int r) {
    std::string n = std::to_string(r);
    return "<row r=\"" + n + "\"><c r=\"A" + n + "\"><f>B" + n + "</f><v>0</v></c></row>";
  });
  const std::string tail = "</sheetData></worksheet>";
  StringReader unchanged(plain + tail, 4096);
  StreamedSheetData probe = ProbeSheetData(unchanged, SheetDataJob{edit, 1, ""}, 4096);
  EXPECT_FALSE(probe.changed);
  EXPECT_TRUE(probe.closed);
  EXPECT_EQ(probe.tail, tail);

  StringReader changed("<row r=\"1\"><c r=\"A1\"><f>S1!D1</f></c></row>" + plain + tail, 4096);
  EXPECT_TRUE(ProbeSheetData(changed, SheetDataJob{edit, 1, ""}, 4096).changed);
}

}  // namespace
}  // namespace spreadsheet::xlsx
