// The input file list as the rest of the program sees it, and a plain in-memory list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace file_list {

// The list of input files: each item one full path, numbered from 1 in display order.
// The window implements it over its list view; the command line, tests and benchmarks use
// VectorFileList.
class FileListModel {
 public:
  virtual ~FileListModel() = default;
  virtual std::int64_t Count() const = 0;
  // The text of item `index`, 1 to Count().
  virtual std::string Item(std::int64_t index) const = 0;
  // Adds one item after the last; the text is kept exactly as given.
  virtual void Append(std::string_view path) = 0;
  // Removes item `index`; the items after it move up by one.
  virtual void RemoveAt(std::int64_t index) = 0;
  virtual void Clear() = 0;
  virtual void SetText(std::int64_t index, std::string_view text) = 0;
};

// Where the filling operations put each path they find.
using AppendFn = std::function<void(std::string_view path)>;

// An AppendFn that adds to `list`.
AppendFn AppendTo(FileListModel& list);

// True when some item's text equals `text` exactly (case, blanks and separators included).
bool ListHasItem(const FileListModel& list, std::string_view text);

class VectorFileList final : public FileListModel {
 public:
  VectorFileList() = default;
  explicit VectorFileList(std::vector<std::string> items) : items_(std::move(items)) {}

  std::int64_t Count() const override { return static_cast<std::int64_t>(items_.size()); }
  std::string Item(std::int64_t index) const override;
  void Append(std::string_view path) override { items_.emplace_back(path); }
  void RemoveAt(std::int64_t index) override;
  void Clear() override { items_.clear(); }
  void SetText(std::int64_t index, std::string_view text) override;

  const std::vector<std::string>& items() const { return items_; }

 private:
  std::size_t Slot(std::int64_t index) const;
  std::vector<std::string> items_;
};

}  // namespace file_list
