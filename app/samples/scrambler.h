// The character scrambler that keeps the recorded sample paths from reading as plain text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace samples {

// Lets the window process its pending messages; an empty function does nothing.
using Yield = std::function<void()>;

// The mask the sample record is scrambled with; changing it orphans every stored record.
inline constexpr std::string_view kScramblerMask = "quillmar";

// The scrambler works on character codes 0..255. Paths here are UTF-8, so the text is taken as
// its bytes: every byte is one code, and a path with characters above 255 (several bytes each)
// still scrambles and unscrambles back exactly. The result holds codes 1..255 only and has as
// many bytes as the text. There is no length limit. `yield` runs once per byte, before the byte
// is handled. An empty mask is refused with std::invalid_argument.
std::string ScrambleText(std::string_view text, std::string_view mask, const Yield& yield = {});

// Undoes ScrambleText with the same mask: every text of codes 1..255 comes back unchanged
// (a code 0, which no path holds, comes back as 255).
std::string UnscrambleText(std::string_view text, std::string_view mask, const Yield& yield = {});

}  // namespace samples
