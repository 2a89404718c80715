// Rules about single file and folder names: wildcard patterns, refused characters, listing order.
#pragma once

#include <string>
#include <string_view>

namespace file_list {

// A file-name pattern with "*" (any run of characters) and "?" (exactly one character), letter
// case ignored. As in the classic directory listing, a pattern ending in ".*" also matches names
// that lack that last dot, so "*.*" matches every name. Characters are UTF-8 code points; a byte
// that is not part of valid UTF-8 counts as one character matching only itself (or a wildcard).
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view pattern);
  bool Matches(std::string_view name) const;

 private:
  std::u32string pattern_;
  // The pattern without its trailing ".*", when it has one.
  std::u32string short_pattern_;
  bool has_short_ = false;
};

// True when a folder name holds a character the scan refuses: a code point below 32, from 127 to
// 159, or "?"; a byte sequence that is not valid UTF-8 counts as "?".
bool HasInvalidNameChars(std::string_view name);

// The order in which a folder's names are taken: letters compared without case (ASCII), ties
// broken by the raw bytes, so that the order is the same on every file system.
bool ComesBeforeInListing(std::string_view a, std::string_view b);

}  // namespace file_list
