// "Add All File(s) In Folder" and the "..." button of the output folder, without the window.
#include "file_list/folder_buttons.h"

#include "core/step_trap.h"

namespace file_list {

std::string ScanPattern(std::string_view extension) {
  // People write an extension as "csv", ".csv" or "*.csv"; all three mean the same files.
  if (extension.starts_with("*.")) {
    extension.remove_prefix(2);
  } else if (extension.starts_with('.')) {
    extension.remove_prefix(1);
  }
  std::string pattern = "*.";
  pattern += extension;
  return pattern;
}

void AddAllFilesInFolder(const AppendFn& append, SettingsStore& settings, FolderDialogs& folder_dialogs,
                         core::Dialogs& dialogs, const ScanHooks& hooks) {
  core::StepTrap trap(dialogs, "Form1.PushButton2_Click");
  std::string extension;
  trap.Step(100, [&] {
    const std::string preset = settings.Read(kExtensionKey, kExtensionDefault);
    extension = folder_dialogs.InputBoxWithDefault(kExtensionPrompt, "", preset).value_or("");
    if (!extension.empty()) settings.Write(kExtensionKey, extension);
  });
  if (extension.empty()) return;

  std::string folder;
  trap.Step(102, [&] {
    const std::string last_folder = settings.Read(kLastFolderKey, "");
    folder = folder_dialogs.BrowseForFolder(kBrowseTitle, last_folder).value_or("");
  });
  if (folder.empty()) return;
  trap.Step(104, [&] { settings.Write(kLastFolderKey, folder); });

  trap.Step(106, [&] {
    if (hooks.set_busy) hooks.set_busy(true);
  });
  trap.Step(108, [&] { AddFolderTree(folder, ScanPattern(extension), append, dialogs, hooks.yield); });
  trap.Step(110, [&] {
    if (hooks.set_busy) hooks.set_busy(false);
  });
}

std::string OutputFolderText(std::string_view chosen) {
  std::string text(chosen);
  if (!text.ends_with('/')) text += '/';
  return text;
}

void ChooseOutputFolder(SettingsStore& settings, FolderDialogs& folder_dialogs, core::Dialogs& dialogs,
                        const std::function<void(std::string_view text)>& set_folder_text) {
  core::StepTrap trap(dialogs, "Form1.PushButton7_Click");
  std::string folder;
  trap.Step(100, [&] {
    const std::string last_folder = settings.Read(kLastFolderKey, "");
    folder = folder_dialogs.BrowseForFolder(kBrowseTitle, last_folder).value_or("");
  });
  if (folder.empty()) return;
  trap.Step(102, [&] { set_folder_text(OutputFolderText(folder)); });
}

}  // namespace file_list
