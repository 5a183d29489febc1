/*
 * Captures the current settings, saves an edited copy, and saves the captured record back on
 * destruction; failed saves count as non-fatal test failures.
 */
#include "kit/scoped_settings.h"

#include <gtest/gtest.h>

namespace talvo::test {

ScopedSettings::ScopedSettings(const std::function<void(Settings&)>& change)
    : before_(settings_get()) {
  Settings changed = before_;
  change(changed);
  EXPECT_TRUE(settings_save(changed));
}

ScopedSettings::~ScopedSettings() {
  EXPECT_TRUE(settings_save(before_));
}

}  // namespace talvo::test
