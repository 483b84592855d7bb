#pragma once

#include <cstdint>
#include <string>

#include "storage/SettingsKeys.h"
#include "storage/SettingsStore.h"

namespace replivo {

// The settings values the window reads and writes by name.
class SettingsAccess {
 public:
  virtual ~SettingsAccess() = default;
  // Throws std::runtime_error "'<text>' is not a valid integer value" for a value that is
  // not a whole number.
  virtual std::int64_t ReadSettingInteger(const std::string& name, std::int64_t fallback) = 0;
  virtual void WriteSettingInteger(const std::string& name, std::int64_t value) = 0;
};

// The window's settings values, in the "Replivo" section of the settings file held in
// memory for the run.
class StoredSettings : public SettingsAccess {
 public:
  static constexpr const char* kSection = keys::kSection;

  explicit StoredSettings(SettingsStore& store) : store_(store) {}

  std::int64_t ReadSettingInteger(const std::string& name, std::int64_t fallback) override {
    return store_.ReadInteger(kSection, name, fallback);
  }
  void WriteSettingInteger(const std::string& name, std::int64_t value) override {
    store_.WriteInteger(kSection, name, value);
  }

 private:
  SettingsStore& store_;
};

}  // namespace replivo
