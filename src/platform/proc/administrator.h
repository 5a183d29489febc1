#pragma once

#include <memory>

namespace talvo::platform {

// Whether this process has administrator rights: its effective user id is 0.
// Tests put an answer of their own in place with a ScopedStandIn.
class AdministratorTest {
 public:
  virtual ~AdministratorTest() = default;
  static std::shared_ptr<AdministratorTest> host();
  // Asked again at every call, never cached.
  virtual bool is_admin() = 0;
};

// Through the test in place.
bool is_admin();

}  // namespace talvo::platform
