// Bounds-checked little-endian access to BIFF8 record streams, and a writer that splits long records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace spreadsheet::xls {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

// Every read past the end of what the file holds ends here: the workbook is reported as damaged.
[[noreturn]] void ThrowDamaged(std::string_view what);

std::uint8_t U8(ByteView data, std::size_t offset);
std::uint16_t U16(ByteView data, std::size_t offset);
std::uint32_t U32(ByteView data, std::size_t offset);
void PutU16(MutableBytes data, std::size_t offset, std::uint16_t value);
void PutU32(MutableBytes data, std::size_t offset, std::uint32_t value);
void AppendU16(Bytes& out, std::uint16_t value);
void AppendU32(Bytes& out, std::uint32_t value);

// Record types this backend reads or rewrites.
namespace rt {
inline constexpr std::uint16_t kFormula = 0x0006, kEof = 0x000A, kNote = 0x001C, kSelection = 0x001D,
                               kExternSheet = 0x0017, kName = 0x0018, kFilePass = 0x002F, kVerticalPageBreaks = 0x001A,
                               kContinue = 0x003C, kWindow1 = 0x003D, kPane = 0x0041, kColInfo = 0x007D,
                               kBoundSheet = 0x0085, kAutoFilterInfo = 0x009D, kAutoFilter = 0x009E, kMulRk = 0x00BD,
                               kMulBlank = 0x00BE, kRString = 0x00D6, kDbCell = 0x00D7, kMergedCells = 0x00E5,
                               kMsoDrawing = 0x00EC, kLabelSst = 0x00FD, kCondFmt = 0x01B0, kCf = 0x01B1,
                               kDVal = 0x01B2, kHLink = 0x01B8, kDv = 0x01BE, kSupBook = 0x01AE, kDimensions = 0x0200,
                               kBlank = 0x0201, kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207,
                               kRow = 0x0208, kIndex = 0x020B, kArray = 0x0221, kDefColWidth = 0x0055, kTable = 0x0236,
                               kWindow2 = 0x023E, kRk = 0x027E, kShrFmla = 0x04BC, kHLinkTooltip = 0x0800,
                               kBof = 0x0809, kBrai = 0x1051, kCondFmt12 = 0x0879, kCf12 = 0x087A, kCfEx = 0x087B;
}  // namespace rt

// A record's body is limited to this many bytes; longer content continues in CONTINUE records.
inline constexpr std::size_t kMaxRecordBody = 8224;

struct Record {
  std::uint16_t type = 0;
  std::size_t offset = 0;  // of the 4-byte header within the stream
  ByteView data;           // the body
  std::size_t end() const { return offset + 4 + data.size(); }
};

// Walks the records of a stream from a position; a truncated header or body is damage.
class RecordCursor {
 public:
  RecordCursor(ByteView stream, std::size_t position) : stream_(stream), position_(position) {}
  bool AtEnd() const { return position_ >= stream_.size(); }
  std::size_t position() const { return position_; }
  Record Next();
  // The next record's type without consuming it, or 0 at the end.
  std::uint16_t PeekType() const;

 private:
  ByteView stream_;
  std::size_t position_;
};

// Appends records to a stream, splitting bodies longer than kMaxRecordBody into CONTINUE records.
void AppendRecord(Bytes& out, std::uint16_t type, ByteView body);

// The record body followed by the bodies of the CONTINUE records after it, which the cursor consumes.
Bytes WithContinues(RecordCursor& cursor, const Record& record);

// The text of a BIFF error code, as a cell shows it.
const char* ErrorText(int code);

}  // namespace spreadsheet::xls
