// The per-user settings store of the program and the conversions its stored texts go through.
#include "app/settings.h"

#include <cmath>
#include <limits>

#include <QLocale>

#include "core/error.h"

namespace app {

std::unique_ptr<QSettings> OpenUserSettings() {
  return std::make_unique<QSettings>(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsSection));
}

Settings::Settings(std::unique_ptr<QSettings> store) : store_(std::move(store)) {}

QString Settings::Path(const QString& key) const {
  return QString::fromLatin1(kSettingsSection) + QLatin1Char('/') + key;
}

QString Settings::Get(const QString& key, const QString& fallback) const {
  const QVariant value = store_->value(Path(key));
  if (!value.isValid()) return fallback;
  // A text with an unquoted comma, written by hand or another tool, reads back as a list.
  if (value.metaType().id() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  return value.toString();
}

bool Settings::Set(const QString& key, const QString& value) {
  store_->setValue(Path(key), value);
  store_->sync();
  return store_->status() == QSettings::NoError;
}

QString BooleanText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

namespace {

std::optional<double> ParseNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  double value = QLocale::c().toDouble(trimmed, &ok);
  if (!ok) value = QLocale::system().toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

bool ToBoolean(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  const auto number = ParseNumber(trimmed);
  if (!number) throw core::Error("Type mismatch");
  return *number != 0.0;
}

int ToInteger(const QString& text) {
  const auto number = ParseNumber(text);
  if (!number) throw core::Error("Type mismatch");
  const double rounded = std::nearbyint(*number);  // the default rounding mode sends halves to even
  if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
    throw core::Error("Overflow");
  return static_cast<int>(rounded);
}

}  // namespace app
