// The per-user settings the file list's buttons read and write.
#include "file_list/settings_store.h"

#include <QSettings>
#include <QString>

namespace file_list {
namespace {

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString KeyPath(std::string_view key) { return ToQString(kSettingsGroup) + u'/' + ToQString(key); }

}  // namespace

std::string QSettingsStore::Read(std::string_view key, std::string_view default_value) const {
  const QVariant value = settings_.value(KeyPath(key));
  if (!value.isValid()) return std::string(default_value);
  return value.toString().toStdString();
}

void QSettingsStore::Write(std::string_view key, std::string_view value) {
  settings_.setValue(KeyPath(key), ToQString(value));
  // Closing the window ends the program at once, with no later chance to write.
  settings_.sync();
}

std::string MemorySettingsStore::Read(std::string_view key, std::string_view default_value) const {
  auto it = values_.find(std::string(key));
  return it == values_.end() ? std::string(default_value) : it->second;
}

}  // namespace file_list
