#pragma once

#include <functional>

#include "store/settings.h"

namespace talvo::test {

// Saves the settings as the change leaves them for the life of the object,
// then saves the record it found again.
class ScopedSettings {
 public:
  explicit ScopedSettings(const std::function<void(Settings&)>& change);
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;
  ~ScopedSettings();

 private:
  Settings before_;
};

}  // namespace talvo::test
