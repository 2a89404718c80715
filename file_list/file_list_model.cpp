// The input file list as the rest of the program sees it, and a plain in-memory list.
#include "file_list/file_list_model.h"

#include "core/error.h"

namespace file_list {

AppendFn AppendTo(FileListModel& list) {
  return [&list](std::string_view path) { list.Append(path); };
}

bool ListHasItem(const FileListModel& list, std::string_view text) {
  const std::int64_t count = list.Count();
  for (std::int64_t i = 1; i <= count; ++i) {
    if (list.Item(i) == text) return true;
  }
  return false;
}

std::size_t VectorFileList::Slot(std::int64_t index) const {
  if (index < 1 || index > Count()) {
    throw core::Error("Index out of bounds: item " + std::to_string(index) + " of " + std::to_string(Count()));
  }
  return static_cast<std::size_t>(index - 1);
}

std::string VectorFileList::Item(std::int64_t index) const { return items_[Slot(index)]; }

void VectorFileList::RemoveAt(std::int64_t index) {
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Slot(index)));
}

void VectorFileList::SetText(std::int64_t index, std::string_view text) { items_[Slot(index)] = text; }

}  // namespace file_list
