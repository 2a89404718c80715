// The window's list of input files: a one-column report list whose items are full paths.
#include "app/list_view1.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>

#include "core/error.h"

namespace app {

namespace {

// A header whose band spans the whole list: the part beyond the last column is drawn as an empty
// column, so the header does not stop short where the column ends.
class SpanningHeader final : public QHeaderView {
 public:
  explicit SpanningHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QHeaderView::paintEvent(event);
    const int end = count() > 0 ? sectionViewportPosition(count() - 1) + sectionSize(count() - 1) : 0;
    if (end >= viewport()->width()) return;
    QPainter painter(viewport());
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = QRect(end, 0, viewport()->width() - end, viewport()->height());
    option.section = count();
    option.position = QStyleOptionHeader::End;
    style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
  }
};

QString Shown(std::string_view bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

}  // namespace

FileListItems::FileListItems(QObject* parent) : QAbstractTableModel(parent) {
  publish_timer_.setSingleShot(true);
  publish_timer_.setInterval(kPublishIntervalMs);
  connect(&publish_timer_, &QTimer::timeout, this, &FileListItems::Publish);
}

int FileListItems::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(published_);
}

int FileListItems::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant FileListItems::data(const QModelIndex& index, int role) const {
  // The tip holds the whole path, since a long one shows with its middle left out.
  if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() || index.column() != 0) return {};
  return Shown(items_[static_cast<std::size_t>(index.row())]);
}

QVariant FileListItems::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size()) return {};
  return headers_[section];
}

void FileListItems::AddColumn(const QString& header) {
  const int column = static_cast<int>(headers_.size());
  beginInsertColumns(QModelIndex(), column, column);
  headers_.push_back(header);
  endInsertColumns();
}

void FileListItems::Append(std::string path) {
  items_.push_back(std::move(path));
  // A lone item shows at once; the items of a burst wait for the timer.
  if (!since_publish_.isValid() || since_publish_.elapsed() >= kPublishIntervalMs) {
    Publish();
  } else if (!publish_timer_.isActive()) {
    publish_timer_.start();
  }
}

void FileListItems::Publish() {
  publish_timer_.stop();
  since_publish_.start();
  const auto size = static_cast<std::int64_t>(items_.size());
  if (published_ == size) return;
  // The new rows count only from here on, as the view expects of an insertion.
  beginInsertRows(QModelIndex(), static_cast<int>(published_), static_cast<int>(size - 1));
  published_ = size;
  endInsertRows();
}

void FileListItems::Remove(std::int64_t row) {
  Publish();
  beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
  items_.erase(items_.begin() + row);
  --published_;
  endRemoveRows();
}

void FileListItems::Clear() {
  publish_timer_.stop();
  beginResetModel();
  items_.clear();
  items_.shrink_to_fit();
  published_ = 0;
  endResetModel();
}

void FileListItems::Set(std::int64_t row, std::string text) {
  Publish();
  items_[static_cast<std::size_t>(row)] = std::move(text);
  const QModelIndex changed = index(static_cast<int>(row), 0);
  emit dataChanged(changed, changed, {Qt::DisplayRole});
}

ListView1::ListView1(QWidget* parent) : QTreeView(parent) {
  setObjectName(QStringLiteral("ListView1"));
  setHeader(new SpanningHeader(this));  // NOLINT(cppcoreguidelines-owning-memory): its parent owns it
  setModel(&items_);
  // A flat report list: no tree lines, no editing; every row has the same height, which keeps
  // very long lists quick to lay out and scroll.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A path that does not fit keeps its beginning and its file name, the part that tells files apart.
  setTextElideMode(Qt::ElideMiddle);
  header()->setStretchLastSection(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header()->setSectionsMovable(false);
  // Items are moved by the window's own gesture and never dragged out of the list; what is
  // dropped onto it is handled by the window.
  setDragEnabled(false);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setToolTip(
      QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to right and out of window "
                     "to reveal full names."));
}

ListView1::~ListView1() {
  // The model is a member and goes before the view's base part; let the view forget it first.
  setModel(nullptr);
}

void ListView1::CheckIndex(std::int64_t index) const {
  if (index < 1 || index > items_.size()) throw core::Error("Index out of bounds");
}

QModelIndex ListView1::IndexOf(std::int64_t index) const {
  CheckIndex(index);
  return items_.index(static_cast<int>(index - 1), 0);
}

std::int64_t ListView1::Count() const { return items_.size(); }

std::string ListView1::Item(std::int64_t index) const {
  CheckIndex(index);
  return items_.at(index - 1);
}

void ListView1::Append(std::string_view path) { items_.Append(std::string(path)); }

void ListView1::RemoveAt(std::int64_t index) {
  CheckIndex(index);
  items_.Remove(index - 1);
}

void ListView1::Clear() { items_.Clear(); }

void ListView1::SetText(std::int64_t index, std::string_view text) {
  CheckIndex(index);
  items_.Set(index - 1, std::string(text));
}

void ListView1::AddItem(const QString& path) { Append(path.toStdString()); }

QString ListView1::ItemText(std::int64_t index) const {
  if (index < 1 || index > items_.size()) return {};
  return Shown(items_.at(index - 1));
}

void ListView1::AddColumnHeader(const QString& text) { items_.AddColumn(text); }

QString ListView1::HeaderText(int column) const { return items_.headerData(column, Qt::Horizontal).toString(); }

std::optional<std::int64_t> ListView1::SelectedItem() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  return rows.front().row() + 1;
}

void ListView1::SelectItem(std::int64_t index) {
  items_.Publish();
  const QModelIndex item = IndexOf(index);
  selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListView1::ClearSelection() {
  // The current row goes too: the view marks it even when it is not selected, and a marked row
  // that Delete does not remove would disagree with what the user sees.
  selectionModel()->clear();
}

std::optional<std::int64_t> ListView1::ItemAt(QPoint viewport_point) const {
  // Only rows on screen can be under the pointer, and those are published.
  const QModelIndex item = indexAt(viewport_point);
  if (!item.isValid()) return std::nullopt;
  return item.row() + 1;
}

void ListView1::ScrollIntoView(std::int64_t index) {
  items_.Publish();
  scrollTo(IndexOf(index), QAbstractItemView::EnsureVisible);
}

int ListView1::RowHeight() const {
  const int height = items_.size() > 0 ? rowHeight(items_.index(0, 0)) : 0;
  return height > 0 ? height : fontMetrics().height();
}

void ListView1::SetMousePointer(int pointer, const std::optional<QCursor>& picture) {
  pointer_ = pointer;
  if (pointer == 0) {
    viewport()->unsetCursor();
  } else if (pointer == 99 && picture) {
    viewport()->setCursor(*picture);
  } else {
    viewport()->setCursor(Qt::ArrowCursor);
  }
}

}  // namespace app
