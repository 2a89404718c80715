// Writes a file so that a failure leaves the destination as it was.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace core {

// Creates a temporary file in the target's folder, lets `write` fill it through its path,
// then renames it over `target`. A replaced file keeps its permission bits. A read-only
// target is refused. On any failure the temporary file is removed, the target is untouched
// and core::Error is thrown with a description a user can act on.
void WriteFileAtomically(const std::string& target, const std::function<void(const std::string& temp_path)>& write);

// The same for content already in memory.
void WriteBytesAtomically(const std::string& target, std::string_view bytes);

}  // namespace core
