// The window's list of input files: a one-column report list whose items are full paths.
#include "app/list_view1.h"

#include <memory>

#include <QHeaderView>

namespace app {

ListView1::ListView1(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("ListView1"));
  // A flat report list: no tree lines, no editing; every row has the same height, which keeps
  // very long lists quick to scroll.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  setColumnCount(0);
  setToolTip(QStringLiteral(
      "Drag and drop files here. Double-click item to remove it. Move | line to right and out of window "
      "to reveal full names."));
}

void ListView1::AddItem(const QString& path) {
  auto item = std::make_unique<QTreeWidgetItem>(QStringList{path});
  addTopLevelItem(item.release());  // the list owns its items
}

std::int64_t ListView1::Count() const { return topLevelItemCount(); }

QString ListView1::ItemText(std::int64_t index) const {
  const QTreeWidgetItem* item = topLevelItem(static_cast<int>(index - 1));
  return item ? item->text(0) : QString();
}

}  // namespace app
