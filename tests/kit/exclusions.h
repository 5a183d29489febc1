#pragma once

#include <string>
#include <vector>

namespace talvo::test {

// Saves the exclusions into the (test) settings for the life of the fixture,
// then saves an empty list again.
class ScopedExclusions {
 public:
  explicit ScopedExclusions(std::vector<std::string> exclusions);
  ScopedExclusions(const ScopedExclusions&) = delete;
  ScopedExclusions& operator=(const ScopedExclusions&) = delete;
  ~ScopedExclusions();
};

}  // namespace talvo::test
