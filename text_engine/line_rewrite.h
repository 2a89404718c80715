// The line machinery shared by the four text operations: read in blocks, rewrite each line, write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text_engine/file_io.h"
#include "text_engine/input_file.h"

namespace text_engine {

// Which fields of each line an operation deletes. Field numbers start at 1.
struct LineRule {
  enum class Kind {
    kNthColumn,  // field `first`
    kStartXY,    // fields `first` through `second`
    kAfter,      // occurrence `first` of the delimiter and everything after it
    kBefore,     // everything up to and including occurrence `first`
  };
  Kind kind = Kind::kNthColumn;
  std::int64_t first = 0;
  std::int64_t second = 0;
};

// The delimiter as the file's own code units in the file's byte order. Throws core::Error for
// an empty delimiter, and for one that is not UTF-8 text when the file is UTF-16.
std::string EncodeDelimiter(std::string_view utf8, Encoding encoding);

// Large enough that system calls do not dominate, small enough that memory stays flat.
inline constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 21;

// Rewrites every line of `input` under `rule` and writes the result to `destination` through
// core::WriteStreamAtomically, in the input's encoding with its mark, lines joined by CR LF and a
// final line break exactly where the input had one. `delimiter` comes from EncodeDelimiter.
// Memory stays within a few blocks plus the longest line. Throws core::Error.
void RewriteLines(const InputFile& input, const std::string& destination, const LineRule& rule,
                  std::string_view delimiter, std::size_t block_size = kDefaultBlockSize);

}  // namespace text_engine
