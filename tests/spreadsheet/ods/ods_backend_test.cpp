// The ODS backend: dispatch by content, the column edit of every sheet part, the package rules.
#include <zip.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/error.h"
#include "ods/ods_probe.h"
#include "spreadsheet/ods/package.h"
#include "spreadsheet/open_workbook.h"
#include "xlsx_probe.h"

namespace spreadsheet {
namespace {

using testing::Fixture;
using testing::ProbeOds;
using testing::ReadZipPart;
using testing::TempDir;

// ODS fixtures sit in a folder next to the default fixture folder, so names are given relative to
// it.
std::string Ods(const std::string& name) { return Fixture("../ods/" + name); }

// Opens `fixture`, deletes columns first..last of its active sheet and writes the result.
std::string DeleteColumns(TempDir& dir, const std::string& fixture, int first, int last) {
  auto book = OpenWorkbookFile(Ods(fixture));
  book->DeleteColumns(book->ActiveSheetIndex(), first, last);
  // Every call writes the same "out.ods" in `dir`, so a second call in one test replaces the first
  // result; callers read what they need before calling again.
  std::string out = dir.File("out.ods");
  book->WriteTo(out);
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

TEST(OdsOpen, ReadsSheetsAndTheActiveOneByContent) {
  TempDir dir;
  // A copy with an .xlsx extension makes the open succeed only if the backend is chosen by the
  // file's content.
  std::string misnamed = dir.File("view.xlsx");
  std::filesystem::copy_file(Ods("view.ods"), misnamed);
  for (const auto& path : {Ods("view.ods"), misnamed}) {
    auto book = OpenWorkbookFile(path);
    ASSERT_EQ(book->SheetCount(), 2);
    EXPECT_EQ(book->SheetName(0), "Sheet1");
    EXPECT_EQ(book->SheetName(1), "Second");
    // Indices are 0-based, so the fixture's active sheet is "Second".
    EXPECT_EQ(book->ActiveSheetIndex(), 1);
  }
}

TEST(OdsOpen, RefusesEncryptedDamagedAndForeignPackages) {
  TempDir dir;
  // Copies basic.ods and replaces (or adds) one part with `content` through ZIP_FL_OVERWRITE, so
  // each package differs from a good one in one part only.
  auto rewrite = [&](const std::string& name, const std::string& part, const std::string& content) {
    std::string path = dir.File(name);
    std::filesystem::copy_file(Ods("basic.ods"), path);
    zip_t* z = zip_open(path.c_str(), 0, nullptr);
    zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
    zip_file_add(z, part.c_str(), s, ZIP_FL_OVERWRITE);
    zip_close(z);
    return path;
  };
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {rewrite("locked.ods", "META-INF/manifest.xml",
               "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
               "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
               "</manifest:file-entry></manifest:manifest>"),
       "'locked.ods' is an encrypted (password-protected) spreadsheet, which cannot be opened"},
      {rewrite("text.ods", "mimetype", "application/vnd.oasis.opendocument.text"), "OpenDocument"},
      {rewrite("cut.ods", "content.xml", "<?xml version=\"1.0\"?><office:document-content><office:body"), "damaged"},
      {rewrite("doctype.ods", "content.xml",
               "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><office:document-content/>"),
       "document type"},
  };
  // A macro library declares a document type; it is never parsed, only copied.
  const std::string library =
      "<?xml version=\"1.0\"?><!DOCTYPE library:library PUBLIC \"-//x//DTD//EN\" \"library.dtd\">"
      "<library:library/>";
  // This package differs from basic.ods only in a macro library part that carries a DOCTYPE; it
  // must open, take a delete and be written with that part unchanged byte for byte.
  std::string macros = rewrite("macros.ods", "Basic/Standard/script-lb.xml", library);
  auto book = OpenWorkbookFile(macros);
  book->DeleteColumns(0, 1, 1);
  book->WriteTo(dir.File("macros-out.ods"));
  EXPECT_EQ(ReadZipPart(dir.File("macros-out.ods"), "Basic/Standard/script-lb.xml"), library);

  // The refusal may come at open, at the delete or at the write; reaching ADD_FAILURE means all
  // three steps succeeded.
  for (const auto& c : cases) {
    try {
      auto book = OpenWorkbookFile(c.path);
      book->DeleteColumns(0, 1, 1);
      book->WriteTo(dir.File("never.ods"));
      ADD_FAILURE() << c.path << " was accepted";
    } catch (const core::Error& e) {
      // Only a substring of the message is required, so the wording around it may vary.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Column numbers are 1-based and inclusive: basic.ods with 2..4 loses B, C and D, leaving A, E and
// F in each row.
struct GridCase {
  const char* fixture;
  int first, last;
  Rows expected;  // the active sheet after the deletion
};

TEST(OdsDelete, CellsRepeatsMergesAndFormulasOfTheActiveSheet) {
  const GridCase cases[] = {
      {"basic.ods", 2, 4, {{"A1", "E1", "F1"}, {"A2", "E2", "F2"}, {"A3", "E3", "F3"}}},
      // Runs of equal cells split where the deletion cuts them; a merge over C:E loses D.
      {"structure.ods",
       2,
       2,
       {{"a", "a", "a", "a", "b", "c", "d"}, {}, {"1", "1", "", "", "", "7", "7"}, {}, {"", "merged{3x1}", "~", "~"}}},
      // The first cell of a merge is deleted: the covered cell that follows takes its place.
      {"structure.ods",
       3,
       3,
       {{"a", "a", "a", "a", "b", "c", "d"}, {}, {"1", "1", "", "", "", "7", "7"}, {}, {"", "", "{2x1}", "~"}}},
      {"structure.ods", 3, 5, {{"a", "a", "b", "c", "d"}, {}, {"1", "1", "", "7", "7"}}},
      {"merges.ods",
       3,
       3,
       {{"A1{2x1}", "~", "D1", "E1", "F1", "G1", "H1"},
        {"A2", "B2{2x1}", "~", "E2", "F2", "G2", "H2"},
        {"A3", "B3", "D3", "E3{2x2}", "~", "G3", "H3"},
        {"A4", "B4", "D4", "~", "~", "G4", "H4"}}},
      {"formulas.ods",
       3,
       3,
       {{"1", "2", "4", "5"},
        {"of:=[.A1]+1", "of:=[#REF!]*2", "of:=[.$C$1]+[.D1]", "of:=SUM([.A1:.D1])"},
        {"of:=SUM([.B:.B])", "of:=SUM([.A1:.B1])", "", "of:=[$Other.B1]"}}},
  };
  // Each case gets its own TempDir, so the shared "out.ods" name never mixes two cases.
  for (const auto& c : cases) {
    TempDir dir;
    auto sheets = ProbeOds(DeleteColumns(dir, c.fixture, c.first, c.last));
    ASSERT_FALSE(sheets.empty()) << c.fixture;
    // The deletion acts on the active sheet while the check reads sheets[0], so each fixture here
    // is taken to have its first sheet active.
    EXPECT_EQ(sheets[0].rows, c.expected) << c.fixture << " " << c.first << ":" << c.last;
  }
}

TEST(OdsDelete, ColumnDefinitionsFollowTheirColumns) {
  TempDir dir;
  // column_styles holds one entry per column with repeats expanded, which makes deleted columns
  // plain vector positions.
  auto before = ProbeOds(Ods("columns.ods"))[0].column_styles;
  auto after = ProbeOds(DeleteColumns(dir, "columns.ods", 2, 3))[0].column_styles;
  // Columns 2..3 are 1-based, so 0-based positions 1 and 2 go: erase [begin+1, begin+3).
  before.erase(before.begin() + 1, before.begin() + 3);
  // The probe caps each repeat at 64, so the two lists can differ in length after the deletion;
  // only their common prefix is compared.
  before.resize(std::min(before.size(), after.size()));
  after.resize(before.size());
  EXPECT_EQ(after, before);
}

TEST(OdsDelete, OtherSheetsNamesPrintRangesAndFiltersFollow) {
  TempDir dir;
  // Deletes column C of "Main", the active sheet of names.ods.
  std::string out = DeleteColumns(dir, "names.ods", 3, 3);
  auto sheets = ProbeOds(out);
  ASSERT_EQ(sheets.size(), 2u);
  // Formulas on the other sheet that point into Main: a reference to the deleted column becomes
  // #REF!, a range over it shrinks, and references to later columns move one column left.
  EXPECT_EQ(
      sheets[1].rows,
      (Rows{{"of:=[#REF!]", "of:=SUM([$Main.B1:.C1])", "of:=[$Main.A1]", "of:=COUNTA([#REF!])", "of:=[$Main.E4]"}}));
  std::string content = ReadZipPart(out, "content.xml");
  // These attributes sit outside cells, so they are looked for in the raw content.xml: a print
  // range, database and named ranges (one wholly deleted, hence #REF!), and a named expression.
  for (const char* expected : {"table:print-ranges=\"Main.B1:Main.D4\"",
                               "table:cell-range-address=\"$Main.$B$1:.$C$4\"", "table:cell-range-address=\"#REF!\"",
                               "table:expression=\"[$Main.$D$2]*2\"", "table:cell-range-address=\"$Main.$E$1\""})
    EXPECT_NE(content.find(expected), std::string::npos) << expected;

  // Filter fields count from the range's first column.
  std::string filtered = ReadZipPart(DeleteColumns(dir, "filter_notes_shapes.ods", 3, 3), "content.xml");
  // The filtered range loses column C, ending at D instead of E.
  EXPECT_NE(filtered.find("table:target-range-address=\"Sheet1.A1:Sheet1.D6\""), std::string::npos);
  // A field number counts from the range's first column, so a filter on a column after C drops by
  // one.
  EXPECT_NE(filtered.find("table:field-number=\"2\""), std::string::npos);
  // The edit does not rewrite note texts: the note mentioning C8 is gone with its cell, and the
  // one mentioning E8 is still present under its old text.
  EXPECT_EQ(filtered.find("on C8"), std::string::npos);  // the note went with its cell
  EXPECT_NE(filtered.find("on E8"), std::string::npos);
}

TEST(OdsDelete, RefusesToCutAnArrayAndChangesNothing) {
  TempDir dir;
  auto book = OpenWorkbookFile(Ods("array.ods"));
  // Column 4 alone would cut through an array formula, so the delete is refused.
  EXPECT_THROW(book->DeleteColumns(0, 4, 4), core::Error);
  std::string out = dir.File("out.ods");
  book->WriteTo(out);
  // After the refusal the written content.xml equals the source byte for byte, showing the failed
  // delete changed nothing.
  EXPECT_EQ(ReadZipPart(out, "content.xml"), ReadZipPart(Ods("array.ods"), "content.xml"));
  // Columns 3..4 cover the array completely, so this delete is accepted.
  book->DeleteColumns(0, 3, 4);  // the whole array goes
  book->WriteTo(out);
  EXPECT_EQ(ProbeOds(out)[0].rows, (Rows{{"1", "2", "9"}, {"3", "4", "9"}}));
}

TEST(OdsDelete, ViewAndChartsMoveWithTheColumns) {
  TempDir dir;
  std::string out = DeleteColumns(dir, "view.ods", 3, 5);
  std::string settings = ReadZipPart(out, "settings.xml");
  // Second's cursor was on F10 (column 5, 0-based), four columns were frozen.
  auto item = [&](const std::string& name) {
    size_t entry = settings.find("config:name=\"Second\"");
    size_t at = settings.find("config:name=\"" + name + "\"", entry);
    size_t start = settings.find('>', at) + 1;
    return settings.substr(start, settings.find('<', start) - start);
  };
  // The cursor was in 0-based column 5 (F); deleting 1-based 3..5 (C..E) takes the three columns
  // to its left, so 5 - 3 = 2.
  EXPECT_EQ(item("CursorPositionX"), "2");
  // Four frozen columns were A..D; C and D are deleted, leaving two.
  EXPECT_EQ(item("HorizontalSplitPosition"), "2");

  std::string chart = ReadZipPart(DeleteColumns(dir, "chart.ods", 3, 3), "Chart/content.xml");
  // Deleting column C shrinks the data range from A1:D4 to A1:C4.
  EXPECT_NE(chart.find("table:cell-range-address=\"Sheet1.A1:Sheet1.C4\""), std::string::npos);
  EXPECT_EQ(chart.find("#REF!"), std::string::npos);  // the deleted series went
}

// Each case sets one limit below what chart.ods needs and leaves the others at their defaults, so
// each one refuses the package for its own reason.
TEST(OdsPackage, LimitsRefuseOversizedPackages) {
  struct Case {
    ods::PackageLimits limits;
    const char* message;
  } cases[] = {
      {{.max_entries = 3}, "too many entries"},
      {{.max_total_uncompressed = 1000}, "expands to more than"},
      {{.max_streamed_size = 1000}, "too large"},
      {{.ratio_checked_above = 100, .max_ratio = 2}, "zip bomb"},
  };
  for (const auto& c : cases) {
    try {
      ods::Package::Open(Ods("chart.ods"), c.limits);
      ADD_FAILURE() << c.message;
    } catch (const core::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // With the default limits the same package opens, so the refusals above come from the lowered
  // limits alone.
  EXPECT_NO_THROW(ods::Package::Open(Ods("chart.ods")));
}

TEST(OdsPackage, MimetypeFirstAndStoredUnchangedPartsCopied) {
  TempDir dir;
  std::string out = DeleteColumns(dir, "chart.ods", 2, 2);
  // Reads the start of the output raw to check the zip's first local file header.
  std::ifstream in(out, std::ios::binary);
  std::string head(100, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A local file header is 30 bytes with the entry name right after it, so "mimetype" (8 bytes)
  // ends at 38 and, with no extra field, its 46 bytes of data follow.
  EXPECT_EQ(head.substr(30, 8), "mimetype");
  EXPECT_EQ(head.substr(38, 46), "application/vnd.oasis.opendocument.spreadsheet");
  // Offset 8 holds the compression method; 0 means stored (only the low byte is checked).
  EXPECT_EQ(head[8], 0);  // stored
  // Same entries in the same archive order as the source.
  EXPECT_EQ(testing::ZipEntryNames(out), testing::ZipEntryNames(Ods("chart.ods")));
  // Parts the column edit does not touch are copied byte for byte.
  for (const char* part : {"styles.xml", "META-INF/manifest.xml", "Thumbnails/thumbnail.png", "meta.xml"})
    EXPECT_EQ(ReadZipPart(out, part), ReadZipPart(Ods("chart.ods"), part)) << part;
}

}  // namespace
}  // namespace spreadsheet
