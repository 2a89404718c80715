// A folder tree built for one test under the system's temporary folder, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "common/temp_dir.h"

namespace file_list::testing {

class TempTree {
 public:
  TempTree() : root_(dir_.path()) {}
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The full path of `relative` inside the tree ("" for the root itself).
  std::string Path(const std::string& relative = "") const {
    return relative.empty() ? root_.string() : (root_ / relative).string();
  }

  // Creates a file (and the folders above it).
  std::string File(const std::string& relative, const std::string& content = "x") const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
    return Path(relative);
  }

  std::string Folder(const std::string& relative) const {
    std::filesystem::create_directories(root_ / relative);
    return Path(relative);
  }

  // A symbolic link at `relative` pointing to `target` (taken as written).
  std::string Link(const std::string& target, const std::string& relative) const {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::filesystem::create_symlink(target, root_ / relative);
    return Path(relative);
  }

 private:
  test_support::TempDir dir_;
  std::filesystem::path root_;
};

}  // namespace file_list::testing
