// The main window's file list: its buttons, removal, the move gesture and drops.
#include <exception>

#include <QDir>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include "app/form1.h"
#include "app/hand_cursor.h"
#include "core/step_trap.h"
#include "file_list/drops.h"

namespace app {

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The list's pointer values besides the window's: the arrow after a release.
constexpr int kListArrow = 1;
constexpr int kListPicture = 99;

}  // namespace

void Form1::PushButton1_Click() { file_list::AddFiles(open_files_, file_list::AppendTo(ListView1_), dialogs_); }

void Form1::PushButton2_Click() {
  const file_list::ScanHooks hooks{services_.yield, [this](bool busy) { SetBusy(busy); }};
  file_list::AddAllFilesInFolder(file_list::AppendTo(ListView1_), list_settings_, folder_dialogs_, dialogs_, hooks);
}

void Form1::PushButton5_Click() {
  if (Busy()) return;
  file_list::ClearList(ListView1_, false, dialogs_);
  if (ListView1_.Count() == 0) gesture_.ListCleared();
}

void Form1::PushButton6_Click() {
  const auto open_folder = [this](const std::string& folder) {
    return services_.open_url(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(folder))));
  };
  samples::PushButton6_Click(ListView1_, dialogs_, open_folder, QFile::encodeName(services_.program_dir).toStdString(),
                             Snapshot(), services_.yield);
}

void Form1::PushButton7_Click() {
  file_list::ChooseOutputFolder(list_settings_, folder_dialogs_, dialogs_,
                                [this](std::string_view text) { Text1_.setText(Text(text)); });
}

void Form1::RemoveSelectedListItem(const char* location) {
  core::StepTrap trap(dialogs_, location);
  trap.Step(100, [&] {
    const std::optional<std::int64_t> selected = ListView1_.SelectedItem();
    if (!file_list::RemoveSelectedItem(ListView1_, selected, Busy())) return;
    gesture_.ItemRemoved(*selected);
    // The view would select a neighbour; a second Delete must not take that one too.
    ListView1_.ClearSelection();
  });
}

void Form1::ListView1_KeyDown(int key) {
  if (key == Qt::Key_Delete) RemoveSelectedListItem("Form1.ListView1_KeyDown");
}

void Form1::ListView1_DblClick() { RemoveSelectedListItem("Form1.ListView1_DblClick"); }

void Form1::ListView1_ItemClick(std::int64_t item) {
  // Read at every click, so a picture replaced while the program runs shows; a missing or
  // damaged one leaves the plain arrow.
  std::optional<QCursor> picture;
  try {
    picture = ReadCursorFile(QDir(services_.program_dir).filePath(QString::fromLatin1(kDragCursorFile)));
  } catch (const std::exception&) {
    picture.reset();
  }
  ListView1_.SetMousePointer(kListPicture, picture);
  gesture_.ItemClick(item);
  ListView1_.SelectItem(item);
}

void Form1::ListView1_MouseDown() { gesture_.MouseDown(); }

void Form1::ListView1_MouseUp() {
  gesture_.MouseUp();
  ListView1_.SetMousePointer(kListArrow);
}

void Form1::ListView1_MouseMove(QPoint at) {
  if (!gesture_.button_held()) return;
  core::StepTrap trap(dialogs_, "Form1.ListView1_MouseMove");
  trap.Step(100, [&] {
    const file_list::PointerPlace place{at.y(), ListView1_.viewport()->height(), ListView1_.RowHeight()};
    const std::optional<file_list::MoveStep> step = gesture_.MouseMove(ListView1_, ListView1_.ItemAt(at), place);
    if (!step) return;
    ListView1_.SelectItem(step->select);
    if (step->scroll_to) ListView1_.ScrollIntoView(*step->scroll_to);
  });
}

void Form1::ListView1_OLEDragOver(QDragMoveEvent& event) const {
  const QMimeData* data = event.mimeData();
  // The window keeps itself painted during a run, which lets drags reach it; the list a run goes
  // through must not change under it.
  if (!RunUnderWay() && data && file_list::AcceptsDragData(data->formats(), data->urls())) {
    event.acceptProposedAction();
  } else {
    event.setDropAction(Qt::IgnoreAction);
    event.ignore();
  }
}

void Form1::ListView1_OLEDragDrop(QDropEvent& event) {
  const QMimeData* data = event.mimeData();
  if (RunUnderWay() || !data || !file_list::AcceptsDragData(data->formats(), data->urls())) {
    event.ignore();
    return;
  }
  std::vector<std::string> paths = file_list::DroppedPaths(data->urls());
  event.acceptProposedAction();
  // A dropped folder may take long to expand; the drag source is told the drop is done first,
  // so that it is not left waiting for the scan.
  QTimer::singleShot(0, this, [this, paths = std::move(paths)] {
    file_list::DropPaths(paths, file_list::AppendTo(ListView1_), dialogs_, services_.yield);
  });
}

bool Form1::ListViewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        if (const std::optional<std::int64_t> item = ListView1_.ItemAt(mouse->position().toPoint()))
          ListView1_ItemClick(*item);
      }
      ListView1_MouseDown();
      return false;  // the view still takes the focus
    }
    case QEvent::MouseButtonRelease: ListView1_MouseUp(); return false;
    case QEvent::MouseMove:
      ListView1_MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
      // While an entry is moved the view must not drag its own selection along as well.
      return gesture_.button_held();
    case QEvent::MouseButtonDblClick: ListView1_DblClick(); return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: ListView1_OLEDragOver(*static_cast<QDragMoveEvent*>(event)); return true;
    case QEvent::Drop: ListView1_OLEDragDrop(*static_cast<QDropEvent*>(event)); return true;
    default: return false;
  }
}

}  // namespace app
