#pragma once

#include <cstdint>

namespace talvo::test {

// For the life of the object the test process acts as `user` (its effective
// user and group ids, and so without root's capabilities), as a program of
// that user would, then is root again. Only a test run by root may use it.
class ScopedEffectiveUser {
 public:
  explicit ScopedEffectiveUser(std::uint32_t user);
  ScopedEffectiveUser(const ScopedEffectiveUser&) = delete;
  ScopedEffectiveUser& operator=(const ScopedEffectiveUser&) = delete;
  ~ScopedEffectiveUser();

  bool changed() const { return changed_; }

 private:
  bool changed_ = false;
};

}  // namespace talvo::test
