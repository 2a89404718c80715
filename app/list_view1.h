// The window's list of input files: a one-column report list whose items are full paths.
#pragma once

#include <cstdint>

#include <QString>
#include <QTreeWidget>

namespace app {

class ListView1 : public QTreeWidget {
  Q_OBJECT

 public:
  explicit ListView1(QWidget* parent = nullptr);

  // Appends one item holding `path` unchanged.
  void AddItem(const QString& path);
  std::int64_t Count() const;
  // The text of item `index`, counted from 1 in display order.
  QString ItemText(std::int64_t index) const;
};

}  // namespace app
