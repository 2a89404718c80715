// Worksheets large enough to be streamed: the same parts as the in-memory rewrite, refusals first.
#include <zip.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "spreadsheet/application.h"
#include "spreadsheet/xlsx/package.h"
#include "spreadsheet/xlsx/worksheet.h"
#include "spreadsheet/xlsx/worksheet_stream.h"
#include "xlsx_probe.h"

namespace spreadsheet {
namespace {

using testing::TempDir;
using xlsx::Package;

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A worksheet with `rows` rows of formulas, shared formulas and an array in column C, with
// XML around its cells that the edit changes too.
std::string Worksheet(int rows, const std::string& extra_row = {}) {
  std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") +
                    kMain + "\" xmlns:r=\"" + kRel + "\"><dimension ref=\"A1:H" + std::to_string(rows) +
                    "\"/><cols><col min=\"3\" max=\"5\" width=\"12\" customWidth=\"1\"/></cols><sheetData>";
  for (int r = 1; r <= rows; ++r) {
    std::string n = std::to_string(r);
    xml += "<row r=\"" + n + "\" spans=\"1:8\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
           "\" t=\"s\"><v>0</v></c>";
    if (r % 40 == 1)
      xml += "<c r=\"C" + n + "\"><f t=\"array\" ref=\"C" + n + ":C" + n + "\">A" + n + "*2</f><v>1</v></c>";
    else
      xml += "<c r=\"C" + n + "\"><v>" + n + ".5</v></c>";
    xml += r % 9 == 0 ? "<c r=\"D" + n + "\"><f t=\"shared\" ref=\"D" + n + ":E" + n + "\" si=\"" + n + "\">C" + n +
                            "+1</f><v>1</v></c><c r=\"E" + n + "\"><f t=\"shared\" si=\"" + n + "\"/><v>1</v></c>"
                      : "<c r=\"D" + n + "\"><f>A" + n + "+C" + n + "</f><v>0</v></c>";
    xml += "<c r=\"H" + n + "\"><f>SUM(A" + n + ":G" + n + ")</f><v>0</v></c></row>";
    if (r == rows / 2) xml += extra_row;
  }
  return xml + "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"C2:F2\"/></mergeCells></worksheet>";
}

// Sheet2 refers to Sheet1's column C; Sheet3 refers to nothing on Sheet1.
std::string OtherSheet(int rows, bool refers) {
  std::string xml =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"") + kMain + "\"><sheetData>";
  for (int r = 1; r <= rows; ++r) {
    std::string n = std::to_string(r);
    xml += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><f>" + (refers && r == rows / 2 ? "Sheet1!D" : "B") + n +
           "*3</f><v>0</v></c><c r=\"B" + n + "\"><v>" + n + "</v></c></row>";
  }
  return xml + "</sheetData></worksheet>";
}

void WriteWorkbook(const std::string& path, const std::vector<std::pair<std::string, std::string>>& sheets) {
  std::vector<std::pair<std::string, std::string>> parts;
  std::string types =
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  std::string book =
      std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>";
  std::string rels =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (size_t i = 0; i < sheets.size(); ++i) {
    std::string k = std::to_string(i + 1);
    types += "<Override PartName=\"/xl/worksheets/sheet" + k +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    book += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + k + "\" r:id=\"rId" + k + "\"/>";
    rels +=
        "<Relationship Id=\"rId" + k + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" + k + ".xml\"/>";
    parts.emplace_back("xl/worksheets/sheet" + k + ".xml", sheets[i].second);
  }
  parts.emplace_back("[Content_Types].xml", types + "</Types>");
  parts.emplace_back("_rels/.rels",
                     std::string("<?xml version=\"1.0\"?><Relationships "
                                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                 "<Relationship Id=\"rId1\" Type=\"") +
                         kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  parts.emplace_back("xl/workbook.xml", book + "</sheets></workbook>");
  parts.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, text] : parts) {
    zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, 0), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// What the in-memory rewrite gives for one sheet part.
std::optional<std::string> InMemory(const std::string& path, const std::string& part, int host, int first, int last) {
  xlsx::ColumnEdit edit;
  edit.sheet_names = {"Sheet1", "Sheet2", "Sheet3"};
  edit.edited_sheet = 0;
  edit.deletion = {first, last};
  return xlsx::RewriteWorksheet(Package::Open(path).Read(part), edit, host, part);
}

TEST(StreamedWorksheets, GiveThePartsOfTheInMemoryRewrite) {
  TempDir dir;
  const std::string in = dir.File("big.xlsx"), out = dir.File("out.xlsx");
  const int rows = 30000;
  WriteWorkbook(
      in,
      {{"Sheet1", Worksheet(rows)}, {"Sheet2", OtherSheet(2 * rows, true)}, {"Sheet3", OtherSheet(2 * rows, false)}});
  Package original = Package::Open(in);
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"})
    ASSERT_GE(original.Size(part), xlsx::kStreamedWorksheetSize) << part;
  {
    Application app;
    Workbook& book = app.Workbooks().Open(in);
    book.ActiveSheet().Columns(3).Delete();
    book.SaveAs(out);
  }
  Package written = Package::Open(out);
  for (int host = 0; host < 2; ++host) {
    std::string part = "xl/worksheets/sheet" + std::to_string(host + 1) + ".xml";
    auto expected = InMemory(in, part, host, 3, 3);
    ASSERT_TRUE(expected) << part;
    EXPECT_TRUE(written.Read(part) == *expected) << part;
  }
  // A sheet that does not change is copied as stored.
  EXPECT_FALSE(InMemory(in, "xl/worksheets/sheet3.xml", 2, 3, 3));
  EXPECT_EQ(written.Read("xl/worksheets/sheet3.xml"), original.Read("xl/worksheets/sheet3.xml"));
}

TEST(StreamedWorksheets, ASecondDeletionReadsTheFirstOnesResult) {
  TempDir dir;
  const std::string in = dir.File("big.xlsx"), once = dir.File("once.xlsx"), twice = dir.File("twice.xlsx");
  WriteWorkbook(in, {{"Sheet1", Worksheet(30000)}});
  {
    Application app;
    Workbook& book = app.Workbooks().Open(in);
    book.ActiveSheet().Columns(2, 3).Delete();
    book.SaveAs(once);
  }
  {
    Application app;
    Workbook& book = app.Workbooks().Open(in);
    book.ActiveSheet().Columns(2).Delete();
    book.ActiveSheet().Columns(2).Delete();
    book.SaveAs(twice);
  }
  const char* part = "xl/worksheets/sheet1.xml";
  EXPECT_TRUE(Package::Open(once).Read(part) == Package::Open(twice).Read(part));
}

TEST(StreamedWorksheets, ARefusalFoundLateChangesNothing) {
  TempDir dir;
  const std::string in = dir.File("big.xlsx"), out = dir.File("out.xlsx");
  // A legacy array across C:D in the middle of the table.
  WriteWorkbook(
      in,
      {{"Sheet1",
        Worksheet(30000, "<row r=\"40000\"><c r=\"C40000\"><f t=\"array\" ref=\"C40000:D40000\">1</f></c></row>")}});
  Application app;
  Workbook& book = app.Workbooks().Open(in);
  try {
    book.ActiveSheet().Columns(3).Delete();
    ADD_FAILURE() << "no refusal";
  } catch (const core::Error& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot change part of an array (C40000:D40000)"), std::string::npos)
        << e.what();
  }
  book.SaveAs(out);
  const char* part = "xl/worksheets/sheet1.xml";
  EXPECT_TRUE(Package::Open(out).Read(part) == Package::Open(in).Read(part));
}

TEST(StreamedWorksheets, AProtectedSheetIsRefusedAndLeftAsItWas) {
  TempDir dir;
  const std::string in = dir.File("big.xlsx"), out = dir.File("out.xlsx");
  // The protection stands after the cell data, where only a read of the whole part finds it.
  std::string sheet = Worksheet(30000);
  sheet.insert(sheet.find("</sheetData>") + 12, "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\"/>");
  WriteWorkbook(in, {{"Sheet1", sheet}});
  ASSERT_GE(Package::Open(in).Size("xl/worksheets/sheet1.xml"), xlsx::kStreamedWorksheetSize);
  Application app;
  Workbook& book = app.Workbooks().Open(in);
  try {
    book.ActiveSheet().Columns(3).Delete();
    ADD_FAILURE() << "no refusal";
  } catch (const core::Error& e) {
    EXPECT_NE(std::string(e.what()).find("is protected"), std::string::npos) << e.what();
  }
  book.SaveAs(out);
  const char* part = "xl/worksheets/sheet1.xml";
  EXPECT_TRUE(Package::Open(out).Read(part) == Package::Open(in).Read(part));
}

TEST(StreamedWorksheets, ATableWithoutItsEndIsDamaged) {
  TempDir dir;
  const std::string in = dir.File("big.xlsx");
  std::string sheet = Worksheet(30000);
  sheet.erase(sheet.find("</sheetData>"));
  WriteWorkbook(in, {{"Sheet1", sheet}});
  Application app;
  Workbook& book = app.Workbooks().Open(in);
  try {
    book.ActiveSheet().Columns(3).Delete();
    ADD_FAILURE() << "no error";
  } catch (const core::Error& e) {
    EXPECT_NE(std::string(e.what()).find("has no end to its cells"), std::string::npos) << e.what();
  }
}

TEST(StreamedParts, ReadBackAsWritten) {
  TempDir dir;
  const std::string path = dir.File("parts.xlsx"), out = dir.File("out.xlsx");
  WriteWorkbook(path, {{"Sheet1", "<worksheet/>"}});
  Package package = Package::Open(path);
  std::string body;
  for (int i = 0; i < 200000; ++i)
    body += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 7) + "</v></c>";
  xlsx::StreamedPart part;
  part.Write("thrown away");
  part.Rewind();
  for (size_t at = 0; at < body.size(); at += 100000) part.Write(body.substr(at, 100000));
  part.Close("<head>", "</tail>");
  package.Replace("xl/worksheets/sheet1.xml", std::move(part));
  const std::string expected = "<head>" + body + "</tail>";
  EXPECT_TRUE(package.Read("xl/worksheets/sheet1.xml") == expected);
  package.WriteTo(out);
  EXPECT_TRUE(Package::Open(out).Read("xl/worksheets/sheet1.xml") == expected);
}

}  // namespace
}  // namespace spreadsheet
