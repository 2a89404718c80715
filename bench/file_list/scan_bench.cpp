// Scans a folder tree into an in-memory file list, as "Add All File(s) In Folder" fills the window's list.
#include <cstdio>

#include "core/scripted_dialogs.h"
#include "file_list/file_list_model.h"
#include "file_list/folder_scan.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER PATTERN\n", argv[0]);
    return 2;
  }
  core::ScriptedDialogs dialogs;
  file_list::VectorFileList list;
  file_list::AddFolderTree(argv[1], argv[2], file_list::AppendTo(list), dialogs, [] {});
  std::printf("%lld files\n", static_cast<long long>(list.Count()));
  return dialogs.Reports().empty() ? 0 : 1;
}
