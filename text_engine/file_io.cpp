// Whole text files between disk and memory: encoding by byte-order mark, atomic replace.
#include "text_engine/file_io.h"

#include "core/atomic_file.h"
#include "core/error.h"
#include "text_engine/input_file.h"

namespace text_engine {

Encoding DetectEncoding(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) return Encoding::kUtf8Mark;
  if (head.starts_with("\xFF\xFE")) return Encoding::kUtf16LE;
  if (head.starts_with("\xFE\xFF")) return Encoding::kUtf16BE;
  return Encoding::kBytes;
}

std::string_view MarkOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8Mark: return "\xEF\xBB\xBF";
    case Encoding::kUtf16LE: return "\xFF\xFE";
    case Encoding::kUtf16BE: return "\xFE\xFF";
    case Encoding::kBytes: break;
  }
  return {};
}

TextFile ReadWholeFile(std::string_view path) {
  InputFile input = InputFile::Open(path);
  TextFile text;
  text.encoding = input.encoding();
  std::uint64_t length = input.size() - input.data_offset();
  if (length > text.data.max_size()) throw core::Error("File too large to hold in memory '" + std::string(path) + "'");
  text.data.resize(static_cast<std::size_t>(length));
  std::size_t got = input.ReadAt(input.data_offset(), text.data.data(), text.data.size());
  // A file that shrank while being read: keep what was there.
  text.data.resize(got);
  return text;
}

void WriteWholeFile(std::string_view path, const TextFile& text) {
  std::string content(MarkOf(text.encoding));
  content += text.data;
  core::WriteBytesAtomically(std::string(path), content);
}

}  // namespace text_engine
