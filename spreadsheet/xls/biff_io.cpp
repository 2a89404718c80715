// Bounds-checked little-endian access to BIFF8 record streams.
#include "spreadsheet/xls/biff_io.h"

#include <algorithm>
#include <string>

#include "core/error.h"

namespace spreadsheet::xls {

void ThrowDamaged(std::string_view what) { throw core::Error("The workbook is damaged: " + std::string(what) + "."); }

std::uint8_t U8(ByteView data, std::size_t offset) {
  if (offset >= data.size()) ThrowDamaged("a record is shorter than its content");
  return data[offset];
}

std::uint16_t U16(ByteView data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 2) ThrowDamaged("a record is shorter than its content");
  return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

std::uint32_t U32(ByteView data, std::size_t offset) {
  if (offset > data.size() || data.size() - offset < 4) ThrowDamaged("a record is shorter than its content");
  return static_cast<std::uint32_t>(data[offset]) | (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(data[offset + 2]) << 16) | (static_cast<std::uint32_t>(data[offset + 3]) << 24);
}

void PutU16(MutableBytes data, std::size_t offset, std::uint16_t value) {
  if (offset > data.size() || data.size() - offset < 2) ThrowDamaged("a field lies outside its record");
  data[offset] = static_cast<std::uint8_t>(value);
  data[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(MutableBytes data, std::size_t offset, std::uint32_t value) {
  if (offset > data.size() || data.size() - offset < 4) ThrowDamaged("a field lies outside its record");
  for (int i = 0; i < 4; ++i) data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void AppendU16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendU32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Record RecordCursor::Next() {
  if (stream_.size() - position_ < 4) ThrowDamaged("the workbook stream ends inside a record header");
  Record record;
  record.type = U16(stream_, position_);
  const std::size_t length = U16(stream_, position_ + 2);
  if (stream_.size() - position_ - 4 < length) ThrowDamaged("the workbook stream ends inside a record");
  record.offset = position_;
  record.data = stream_.subspan(position_ + 4, length);
  position_ += 4 + length;
  return record;
}

std::uint16_t RecordCursor::PeekType() const {
  if (stream_.size() - position_ < 4) return 0;
  return U16(stream_, position_);
}

void AppendRecord(Bytes& out, std::uint16_t type, ByteView body) {
  std::size_t done = 0;
  do {
    const std::size_t chunk = std::min(kMaxRecordBody, body.size() - done);
    AppendU16(out, done == 0 ? type : rt::kContinue);
    AppendU16(out, static_cast<std::uint16_t>(chunk));
    out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(done),
               body.begin() + static_cast<std::ptrdiff_t>(done + chunk));
    done += chunk;
  } while (done < body.size());
}

Bytes WithContinues(RecordCursor& cursor, const Record& record) {
  Bytes body(record.data.begin(), record.data.end());
  while (cursor.PeekType() == rt::kContinue) {
    const Record more = cursor.Next();
    body.insert(body.end(), more.data.begin(), more.data.end());
  }
  return body;
}

const char* ErrorText(int code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#ERR!";
  }
}

}  // namespace spreadsheet::xls
