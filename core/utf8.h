// UTF-8 encoding of a single code point.
#pragma once

#include <string>

namespace core {

// Appends the UTF-8 form of `code` (at most 0x10FFFF) to `out`.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace core
