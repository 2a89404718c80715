// A worksheet part too large to hold: streamed from the package through the cell-table rewrite.
#include "spreadsheet/xlsx/worksheet_stream.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "spreadsheet/xlsx/sheet_data.h"
#include "spreadsheet/xlsx/worksheet.h"

namespace spreadsheet::xlsx {
namespace {

constexpr size_t kHeadPiece = 64u << 10;
// Beyond this the XML before the cell table is no longer "the small part around it".
constexpr size_t kMaxHead = 16u << 20;

// Reads and drops the first `count` bytes of a part.
void Skip(PartReader& reader, std::uint64_t count) {
  std::vector<char> scratch(kHeadPiece);
  while (count > 0) {
    size_t n = reader.Read(scratch.data(), static_cast<size_t>(std::min<std::uint64_t>(count, scratch.size())));
    if (n == 0) throw core::Error("The workbook is damaged: a worksheet part ends early");
    count -= n;
  }
}

// The bytes of a worksheet part from `from` on, read again from the package on each rewind.
class PartTailReader : public PieceReader {
 public:
  PartTailReader(const Package& package, std::string_view part, std::uint64_t from)
      : package_(package), part_(part), from_(from) {}

  size_t Read(char* to, size_t room) override {
    if (!reader_) Rewind();
    return reader_->Read(to, room);
  }
  void Rewind() override {
    reader_.emplace(package_.OpenPart(part_));
    Skip(*reader_, from_);
  }

 private:
  const Package& package_;
  std::string part_;
  std::uint64_t from_;
  std::optional<PartReader> reader_;
};

class StreamedPartWriter : public PieceWriter {
 public:
  explicit StreamedPartWriter(StreamedPart& part) : part_(part) {}
  void Write(std::string piece) override { part_.Write(std::move(piece)); }
  void Rewind() override { part_.Rewind(); }

 private:
  StreamedPart& part_;
};

// The part up to the end of the cell table's start tag.
struct Head {
  std::string text;
  std::string prefix;
  size_t open = 0;      // where the start tag begins
  size_t open_end = 0;  // one past its '>'
};

// nullopt when the start tag is not found early in the part, or closes itself.
std::optional<Head> ReadHead(const Package& package, std::string_view part) {
  PartReader reader = package.OpenPart(part);
  Head head;
  while (head.text.size() < kMaxHead) {
    size_t filled = head.text.size();
    head.text.resize(filled + kHeadPiece);
    size_t n = reader.Read(head.text.data() + filled, kHeadPiece);
    head.text.resize(filled + n);
    if (n == 0) return std::nullopt;
    // Once the start tag is found the root element's name lies before it, whole.
    head.prefix = RootPrefix(head.text);
    size_t open = FindElement(head.text, head.prefix + "sheetData");
    if (open == std::string::npos) continue;
    size_t close = head.text.find('>', open);
    if (close == std::string::npos) continue;
    if (head.text[close - 1] == '/') return std::nullopt;
    head.open = open;
    head.open_end = close + 1;
    head.text.resize(head.open_end);
    return head;
  }
  return std::nullopt;
}

// Whether `needle` occurs in the part from `from` on.
bool Occurs(const Package& package, std::string_view part, std::uint64_t from, std::string_view needle) {
  PartTailReader reader(package, part, from);
  std::string window;
  std::vector<char> piece(1u << 20);
  while (size_t n = reader.Read(piece.data(), piece.size())) {
    // The last bytes of one piece lead the next, so that a needle across the cut is found.
    window.erase(0, window.size() > needle.size() ? window.size() - needle.size() : 0);
    window.append(piece.data(), n);
    if (window.find(needle) != std::string::npos) return true;
  }
  return false;
}

// The part read whole and rewritten in memory, for the parts whose shape the stream does not
// take (the cell table's end where a walk cannot see it, a start tag far into the part).
std::optional<StreamedPart> RewriteWhole(const Package& package, std::string_view part, const ColumnEdit& edit,
                                         int host_sheet, const std::set<std::string>& dropped_tables,
                                         const CellMetadata* metadata) {
  auto rewritten = RewriteWorksheet(package.Read(part), edit, host_sheet, part, dropped_tables, metadata);
  if (!rewritten) return std::nullopt;
  StreamedPart out;
  out.Write(std::move(*rewritten));
  out.Close({}, {});
  return out;
}

// The stored cell table copied into `out` as it is.
void CopyCells(const Package& package, std::string_view part, std::uint64_t from, std::uint64_t size, PieceWriter& out,
               size_t piece_size) {
  PartTailReader reader(package, part, from);
  while (size > 0) {
    std::string piece(static_cast<size_t>(std::min<std::uint64_t>(size, piece_size)), '\0');
    size_t got = 0;
    while (got < piece.size()) {
      size_t n = reader.Read(piece.data() + got, piece.size() - got);
      if (n == 0) throw core::Error("The workbook is damaged: a worksheet part ends early");
      got += n;
    }
    size -= piece.size();
    out.Write(std::move(piece));
  }
}

}  // namespace

std::optional<StreamedPart> StreamWorksheet(const Package& package, std::string_view part, const ColumnEdit& edit,
                                            int host_sheet, const std::set<std::string>& dropped_tables,
                                            const CellMetadata* metadata, bool* mentions_protection,
                                            size_t piece_size) {
  // Where the walk cannot see the XML after the cell table, it may hold a protection.
  auto whole = [&] {
    if (mentions_protection) *mentions_protection = true;
    return RewriteWhole(package, part, edit, host_sheet, dropped_tables, metadata);
  };
  std::optional<Head> head = ReadHead(package, part);
  if (!head) return whole();
  const std::string close = "</" + head->prefix + "sheetData>";
  const SheetDataJob job{edit, host_sheet, head->prefix, metadata};
  PartTailReader cells_in(package, part, head->open_end);

  StreamedPart out;
  StreamedPartWriter writer(out);
  StreamedSheetData cells;
  try {
    // A sheet that is not edited is read once to its first change; most never change.
    if (host_sheet != edit.edited_sheet) cells = ProbeSheetData(cells_in, job, piece_size);
    if (host_sheet == edit.edited_sheet || cells.changed) cells = RewriteSheetData(cells_in, job, writer, piece_size);
  } catch (const core::Error&) {
    // Read whole, a part without the end tag is refused before its cells are walked.
    if (!Occurs(package, part, head->open_end, close))
      throw core::Error("The workbook is damaged: part '" + std::string(part) + "' has no end to its cells");
    throw;
  }
  // The whole part's reading ends the cell table at the last end tag; where that is not the
  // one the walk stopped at, the whole part decides.
  if (!cells.closed || cells.tail.find(close, close.size()) != std::string::npos) return whole();

  std::string_view tail = std::string_view(cells.tail).substr(close.size());
  if (mentions_protection && tail.find("sheetProtection") != std::string_view::npos) *mentions_protection = true;
  EditedAround around = EditAroundCellTable(std::string_view(head->text).substr(0, head->open), tail, true, edit,
                                            host_sheet, part, dropped_tables);
  if (!cells.changed && !around.changed) return std::nullopt;
  if (!cells.changed) {
    // Unchanged cells are written as stored: a rewrite that changes nothing may still spell a
    // tag differently.
    writer.Rewind();
    std::uint64_t size = package.Size(part) - head->open_end - cells.tail.size();
    CopyCells(package, part, head->open_end, size, writer, piece_size);
  }
  std::string lead = std::move(around.before);
  lead.append(head->text, head->open, std::string::npos);
  out.Close(lead, close + around.after);
  return out;
}

}  // namespace spreadsheet::xlsx
