// The character scrambler that keeps the recorded sample paths from reading as plain text.
#include "app/samples/scrambler.h"

#include <stdexcept>

namespace samples {

namespace {

// One walk over the text with the repeating mask; `combine` maps a text code and a mask code
// to the output code.
template <class Combine>
std::string Walk(std::string_view text, std::string_view mask, const Yield& yield, Combine combine) {
  if (mask.empty()) throw std::invalid_argument("The scrambler mask is empty.");
  std::string out;
  out.reserve(text.size());
  std::size_t p = 0;
  for (char c : text) {
    if (yield) yield();
    const int a = static_cast<unsigned char>(c);
    const int m = static_cast<unsigned char>(mask[p]);
    p = (p + 1 == mask.size()) ? 0 : p + 1;
    out.push_back(static_cast<char>(static_cast<unsigned char>(combine(a, m))));
  }
  return out;
}

}  // namespace

std::string ScrambleText(std::string_view text, std::string_view mask, const Yield& yield) {
  return Walk(text, mask, yield, [](int a, int m) {
    int v = a + m;
    if (v > 255) v -= 255;
    return v;
  });
}

std::string UnscrambleText(std::string_view text, std::string_view mask, const Yield& yield) {
  return Walk(text, mask, yield, [](int a, int m) {
    int v = a - m;
    if (v < 1) v += 255;
    return v;
  });
}

}  // namespace samples
