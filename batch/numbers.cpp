// The numbers typed at the run's prompts: the locale's rules, and their 16-bit values.
#include "batch/numbers.h"

#include <cmath>
#include <limits>

#include <QString>

namespace batch {

double RoundHalfToEven(double value) {
  // Done by hand rather than through the floating-point environment, which a library we call
  // could have left in another rounding mode.
  double floor = std::floor(value);
  double rest = value - floor;
  if (rest > 0.5) return floor + 1;
  if (rest < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

TypedNumber ReadTypedNumber(std::string_view text, const QLocale& locale) {
  bool ok = false;
  double value = locale.toDouble(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), &ok);
  if (!ok || !std::isfinite(value)) return {NumberCheck::NotNumeric, 0};
  double rounded = RoundHalfToEven(value);
  if (rounded < std::numeric_limits<std::int16_t>::min() || rounded > std::numeric_limits<std::int16_t>::max())
    return {NumberCheck::OutOfRange, 0};
  return {NumberCheck::Ok, static_cast<std::int16_t>(rounded)};
}

}  // namespace batch
