// Path questions and path reshaping shared by the whole program.
#pragma once

#include <string>
#include <string_view>

#include "core/output_choice.h"

namespace core {

// True when the path names an existing file or folder; never throws.
bool FileExists(std::string_view path);
// True only when the path names an existing folder; never throws.
bool IsFolder(std::string_view path);
// Everything after the last separator; the whole path when it has none.
std::string GetFileName(std::string_view path);
// Everything before the last separator ("/" for a name in the root); empty when there is none.
std::string FolderOf(std::string_view path);
// Collapses doubled separators in a path just joined from a folder, a separator and a name.
std::string FixBackslashes(std::string_view path);

// The pure forms behind the two functions above, for either separator convention:
// Windows ('\\', a leading run becomes the two-backslash share form) and POSIX ('/', a
// leading run becomes one '/').
std::string GetFileNameWith(std::string_view path, char separator);
std::string FixSeparatorsWindows(std::string_view path);
std::string FixSeparatorsPosix(std::string_view path);

// A folder as typed, with a leading "~" meaning the home folder: "~" alone and "~/..." start at
// `home`; every other text (also "~name", and everything when `home` is empty) stays as typed.
std::string ExpandHomeWith(std::string_view typed, std::string_view home);
// ExpandHomeWith the user's home folder ($HOME).
std::string ExpandHome(std::string_view typed);

// The platform's path separator.
inline constexpr char kSeparator = '/';

// Where a result for `input_path` goes under the output choice as it is now: the folder box's
// folder, a separator and the input's file name through FixBackslashes; or the input path
// itself; empty when neither option is chosen (then nothing is written). Every engine builds
// its destination with this.
std::string OutputPathFor(const core::OutputChoice& output, std::string_view input_path);

}  // namespace core
