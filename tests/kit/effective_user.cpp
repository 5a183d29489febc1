#include "kit/effective_user.h"

#include <sys/prctl.h>
#include <unistd.h>

namespace talvo::test {

ScopedEffectiveUser::ScopedEffectiveUser(std::uint32_t user) {
  changed_ = ::setegid(user) == 0 && ::seteuid(user) == 0;
}

ScopedEffectiveUser::~ScopedEffectiveUser() {
  if (::seteuid(0) != 0 || ::setegid(0) != 0) return;
  // A change of ids made the process non-dumpable; the next tests expect it
  // as it was.
  ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

}  // namespace talvo::test
