// The user's edits of the file list: removal, clearing and the move gesture.
#pragma once

#include <cstdint>
#include <optional>

#include "core/dialogs.h"
#include "file_list/file_list_model.h"

namespace file_list {

// The Delete key or a double-click: removes the selected item. Nothing happens while the window
// is busy, with no item selected, or when `selected` names no item. True when an item went.
bool RemoveSelectedItem(FileListModel& list, std::optional<std::int64_t> selected, bool busy);

// "Clear List": removes every item unless the window is busy. A failure is reported under
// Form1.PushButton5_Click.
void ClearList(FileListModel& list, bool busy, core::Dialogs& dialogs);

// Which item to bring into view while an entry is being moved, judged by where the pointer is
// relative to the list (pointer_y in the list's own coordinates, 0 at its top edge): within
// `edge` pixels of the top edge or above it, the item above the hovered one; within `edge`
// pixels of the bottom edge or below it, the item below. Nothing in between, or when there is
// no such item.
std::optional<std::int64_t> ItemToScrollIntoView(std::int64_t hovered, std::int64_t count, int pointer_y,
                                                 int list_height, int edge);

// Where the pointer is during a mouse move over the list.
struct PointerPlace {
  int y = 0;            // in the list's own coordinates
  int list_height = 0;  // the height of the list's item area
  int edge = 0;         // how near an edge counts as "at" it, in pixels
};

// What the window shows after an exchange.
struct MoveStep {
  std::int64_t select = 0;                // the item to select: where the moved entry is now
  std::optional<std::int64_t> scroll_to;  // an item to scroll into view
};

// The move gesture: press on an item and move; the pressed entry travels with the pointer, one
// exchange of texts with the item under the pointer per mouse move. Items are tracked by number;
// the window tells the gesture about removals so that the number keeps following its item.
class MoveGesture {
 public:
  // An item click: that item becomes the one that moves (the window also selects it and shows
  // the drag pointer).
  void ItemClick(std::int64_t item) { dragged_ = item; }
  void MouseDown() { held_ = true; }
  // The window shows the arrow again.
  void MouseUp() { held_ = false; }

  // A mouse move with `hovered` the item under the pointer, if any. When the button is held and
  // the hovered entry's text differs from the moving one's, the two texts are exchanged and the
  // answer says what to select and scroll; otherwise nothing changes.
  std::optional<MoveStep> MouseMove(FileListModel& list, std::optional<std::int64_t> hovered,
                                    const PointerPlace& place);

  // Item `item` was removed from the list; a moving entry that was removed is forgotten.
  void ItemRemoved(std::int64_t item);
  void ListCleared() { dragged_.reset(); }

  bool button_held() const { return held_; }
  std::optional<std::int64_t> dragged() const { return dragged_; }

 private:
  bool held_ = false;
  std::optional<std::int64_t> dragged_;
};

}  // namespace file_list
