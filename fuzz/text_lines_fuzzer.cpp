// Fuzzes the text engine's line rewrite in every encoding: a header picks the rule, the
// delimiter and a block size; the rest is the file. Small blocks must give what one block gives.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "fuzz_temp_file.h"
#include "text_engine/input_file.h"
#include "text_engine/line_rewrite.h"

namespace {

// Larger than any input the run feeds in (run-all caps them at 64 KiB), so this is one block.
constexpr std::size_t kWholeBlock = std::size_t{1} << 17;
constexpr std::array<const char*, 6> kDelimiters = {",", "\t", ";", "||", "é", " "};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  using text_engine::LineRule;
  LineRule rule;
  rule.kind = static_cast<LineRule::Kind>(data[0] & 3);
  rule.first = static_cast<std::int8_t>(data[1]) / 8;  // a few fields either side of 0
  rule.second = rule.first + (data[2] & 7) - 1;
  const char* delimiter_text = kDelimiters[(data[0] >> 2) % kDelimiters.size()];
  const std::size_t small_block = 1 + data[3] % 17;
  const std::string input_path = fuzz::ScratchPath("in.txt");
  fuzz::WriteBytes(input_path, data + 4, size - 4);

  std::string whole, blocks;
  try {
    auto input = text_engine::InputFile::Open(input_path);
    const std::string delimiter = text_engine::EncodeDelimiter(delimiter_text, input.encoding());
    text_engine::RewriteLines(input, fuzz::ScratchPath("whole.txt"), rule, delimiter, kWholeBlock);
    text_engine::RewriteLines(input, fuzz::ScratchPath("blocks.txt"), rule, delimiter, small_block);
    whole = fuzz::ReadBytes(fuzz::ScratchPath("whole.txt"));
    blocks = fuzz::ReadBytes(fuzz::ScratchPath("blocks.txt"));
  } catch (const core::Error&) {
    return 0;
  }
  if (whole != blocks) {
    std::fprintf(stderr, "rewriting in blocks of %zu bytes gives %zu bytes, in one block %zu\n", small_block,
                 blocks.size(), whole.size());
    std::abort();
  }
  return 0;
}
