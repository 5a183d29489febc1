/*
 * Reads the stored settings, puts the exclusions in and saves them, and on destruction clears them
 * and saves again; a failed save fails the test without stopping it.
 */
#include "kit/exclusions.h"

#include <gtest/gtest.h>

#include "store/settings.h"

namespace talvo::test {

ScopedExclusions::ScopedExclusions(std::vector<std::string> exclusions) {
  Settings settings = settings_get();
  settings.exclusions = std::move(exclusions);
  EXPECT_TRUE(settings_save(settings));
}

ScopedExclusions::~ScopedExclusions() {
  Settings settings = settings_get();
  settings.exclusions.clear();
  EXPECT_TRUE(settings_save(settings));
}

}  // namespace talvo::test
