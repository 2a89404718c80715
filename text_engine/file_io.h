// Whole text files between disk and memory: encoding by byte-order mark, atomic replace.
#pragma once

#include <string>
#include <string_view>

namespace text_engine {

// How a text file's bytes are to be read. Only a whole byte-order mark selects a Unicode form;
// a file without one is plain bytes (the system's 8-bit encoding, UTF-8 here) and is never
// decoded, so whatever an operation keeps comes out byte-identical.
enum class Encoding { kBytes, kUtf8Mark, kUtf16LE, kUtf16BE };

// The encoding that the first bytes of a file announce.
Encoding DetectEncoding(std::string_view head);
// The byte-order mark written at the start of a file in this encoding (empty for kBytes).
std::string_view MarkOf(Encoding encoding);

// A text file's content. `data` holds the bytes after the mark, still in the file's encoding
// (UTF-16 as raw code-unit bytes in the file's byte order, an odd last byte included).
struct TextFile {
  Encoding encoding = Encoding::kBytes;
  std::string data;

  bool operator==(const TextFile&) const = default;
};

// Reads the whole file. A missing file, a folder or an unreadable file is a core::Error; an
// empty file is empty content.
TextFile ReadWholeFile(std::string_view path);

// Writes the mark of text.encoding followed by text.data unchanged, atomically: a failure
// (missing folder, read-only destination) throws core::Error and leaves the destination as it was.
void WriteWholeFile(std::string_view path, const TextFile& text);

}  // namespace text_engine
