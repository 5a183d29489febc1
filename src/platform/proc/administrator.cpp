#include "platform/proc/administrator.h"

#include <unistd.h>

#include <atomic>

namespace talvo::platform {
namespace {

// -1: the real answer; 0 or 1: the answer a test chose.
std::atomic<int> chosen_answer{-1};

}  // namespace

bool is_admin() {
  const int chosen = chosen_answer.load();
  if (chosen >= 0) return chosen == 1;
  return ::geteuid() == 0;
}

void choose_admin_answer(std::optional<bool> answer) {
  chosen_answer.store(answer ? (*answer ? 1 : 0) : -1);
}

}  // namespace talvo::platform
