// The four line-by-line operations on TXT and CSV files.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/output_choice.h"

namespace text_engine {

// Each reads the file at `path`, rewrites every line and writes the result to the destination
// chosen by ctx.output at save time (OutputPathFor). Failures are shown through ctx.dialogs as
// the common error report under "modTXT.<operation>" and never escape.
void DeleteNthColumn(std::string_view path, std::int16_t n, std::string_view delimiter, const core::EngineContext& ctx);
void DeleteStartXY(std::string_view path, std::int16_t x, std::int16_t y, std::string_view delimiter,
                   const core::EngineContext& ctx);
void DeleteAfterXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                          const core::EngineContext& ctx);
void DeleteBeforeXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                           const core::EngineContext& ctx);

}  // namespace text_engine
