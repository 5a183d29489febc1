#pragma once

#include "platform/base/stand_in.h"
#include "platform/proc/administrator.h"

namespace talvo::test {

// Makes platform::is_admin answer as the test says for the life of the
// object (tests run as root), then gives the real answer back.
class ScopedAdminAnswer {
 public:
  explicit ScopedAdminAnswer(bool answer);

 private:
  platform::ScopedStandIn<platform::AdministratorTest> stand_in_;
};

}  // namespace talvo::test
