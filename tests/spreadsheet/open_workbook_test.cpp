// Recognising a workbook by its bytes, and the errors for everything that is not one.
#include "spreadsheet/open_workbook.h"

#include <gsf/gsf.h>
#include <sys/stat.h>
#include <zip.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "xlsx_probe.h"

namespace spreadsheet {
namespace {

using testing::Fixture;
using testing::TempDir;
using testing::WriteFile;
using Parts = std::vector<std::pair<std::string, std::string>>;

// Creates or truncates `path` and adds the parts in the given order; the ASSERT macros return from
// this void helper on the first failure.
void MakeZip(const std::string& path, const Parts& parts) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, content] : parts) {
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, 0), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Writes a compound file whose streams each hold the four bytes "data"; each child is closed and
// released before the root, and the root before the stdio output.
void MakeCompoundFile(const std::string& path, const std::vector<std::string>& streams) {
  GError* error = nullptr;
  GsfOutput* out = gsf_output_stdio_new(path.c_str(), &error);
  ASSERT_NE(out, nullptr);
  GsfOutfile* ole = gsf_outfile_msole_new(out);
  for (const auto& name : streams) {
    GsfOutput* child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
    gsf_output_write(child, 4, reinterpret_cast<const guint8*>("data"));
    gsf_output_close(child);
    g_object_unref(child);
  }
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  gsf_output_close(out);
  g_object_unref(out);
}

// Returns the error text, or "(opened)" when no core::Error is thrown; exceptions of any other
// type propagate to the test.
std::string OpenError(const std::string& path) {
  try {
    OpenWorkbookFile(path);
  } catch (const core::Error& e) {
    return e.what();
  }
  return "(opened)";
}

const std::string kRels =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="TARGET"/></Relationships>)";

// Replaces the six-character "TARGET" placeholder in kRels, giving a package relationship whose
// officeDocument target is `target`.
std::string RelsTo(const std::string& target) {
  std::string rels = kRels;
  rels.replace(rels.find("TARGET"), 6, target);
  return rels;
}

// Builds a content-types part with a single Override; the leading '/' of the part name is added
// here.
std::string TypesFor(const std::string& part, const std::string& type) {
  return R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Override PartName="/)" +
         part + R"(" ContentType=")" + type + R"("/></Types>)";
}

struct BytesCase {
  const char* name;
  std::string bytes;
  const char* says;
};
void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

class NotAWorkbook : public ::testing::TestWithParam<BytesCase> {};

