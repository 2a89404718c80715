// Folders among the command line's file arguments, expanded as a dropped folder is.
#include "file_list/file_arguments.h"

#include "core/paths.h"
#include "file_list/folder_buttons.h"
#include "file_list/folder_scan.h"

namespace file_list {

std::vector<std::string> ExpandFileArguments(const std::vector<std::string>& arguments,
                                             std::optional<std::string_view> extension, core::Dialogs& dialogs) {
  const std::string pattern = extension ? ScanPattern(*extension) : std::string("*.*");
  std::vector<std::string> files;
  const AppendFn append = [&files](std::string_view path) { files.emplace_back(path); };
  for (const std::string& argument : arguments) {
    if (core::IsFolder(argument)) {
      AddFolderTree(argument, pattern, append, dialogs);
    } else {
      files.push_back(argument);
    }
  }
  return files;
}

}  // namespace file_list
