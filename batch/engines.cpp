// The engines of the product: the text engine for TXT and CSV, the spreadsheet engine for workbooks.
#include "batch/engines.h"

#include "spreadsheet/excel1.h"
#include "text_engine/text_ops.h"

namespace batch {
namespace {

class ProductEngines final : public Engines {
 public:
  void DeleteNthColumn(std::string_view path, std::int16_t n, std::string_view delimiter,
                       const core::EngineContext& ctx) override {
    text_engine::DeleteNthColumn(path, n, delimiter, ctx);
  }
  void DeleteStartXY(std::string_view path, std::int16_t x, std::int16_t y, std::string_view delimiter,
                     const core::EngineContext& ctx) override {
    text_engine::DeleteStartXY(path, x, y, delimiter, ctx);
  }
  void DeleteAfterXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                            const core::EngineContext& ctx) override {
    text_engine::DeleteAfterXCharText(path, n, delimiter, ctx);
  }
  void DeleteBeforeXCharText(std::string_view path, std::int16_t n, std::string_view delimiter,
                             const core::EngineContext& ctx) override {
    text_engine::DeleteBeforeXCharText(path, n, delimiter, ctx);
  }
  void DeleteNthColumnExcel(std::string_view path, std::int16_t n, const core::EngineContext& ctx) override {
    spreadsheet::DeleteNthColumnExcel(path, n, ctx);
  }
  void DeleteStartXYExcel(std::string_view path, std::int16_t x, std::int16_t y,
                          const core::EngineContext& ctx) override {
    spreadsheet::DeleteStartXYExcel(path, x, y, ctx);
  }
};

}  // namespace

Engines& RealEngines() {
  static ProductEngines engines;
  return engines;
}

}  // namespace batch
