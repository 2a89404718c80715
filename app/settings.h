// The per-user settings store of the program and the conversions its stored texts go through.
#pragma once

#include <memory>
#include <optional>

#include <QSettings>
#include <QString>

namespace app {

// The keys of every persisted setting of the program.
namespace keys {
inline constexpr char kCombo[] = "Combo";
inline constexpr char kOption1[] = "Option1";
inline constexpr char kOption2[] = "Option2";
inline constexpr char kOutputFolder[] = "Output Folder";
inline constexpr char kSnapshot[] = "Snapshot";
inline constexpr char kExtension[] = "Extension";
inline constexpr char kLastFolder[] = "LastFolder";
}  // namespace keys

inline constexpr char kSettingsOrganisation[] = "Vornask";
inline constexpr char kSettingsSection[] = "Pellarine";

// The user's own store: organisation "Vornask", application "Pellarine".
std::unique_ptr<QSettings> OpenUserSettings();

// Text values under the section "Pellarine" of a QSettings. Every write reaches the disk at
// once, because closing the window ends the program without any chance to flush later.
class Settings {
 public:
  explicit Settings(std::unique_ptr<QSettings> store);

  // The stored text, or `fallback` when the key is absent.
  QString Get(const QString& key, const QString& fallback) const;
  // Stores the text and flushes it; returns false when the store refused it.
  bool Set(const QString& key, const QString& value);

  QSettings& store() { return *store_; }

 private:
  QString Path(const QString& key) const;
  std::unique_ptr<QSettings> store_;
};

// "True" or "False".
QString BooleanText(bool value);

// The words True and False in any letter case, or a decimal number (0 false, anything else
// true), with blanks around allowed. Throws core::Error("Type mismatch") for any other text.
bool ToBoolean(const QString& text);

// A decimal number rounded to the nearest integer (halves to even), with blanks around allowed.
// Throws core::Error("Type mismatch") for a text that is no number and core::Error("Overflow")
// for one outside the integer range.
int ToInteger(const QString& text);

}  // namespace app
