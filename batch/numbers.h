// The numbers typed at the run's prompts: the locale's rules, and their 16-bit values.
#pragma once

#include <cstdint>
#include <string_view>

#include <QLocale>

namespace batch {

enum class NumberCheck {
  NotNumeric,  // the locale's number parser refuses the text
  OutOfRange,  // numeric, but rounds to a value outside -32768..32767
  Ok,
};

struct TypedNumber {
  NumberCheck check = NumberCheck::NotNumeric;
  std::int16_t value = 0;  // meaningful only when check is Ok
};

// Reads a typed answer as the locale's parser does (blanks around, a sign, decimal and group
// separators, an exponent) and rounds it to the nearest integer, halves to even.
// Infinities and NaN count as not numeric: nobody types them meaning a column.
TypedNumber ReadTypedNumber(std::string_view text, const QLocale& locale = QLocale::system());

// Rounds to the nearest integer; a value exactly between two integers goes to the even one.
double RoundHalfToEven(double value);

}  // namespace batch
