#include "kit/admin_answer.h"

#include "platform/proc/administrator.h"

namespace talvo::test {

ScopedAdminAnswer::ScopedAdminAnswer(bool answer) {
  platform::choose_admin_answer(answer);
}

ScopedAdminAnswer::~ScopedAdminAnswer() {
  platform::choose_admin_answer(std::nullopt);
}

}  // namespace talvo::test
