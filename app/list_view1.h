// The window's list of input files: a one-column report list whose items are full paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>
#include <QCursor>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

#include "file_list/file_list_model.h"

namespace app {

// The items behind the list view. Each item is the path's bytes, so that a file name that is not
// valid UTF-8 still reaches the run exactly; the view shows it decoded. A column exists only once
// a header has been added for it.
//
// Appended items count at once, but reach the view in batches: a view lays out all its rows again
// after every insertion, and a folder scan that yields after each folder would otherwise pay for
// a full layout per folder. Everything that works on rows the view shows publishes first.
class FileListItems final : public QAbstractTableModel {
  Q_OBJECT

 public:
  // How long appended items may wait before the view hears of them.
  static constexpr int kPublishIntervalMs = 40;

  explicit FileListItems(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  void AddColumn(const QString& header);
  std::int64_t size() const { return static_cast<std::int64_t>(items_.size()); }
  // Rows count from 0 here; the list counts its items from 1.
  const std::string& at(std::int64_t row) const { return items_[static_cast<std::size_t>(row)]; }
  void Append(std::string path);
  void Remove(std::int64_t row);
  void Clear();
  void Set(std::int64_t row, std::string text);
  // Tells the view about every item appended so far.
  void Publish();

 private:
  std::vector<std::string> items_;
  std::int64_t published_ = 0;  // the rows the view knows
  QStringList headers_;
  QTimer publish_timer_;
  QElapsedTimer since_publish_;
};

// The list view the user sees, and the file list the rest of the program fills and reads.
// Items are numbered from 1 in display order.
class ListView1 final : public QTreeView, public file_list::FileListModel {
  Q_OBJECT

 public:
  explicit ListView1(QWidget* parent = nullptr);
  ~ListView1() override;
  ListView1(const ListView1&) = delete;
  ListView1& operator=(const ListView1&) = delete;

  // file_list::FileListModel
  std::int64_t Count() const override;
  std::string Item(std::int64_t index) const override;
  void Append(std::string_view path) override;
  void RemoveAt(std::int64_t index) override;
  void Clear() override;
  void SetText(std::int64_t index, std::string_view text) override;

  // Appends one item holding `path` unchanged.
  void AddItem(const QString& path);
  // The text of item `index` as shown.
  QString ItemText(std::int64_t index) const;
  // Adds a column with this header text.
  void AddColumnHeader(const QString& text);
  QString HeaderText(int column) const;

  std::optional<std::int64_t> SelectedItem() const;
  void SelectItem(std::int64_t index);
  // No row selected and none current.
  void ClearSelection();
  // The item under a point of the viewport, if any.
  std::optional<std::int64_t> ItemAt(QPoint viewport_point) const;
  void ScrollIntoView(std::int64_t index);
  // The height of one row in pixels.
  int RowHeight() const;

  // The list's own mouse pointer over its items: 0 default, 1 arrow, 99 the custom picture
  // (`picture`; without one the arrow shows).
  int MousePointer() const { return pointer_; }
  void SetMousePointer(int pointer, const std::optional<QCursor>& picture = std::nullopt);

 private:
  void CheckIndex(std::int64_t index) const;
  // The view's index of an item; the item must be published.
  QModelIndex IndexOf(std::int64_t index) const;

  FileListItems items_;
  int pointer_ = 0;
};

}  // namespace app
