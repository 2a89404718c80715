// Command-line arguments as QString without losing bytes that are not UTF-8.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace cli {

// Decodes UTF-8; every byte that is not part of a valid sequence becomes the lone surrogate
// U+DC80..U+DCFF, so that EncodeArgument gives back the exact bytes. File names on Linux are
// bytes, and a name in another encoding must still reach the engines unchanged.
QString DecodeArgument(std::string_view bytes);
std::string EncodeArgument(const QString& text);

}  // namespace cli
