/*
 * Answers whether the process runs with effective user id 0, unless a test has stored a chosen
 * answer.
 */
#include "platform/administrator.h"

#include <unistd.h>

#include <atomic>

namespace talvo::platform {
namespace {

constexpr int kRealTest = -1;
std::atomic<int> chosen_answer{kRealTest};

}  // namespace

bool is_administrator() {
  const int chosen = chosen_answer.load();
  if (chosen != kRealTest) return chosen != 0;
  return ::geteuid() == 0;
}

void choose_administrator_answer(std::optional<bool> answer) {
  // true stores 1 and false stores 0. None restores -1, which sends is_administrator back to the
  // real geteuid check.
  chosen_answer.store(answer ? static_cast<int>(*answer) : kRealTest);
}

}  // namespace talvo::platform
