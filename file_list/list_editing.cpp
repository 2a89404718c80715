// The user's edits of the file list: removal, clearing and the move gesture.
#include "file_list/list_editing.h"

#include "core/step_trap.h"

namespace file_list {

bool RemoveSelectedItem(FileListModel& list, std::optional<std::int64_t> selected, bool busy) {
  if (busy || !selected) return false;
  if (*selected < 1 || *selected > list.Count()) return false;
  list.RemoveAt(*selected);
  return true;
}

void ClearList(FileListModel& list, bool busy, core::Dialogs& dialogs) {
  if (busy) return;
  core::StepTrap trap(dialogs, "Form1.PushButton5_Click");
  trap.Step(100, [&] { list.Clear(); });
}

std::optional<std::int64_t> ItemToScrollIntoView(std::int64_t hovered, std::int64_t count, int pointer_y,
                                                 int list_height, int edge) {
  if (pointer_y < edge) {
    if (hovered > 1) return hovered - 1;
  } else if (pointer_y > list_height - edge) {
    if (hovered + 1 <= count) return hovered + 1;
  }
  return std::nullopt;
}

std::optional<MoveStep> MoveGesture::MouseMove(FileListModel& list, std::optional<std::int64_t> hovered,
                                               const PointerPlace& place) {
  if (!held_ || !hovered || !dragged_) return std::nullopt;
  const std::int64_t count = list.Count();
  const std::int64_t from = *dragged_;
  const std::int64_t to = *hovered;
  if (from < 1 || from > count || to < 1 || to > count) return std::nullopt;
  std::string moving = list.Item(from);
  std::string other = list.Item(to);
  if (moving == other) return std::nullopt;
  list.SetText(from, other);
  list.SetText(to, moving);
  dragged_ = to;
  return MoveStep{to, ItemToScrollIntoView(to, count, place.y, place.list_height, place.edge)};
}

void MoveGesture::ItemRemoved(std::int64_t item) {
  if (!dragged_) return;
  if (*dragged_ == item) {
    dragged_.reset();
  } else if (*dragged_ > item) {
    --*dragged_;
  }
}

}  // namespace file_list
