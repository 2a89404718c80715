// Chooses the backend for a workbook file by looking at its bytes, not its name.
#include "spreadsheet/open_workbook.h"

#include <gsf/gsf.h>
#include <zip.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "core/error.h"

namespace spreadsheet {
namespace {

std::string FileNameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

struct GObjectUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};

// An OLE2 file holding an encrypted OOXML package (what a password-protected .xlsx is).
bool IsEncryptedPackage(const std::string& path) {
  static const bool initialised = [] {
    gsf_init();
    return true;
  }();
  (void)initialised;
  GError* error = nullptr;
  std::unique_ptr<GsfInput, GObjectUnref> input(gsf_input_stdio_new(path.c_str(), &error));
  if (error) g_error_free(error);
  if (!input) return false;
  error = nullptr;
  std::unique_ptr<GsfInfile, GObjectUnref> ole(gsf_infile_msole_new(input.get(), &error));
  if (error) g_error_free(error);
  if (!ole) return false;
  for (const char* name : {"EncryptedPackage", "EncryptionInfo"}) {
    std::unique_ptr<GsfInput, GObjectUnref> child(gsf_infile_child_by_name(ole.get(), name));
    if (child) return true;
  }
  return false;
}

// A zip package whose "mimetype" entry names an OpenDocument spreadsheet (or its template).
bool IsOpenDocumentSpreadsheet(const std::string& path) {
  int code = 0;
  std::unique_ptr<zip_t, void (*)(zip_t*)> zip(zip_open(path.c_str(), ZIP_RDONLY, &code), zip_discard);
  if (!zip) return false;
  zip_int64_t index = zip_name_locate(zip.get(), "mimetype", 0);
  if (index < 0) return false;
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0),
                                                          zip_fclose);
  if (!file) return false;
  char type[128] = {};
  zip_int64_t n = zip_fread(file.get(), type, sizeof type - 1);
  if (n <= 0) return false;
  return std::string_view(type, static_cast<size_t>(n)).starts_with("application/vnd.oasis.opendocument.spreadsheet");
}

// What a file that is neither a zip package nor a compound file is, for the error text.
std::string Describe(std::string_view head) {
  if (head.empty()) return "an empty file, not a workbook";
  std::string_view text = head;
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  bool utf16 = StartsWith(text, "\xFF\xFE") || StartsWith(text, "\xFE\xFF");
  if (utf16) return "a text file, not a workbook";
  std::string lower = LowerAscii(text.substr(0, 2048));
  size_t first = lower.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && lower[first] == '<') {
    if (lower.find("urn:schemas-microsoft-com:office:spreadsheet") != std::string::npos)
      return "an XML Spreadsheet 2003 file, which is not supported";
    if (lower.find("<html") != std::string::npos || lower.find("<table") != std::string::npos ||
        lower.find("<!doctype html") != std::string::npos)
      return "an HTML file, not a workbook";
    return "an XML file, not a workbook";
  }
  if (StartsWith(text, "{\\rtf")) return "an RTF document, not a workbook";
  if (StartsWith(text, "%PDF")) return "a PDF document, not a workbook";
  if (head.size() >= 4 && static_cast<unsigned char>(head[0]) == 0x09 &&
      (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04 || head[1] == 0x08))
    return "a workbook of Excel 4.0 or older, which is not supported";
  size_t controls = 0;
  for (unsigned char c : head)
    if (c == 0 || (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f')) ++controls;
  if (controls == 0) return "a text file, not a workbook";
  return "not a workbook (its format is unknown)";
}

}  // namespace

std::unique_ptr<WorkbookBackend> OpenWorkbookFile(const std::string& path) {
  const std::string name = FileNameOf(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw core::Error("Cannot find '" + path + "': the file does not exist");
    throw core::Error("Cannot open '" + path + "': " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) throw core::Error("'" + name + "' is a folder, not a workbook");
  if (!S_ISREG(st.st_mode)) throw core::Error("'" + name + "' is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw core::Error("Cannot open '" + path + "': " + std::strerror(errno));
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));

  if (StartsWith(head, "PK\x03\x04") || StartsWith(head, std::string_view("PK\x05\x06", 4)))
    return IsOpenDocumentSpreadsheet(path) ? OpenOdsBackend(path) : OpenXlsxBackend(path);
  if (StartsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
    if (IsEncryptedPackage(path))
      throw core::Error("'" + name + "' is an encrypted (password-protected) workbook, which cannot be opened");
    return OpenXlsBackend(path);
  }
  throw core::Error("'" + name + "' is " + Describe(head));
}

}  // namespace spreadsheet
