// Chooses the backend for a workbook file by looking at its bytes, not its name.
#include "spreadsheet/open_workbook.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>

#include "core/error.h"
#include "core/paths.h"

namespace spreadsheet {
namespace {

// substr clamps to the length of s, so a prefix longer than s simply compares unequal and no size
// check is needed first.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// What a file that is neither a zip package nor a compound file is, for the error text.
std::string Describe(std::string_view head) {
  // An empty head means the read returned no bytes at all.
  if (head.empty()) return "an empty file, not a workbook";
  std::string_view text = head;
  // The three-byte prefix is dropped so that a file starting with it is still tested as XML, RTF
  // or PDF text below; the later Excel and control-byte tests look at head instead, so this strip
  // does not affect them.
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  bool utf16 = StartsWith(text, "\xFF\xFE") || StartsWith(text, "\xFE\xFF");
  if (utf16) return "a text file, not a workbook";
  // Only the first 2048 bytes are lowered and searched. The spreadsheet-namespace test comes
  // before the HTML and generic XML answers because such a file is markup too and would otherwise
  // be called plain XML.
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
  // This looks at the unstripped head and needs at least four bytes.
  if (head.size() >= 4 && static_cast<unsigned char>(head[0]) == 0x09 &&
      (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04 || head[1] == 0x08))
    return "a workbook of Excel 4.0 or older, which is not supported";
  // Counts NUL and every control byte except tab, CR, LF and form feed over the whole head; a
  // single one makes the file unknown rather than text.
  size_t controls = 0;
  for (unsigned char c : head)
    if (c == 0 || (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f')) ++controls;
  if (controls == 0) return "a text file, not a workbook";
  return "not a workbook (its format is unknown)";
}

}  // namespace

std::unique_ptr<WorkbookBackend> OpenWorkbookFile(const std::string& path) {
  const std::string name = core::GetFileName(path);
  struct stat st {};
  // stat runs before opening so that a missing path and a folder get their own messages.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw core::Error("Cannot find '" + path + "': the file does not exist");
    throw core::Error("Cannot open '" + path + "': " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) throw core::Error("'" + name + "' is a folder, not a workbook");
  if (!S_ISREG(st.st_mode)) throw core::Error("'" + name + "' is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw core::Error("Cannot open '" + path + "': " + std::strerror(errno));
  // At most 4096 bytes are read; gcount then shrinks head, so a 10-byte file gives a 10-byte head
  // and an empty file an empty one.
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));

  // Each backend says whether the file is its own; the first that claims it opens it.
  struct Format {
    Recognition (*recognize)(const std::string& path, std::string_view head);
    std::unique_ptr<WorkbookBackend> (*open)(const std::string& path);
  };
  // The first recognizer that does not answer kOtherFormat ends the loop, so a zip package is
  // offered to the ODS check before the XLSX one.
  static constexpr Format kFormats[] = {
      {RecognizeOds, OpenOdsBackend}, {RecognizeXlsx, OpenXlsxBackend}, {RecognizeXls, OpenXlsBackend}};
  for (const Format& format : kFormats) {
    switch (format.recognize(path, head)) {
      case Recognition::kOtherFormat: continue;
      case Recognition::kWorkbook: return format.open(path);
      // An encrypted answer ends the search at once; the later formats are not asked.
      case Recognition::kEncrypted:
        throw core::Error("'" + name + "' is an encrypted (password-protected) workbook, which cannot be opened");
    }
  }
  // Reached only when every recognizer answered kOtherFormat.
  throw core::Error("'" + name + "' is " + Describe(head));
}

}  // namespace spreadsheet
