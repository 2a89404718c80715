// Folders among the command line's file arguments, expanded as a dropped folder is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dialogs.h"

namespace file_list {

// The files to run, in argument order: a folder becomes every file of its tree (with `extension`,
// only names matching "*." + extension), any other argument stays as given.
std::vector<std::string> ExpandFileArguments(const std::vector<std::string>& arguments,
                                             std::optional<std::string_view> extension, core::Dialogs& dialogs);

}  // namespace file_list
