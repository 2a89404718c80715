// "Add File(s)": the open dialog's selection appended to the file list, without the window.
#include "file_list/add_files.h"

#include <algorithm>

#include "core/paths.h"
#include "core/step_trap.h"

namespace file_list {
namespace {

std::size_t CodePoints(std::string_view text) {
  // Every byte except the continuation bytes of a UTF-8 sequence starts a character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool IsInside(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder) &&
         (folder.back() == '/' || path[folder.size()] == '/');
}

}  // namespace

std::string QtNameFilter(const FileFilter& filter) {
  std::string out(filter.description);
  out += " (";
  std::string_view rest = filter.patterns;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t cut = rest.find(';');
    const std::string_view one = rest.substr(0, cut);
    if (!one.empty()) {
      if (!first) out += ' ';
      out += one;
      first = false;
    }
    rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  }
  out += ')';
  return out;
}

Selection SplitSelection(const std::vector<std::string>& paths) {
  if (paths.size() <= 1) return {{}, paths};
  // The dialog shows one folder, so its files share it; should they not, the folder is what they
  // have in common and the names keep the rest, so every path comes back whole.
  std::string folder = core::FolderOf(paths.front());
  for (const std::string& path : paths) {
    while (!folder.empty() && !IsInside(path, folder)) folder = folder == "/" ? std::string{} : core::FolderOf(folder);
  }
  Selection selection{folder, {}};
  for (const std::string& path : paths) {
    std::string_view name = std::string_view(path).substr(folder.size());
    if (!folder.empty() && folder.back() != '/') name.remove_prefix(1);
    selection.names.emplace_back(name);
  }
  return selection;
}

std::size_t SelectionTextLength(const Selection& selection) {
  std::size_t length = CodePoints(selection.folder);
  for (const std::string& name : selection.names) length += CodePoints(name);
  if (selection.names.size() > 1) length += selection.names.size();
  return length;
}

std::vector<std::string> SelectionPaths(const Selection& selection) {
  if (selection.names.size() == 1 && selection.folder.empty()) return selection.names;
  std::vector<std::string> paths;
  paths.reserve(selection.names.size());
  for (const std::string& name : selection.names) {
    if (selection.folder.empty()) {
      paths.push_back(name);
    } else {
      paths.push_back(core::FixBackslashes(selection.folder + '/' + name));
    }
  }
  return paths;
}

void AddFiles(OpenFilesDialog& dialog, const AppendFn& append, core::Dialogs& dialogs) {
  core::StepTrap trap(dialogs, "Form1.PushButton1_Click");
  std::vector<std::string> chosen;
  trap.Step(100, [&] { chosen = dialog.GetOpenFileNames(kAddFilesTitle, kAddFilesFilters); });
  if (chosen.empty()) return;
  Selection selection;
  bool fits = false;
  trap.Step(102, [&] {
    selection = SplitSelection(chosen);
    fits = SelectionTextLength(selection) <= kMaxSelectionTextLength;
    if (!fits) dialogs.Message(kTooManyFilesMessage);
  });
  if (!fits) return;
  trap.Step(104, [&] {
    for (const std::string& path : SelectionPaths(selection)) append(path);
  });
}

}  // namespace file_list
