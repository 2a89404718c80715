// The OpenDocument spreadsheet: opens the package, runs a column edit over content.xml and the parts that point into
// it, writes.
#include <zip.h>

#include <memory>
#include <string_view>

#include "core/error.h"
#include "spreadsheet/backend.h"
#include "spreadsheet/ods/content_edit.h"
#include "spreadsheet/ods/package.h"
#include "spreadsheet/ods/settings.h"

namespace spreadsheet {
namespace {

using namespace ods;

// The exact mimetype a spreadsheet must declare; OpenOdsBackend also accepts it with "-template"
// appended.
constexpr std::string_view kSpreadsheetType = "application/vnd.oasis.opendocument.spreadsheet";

// Returns the text after the last slash, or the whole path when it has none; the result is only
// used to name the file in error messages.
std::string FileNameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Matches the content.xml of embedded objects such as "Object 1/content.xml" but not the package's
// own top-level content.xml, which is rewritten by streaming instead.
bool IsObjectContent(std::string_view part) { return part.ends_with("/content.xml") && part != "content.xml"; }

class OdsBackend : public WorkbookBackend {
 public:
  // Sheet names come from one streamed pass over content.xml. The active sheet is the one whose
  // name matches the table named in settings.xml; when none matches, or settings.xml is absent,
  // active_ stays 0.
  explicit OdsBackend(Package package) : package_(std::move(package)) {
    SheetNameReader reader;
    package_.Stream("content.xml", [&](std::string_view piece) { reader.Feed(piece); });
    sheet_names_ = reader.Finish();
    if (sheet_names_.empty()) throw core::Error("The spreadsheet is damaged: it has no sheets");
    if (package_.Has("settings.xml")) {
      std::string active = ActiveTableName(package_.Read("settings.xml"));
      // The loop does not stop at a match, so if two sheets share the name the later index wins.
      for (size_t i = 0; i < sheet_names_.size(); ++i)
        if (sheet_names_[i] == active) active_ = static_cast<int>(i);
    }
  }

  int SheetCount() const override { return static_cast<int>(sheet_names_.size()); }
  std::string SheetName(int index) const override { return sheet_names_.at(static_cast<size_t>(index)); }
  int ActiveSheetIndex() const override { return active_; }
  int MaxColumns() const override { return 16384; }

  // sheet is zero-based, while the message counts from one, so sheet 0 is reported as "sheet
  // number 1"; first and last reach ColumnDeletion as given.
  void DeleteColumns(int sheet, int first, int last) override {
    if (sheet < 0 || sheet >= SheetCount()) throw core::Error("There is no sheet number " + std::to_string(sheet + 1));
    ContentEdit edit{sheet_names_, sheet, {first, last}};

    // Everything is computed first and committed at the end, so a refusal changes nothing.
    auto spool = std::make_unique<DeflatedSpool>();
    {
      // The inner block destroys the rewriter before spool->Finish, so every piece it hands on is
      // in the spool first. If Feed or Finish throws, the spool is dropped and package_ is
      // untouched.
      ContentRewriter rewriter(edit, [&](std::string_view piece) { spool->Write(piece); });
      package_.Stream("content.xml", [&](std::string_view piece) { rewriter.Feed(piece); });
      rewriter.Finish();
    }
    spool->Finish();

    // Changed parts wait here and replace their originals only after every computation has
    // succeeded; parts whose text is unchanged are never staged.
    std::vector<std::pair<std::string, std::string>> staged;
    for (const auto& part : package_.PartNames()) {
      if (!IsObjectContent(part)) continue;
      std::string xml = package_.Read(part);
      std::string adjusted = AdjustReferencesInPart(xml, edit);
      if (adjusted != xml) staged.emplace_back(part, std::move(adjusted));
    }
    // When AdjustViewSettings yields no value, settings.xml is left exactly as stored.
    if (package_.Has("settings.xml")) {
      if (auto settings = AdjustViewSettings(package_.Read("settings.xml"), sheet_names_[static_cast<size_t>(sheet)],
                                             edit.deletion))
        staged.emplace_back("settings.xml", std::move(*settings));
    }

    // Commit point: nothing in package_ has changed before this line.
    package_.Replace("content.xml", std::move(spool));
    for (auto& [part, xml] : staged) package_.Replace(part, std::move(xml));
  }

