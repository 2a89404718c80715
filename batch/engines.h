// The engine calls the run makes, one per file; the real ones go to the text and spreadsheet engines.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/output_choice.h"

namespace batch {

class Engines {
 public:
  virtual ~Engines() = default;
  virtual void DeleteNthColumn(std::string_view path, std::int16_t n, std::string_view delimiter,
                               const core::EngineContext& ctx) = 0;
  virtual void DeleteStartXY(std::string_view path, std::int16_t x, std::int16_t y, std::string_view delimiter,
                             const core::EngineContext& ctx) = 0;
  virtual void DeleteAfterXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                                    const core::EngineContext& ctx) = 0;
  virtual void DeleteBeforeXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                                     const core::EngineContext& ctx) = 0;
  virtual void DeleteNthColumnExcel(std::string_view path, std::int16_t n, const core::EngineContext& ctx) = 0;
  virtual void DeleteStartXYExcel(std::string_view path, std::int16_t x, std::int16_t y,
                                  const core::EngineContext& ctx) = 0;
};

// The engines of the product.
Engines& RealEngines();

}  // namespace batch
