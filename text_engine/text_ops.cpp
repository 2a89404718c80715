// The four line-by-line operations on TXT and CSV files.
#include "text_engine/text_ops.h"

#include <optional>
#include <string>

#include "core/paths.h"
#include "core/step_trap.h"
#include "text_engine/input_file.h"
#include "text_engine/line_rewrite.h"

namespace text_engine {
namespace {

// Read, prepare the delimiter, choose the destination, then stream the rewritten lines into it.
// The file is read and rewritten in one pass during the last step, so that memory stays flat; a
// failure before that step writes nothing, and a failure in it leaves the destination as it was.
void RunOperation(std::string_view procedure, std::string_view path, const LineRule& rule, std::string_view delimiter,
                  const core::EngineContext& ctx) {
  core::StepTrap trap(ctx.dialogs, "modTXT." + std::string(procedure));
  std::optional<InputFile> input;
  if (!trap.Step(100, [&] { input.emplace(InputFile::Open(path)); })) return;
  std::string encoded;
  if (!trap.Step(102, [&] { encoded = EncodeDelimiter(delimiter, input->encoding()); })) return;
  std::string destination;
  if (!trap.Step(104, [&] { destination = core::OutputPathFor(ctx.output, path); })) return;
  if (destination.empty()) return;
  trap.Step(106, [&] { RewriteLines(*input, destination, rule, encoded); });
}

}  // namespace

void DeleteNthColumn(std::string_view path, std::int16_t n, std::string_view delimiter,
                     const core::EngineContext& ctx) {
  RunOperation("DeleteNthColumn", path, {LineRule::Kind::kNthColumn, n, 0}, delimiter, ctx);
}

void DeleteStartXY(std::string_view path, std::int16_t x, std::int16_t y, std::string_view delimiter,
                   const core::EngineContext& ctx) {
  RunOperation("DeleteStartXY", path, {LineRule::Kind::kStartXY, x, y}, delimiter, ctx);
}

void DeleteAfterXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                          const core::EngineContext& ctx) {
  RunOperation("DeleteAfterXCharText", path, {LineRule::Kind::kAfter, n, 0}, delimiter, ctx);
}

void DeleteBeforeXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                           const core::EngineContext& ctx) {
  RunOperation("DeleteBeforeXCharText", path, {LineRule::Kind::kBefore, n, 0}, delimiter, ctx);
}

}  // namespace text_engine