  void WriteTo(const std::string& path) override { package_.WriteTo(path); }

 private:
  Package package_;
  std::vector<std::string> sheet_names_;
  int active_ = 0;
};

}  // namespace

// The first four bytes of head must be the zip local-header signature before the archive is opened
// at all. Any failure to open, locate or read the mimetype entry is reported as another format,
// not as an error.
Recognition RecognizeOds(const std::string& path, std::string_view head) {
  const std::string_view signature = head.substr(0, 4);
  if (signature != std::string_view("PK\x03\x04", 4)) return Recognition::kOtherFormat;
  int code = 0;
  // zip_discard closes the read-only archive without writing, and the unique_ptr runs it on every
  // return path.
  std::unique_ptr<zip_t, void (*)(zip_t*)> zip(zip_open(path.c_str(), ZIP_RDONLY, &code), zip_discard);
  if (!zip) return Recognition::kOtherFormat;
  const zip_int64_t index = zip_name_locate(zip.get(), "mimetype", 0);
  if (index < 0) return Recognition::kOtherFormat;
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
      zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0), zip_fclose);
  if (!file) return Recognition::kOtherFormat;
  // One byte is held back so the buffer stays zero-terminated. The prefix test also accepts the
  // "-template" type.
  char type[128] = {};
  const zip_int64_t n = zip_fread(file.get(), type, sizeof type - 1);
  if (n <= 0) return Recognition::kOtherFormat;
  const bool ods =
      std::string_view(type, static_cast<size_t>(n)).starts_with("application/vnd.oasis.opendocument.spreadsheet");
  return ods ? Recognition::kWorkbook : Recognition::kOtherFormat;
}

// Every core::Error raised while opening is rethrown naming the file. A message that already
// begins with the quoted name passes unchanged, one beginning "it is encrypted" becomes the
// encrypted-spreadsheet message, and any other gains a "Cannot open 'name': " lead.
std::unique_ptr<WorkbookBackend> OpenOdsBackend(const std::string& path) {
  const std::string name = FileNameOf(path);
  try {
    Package package = Package::Open(path);
    // A missing mimetype reads as empty, which fails both comparisons and contains no
    // "opendocument", so it yields the zip-archive message.
    std::string mimetype = package.Has("mimetype") ? package.Read("mimetype") : "";
    if (mimetype != kSpreadsheetType && mimetype != std::string(kSpreadsheetType) + "-template") {
      if (mimetype.find("opendocument") != std::string::npos)
        throw core::Error("'" + name + "' is an OpenDocument file, not a spreadsheet");
      throw core::Error("'" + name + "' is a zip archive, not a workbook");
    }
    if (!package.Has("content.xml")) throw core::Error("The spreadsheet is damaged: it has no content");
    if (package.Has("META-INF/manifest.xml")) {
      std::string manifest = package.Read("META-INF/manifest.xml");
      // Only the first 4096 characters are searched, since an XML document type declaration must
      // come before the root element.
      if (HasDoctype(manifest.substr(0, 4096)))
        throw core::Error("The spreadsheet is damaged: its manifest carries a document type declaration");
      // A plain substring search refuses password-protected packages before any encrypted part is
      // parsed.
      if (manifest.find("encryption-data") != std::string::npos)
        throw core::Error("'" + name + "' is an encrypted (password-protected) spreadsheet, which cannot be opened");
    }
    // Only the parts we parse are held to this; the rest (macro libraries declare a document
    // type) are copied as they are, unread.
    for (const auto& part : package.PartNames()) {
      // The same check is applied to embedded objects' content.xml and to settings.xml, the parts
      // later parsed. The top-level content.xml is excluded by IsObjectContent.
      if (!IsObjectContent(part) && part != "settings.xml") continue;
      if (HasDoctype(package.Read(part).substr(0, 4096)))
        throw core::Error("The spreadsheet is damaged: part '" + part + "' carries a document type declaration");
    }
    return std::make_unique<OdsBackend>(std::move(package));
  } catch (const core::Error& e) {
    std::string what = e.what();
    if (what.rfind("'" + name + "'", 0) == 0) throw;
    if (what.rfind("it is encrypted", 0) == 0)
      throw core::Error("'" + name + "' is an encrypted (password-protected) spreadsheet, which cannot be opened");
    throw core::Error("Cannot open '" + name + "': " + what);
  }
}

}  // namespace spreadsheet
