// The main window's mouse-pointer values and the hover rule every mouse-move handler follows.
#pragma once

namespace app {

enum class MousePointer : int {
  Default = 0,     // the arrow
  Hourglass = 11,  // busy: a run or a folder scan is under way
  Custom = 99,     // the hand read from HAND-M.CUR
};

// What the mouse is over when a mouse-move handler runs.
enum class HoverArea {
  Background,  // the window, a frame, the folder box, the list
  PushButton,  // any of the seven push buttons
};

// The pointer after a mouse move: a busy window keeps the hourglass everywhere.
constexpr MousePointer HoverPointer(MousePointer current, HoverArea area) {
  if (current == MousePointer::Hourglass) return current;
  return area == HoverArea::PushButton ? MousePointer::Custom : MousePointer::Default;
}

}  // namespace app
