// The per-user settings the file list's buttons read and write.
#pragma once

#include <map>
#include <string>
#include <string_view>

class QSettings;

namespace file_list {

inline constexpr std::string_view kSettingsOrganisation = "Vornask";
inline constexpr std::string_view kSettingsGroup = "Pellarine";

// Named text values; the window's store is QSettings under the group above.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual std::string Read(std::string_view key, std::string_view default_value) const = 0;
  virtual void Write(std::string_view key, std::string_view value) = 0;
};

// Keys under the group "Pellarine" of a QSettings the caller opened (for the product: the user
// scope of organisation "Vornask").
class QSettingsStore final : public SettingsStore {
 public:
  explicit QSettingsStore(QSettings& settings) : settings_(settings) {}
  std::string Read(std::string_view key, std::string_view default_value) const override;
  void Write(std::string_view key, std::string_view value) override;

 private:
  QSettings& settings_;
};

// For the command line and tests.
class MemorySettingsStore final : public SettingsStore {
 public:
  std::string Read(std::string_view key, std::string_view default_value) const override;
  void Write(std::string_view key, std::string_view value) override { values_[std::string(key)] = value; }
  bool Has(std::string_view key) const { return values_.contains(std::string(key)); }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace file_list