TEST_P(NotAWorkbook, SaysWhatTheFileIs) {
  TempDir dir;
  // Every case uses the same name, so the expected message can name the file as "'book.xlsx'".
  std::string path = dir.File("book.xlsx");
  WriteFile(path, GetParam().bytes);
  EXPECT_EQ(OpenError(path), std::string("'book.xlsx' is ") + GetParam().says);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, NotAWorkbook,
    ::testing::Values(
        BytesCase{"Empty", "", "an empty file, not a workbook"},
        BytesCase{"Csv", "a,b\r\n1,2\r\n", "a text file, not a workbook"},
        BytesCase{"Utf16Text",
                  std::string("\xFF\xFE"
                              "a\0,\0b\0",
                              8),
                  "a text file, not a workbook"},
        BytesCase{"Html", "<html><body><table><tr><td>1</td></tr></table></body></html>",
                  "an HTML file, not a workbook"},
        BytesCase{"Xml2003",
                  "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"/>",
                  "an XML Spreadsheet 2003 file, which is not supported"},
        BytesCase{"Binary", std::string("\x01\x02\x00\x7f\x10", 5), "not a workbook (its format is unknown)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenWorkbook, MissingFileAndFolder) {
  TempDir dir;
  // A missing file is reported with the full path, while other messages use only the base name.
  EXPECT_EQ(OpenError(dir.File("nope.xlsx")), "Cannot find '" + dir.File("nope.xlsx") + "': the file does not exist");
  ::mkdir(dir.File("folder.xlsx").c_str(), 0755);
  EXPECT_EQ(OpenError(dir.File("folder.xlsx")), "'folder.xlsx' is a folder, not a workbook");
}

TEST(OpenWorkbook, ZipPackagesThatAreNoWorkbooks) {
  TempDir dir;
  struct {
    const char* name;
    Parts parts;
    const char* says;
  } cases[] = {
      {"plain.xlsx", {{"notes.txt", "hello"}}, "is a zip archive, not a workbook"},
      {"word.xlsx",
       {{"[Content_Types].xml",
         TypesFor("word/document.xml",
                  "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml")},
        {"_rels/.rels", RelsTo("word/document.xml")},
        {"word/document.xml", "<w:document xmlns:w=\"w\"/>"}},
       "is a Word document, not a workbook"},
      // A target that climbs out of the package names no part at all.
      {"escape.xlsx",
       {{"[Content_Types].xml",
         TypesFor("xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")},
        {"_rels/.rels", RelsTo("../../../etc/passwd")}},
       "is a zip archive, not a workbook"},
      {"doctype.xlsx",
       {{"[Content_Types].xml",
         TypesFor("xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")},
        {"_rels/.rels", RelsTo("xl/workbook.xml")},
        {"xl/workbook.xml", "<workbook><sheets/></workbook>"},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaa\">]><sst>&a;</sst>"}},
       "carries a DOCTYPE"},
  };
  for (const auto& c : cases) {
    std::string path = dir.File(c.name);
    MakeZip(path, c.parts);
    // OpenError is called a second time only to show the message when the check fails.
    EXPECT_NE(OpenError(path).find(c.says), std::string::npos) << c.name << ": " << OpenError(path);
  }
}

TEST(OpenWorkbook, DamagedZipIsAnErrorNotACrash) {
  TempDir dir;
  std::string good = testing::ReadFile(Fixture("basic.xlsx"));
  // Cut short, and with the middle overwritten.
  std::string cut = good.substr(0, good.size() / 2);
  std::string scribbled = good;
  for (size_t i = good.size() / 3; i < good.size() / 3 + 200; ++i) scribbled[i] = static_cast<char>(i * 7);
  for (const auto& bytes : {cut, scribbled, std::string("PK\x03\x04garbage", 11)}) {
    std::string path = dir.File("damaged.xlsx");
    WriteFile(path, bytes);
    EXPECT_NE(OpenError(path).find("damaged"), std::string::npos) << OpenError(path);
  }
}

TEST(OpenWorkbook, ZipBombIsRefused) {
  TempDir dir;
  std::string path = dir.File("bomb.xlsx");
  // 64 MiB of spaces in one entry compresses to a tiny fraction of its size, so the expansion
  // ratio is what gets the package refused.
  MakeZip(path, {{"xl/worksheets/sheet1.xml", std::string(64u << 20, ' ')}});
  EXPECT_NE(OpenError(path).find("zip bomb"), std::string::npos) << OpenError(path);
}

TEST(OpenWorkbook, CompoundFiles) {
  TempDir dir;
  std::string encrypted = dir.File("secret.xlsx");
  // A compound file holding these two streams is how an encrypted OOXML package is recognised.
  MakeCompoundFile(encrypted, {"EncryptionInfo", "EncryptedPackage"});
  EXPECT_EQ(OpenError(encrypted),
            "'secret.xlsx' is an encrypted (password-protected) workbook, which cannot be opened");
  // Anything else in a compound file goes to the XLS backend, which must answer with an error too.
  std::string other = dir.File("other.xls");
  MakeCompoundFile(other, {"Workbook"});
  // Only a failure is required; the message is left to the XLS backend.
  EXPECT_NE(OpenError(other), "(opened)");
}

TEST(OpenWorkbook, FixtureOpensOnItsContentWhateverItsName) {
  TempDir dir;
  std::string path = dir.File("renamed.xls");
  // An .xlsx fixture given an .xls name must still open as OOXML.
  testing::CopyFile(Fixture("second_active.xlsx"), path);
  auto backend = OpenWorkbookFile(path);
  EXPECT_EQ(backend->SheetCount(), 2);
  EXPECT_EQ(backend->ActiveSheetIndex(), 1);
  EXPECT_EQ(backend->SheetName(1), "Second");
  // The OOXML backend reports 16384 as its column limit.
  EXPECT_EQ(backend->MaxColumns(), 16384);
}

}  // namespace
}  // namespace spreadsheet
