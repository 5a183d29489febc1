/*
 * is_admin asks whichever AdministratorTest is in place; host supplies the check of the effective
 * user id against 0.
 */
#include "platform/proc/administrator.h"

#include <unistd.h>

#include "platform/base/stand_in.h"

namespace talvo::platform {
namespace {

class EffectiveUserTest final : public AdministratorTest {
 public:
  bool is_admin() override { return ::geteuid() == 0; }
};

}  // namespace

std::shared_ptr<AdministratorTest> AdministratorTest::host() {
  return std::make_shared<EffectiveUserTest>();
}

bool is_admin() {
  return in_place<AdministratorTest>()->is_admin();
}

}  // namespace talvo::platform
