#include "kit/test_user.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include <gtest/gtest.h>

namespace talvo::test {
namespace {

// Above every account and below 2^31, which some tools still take as signed;
// the other tests' fixed ids (1000, 4242, 5100-5199, 65534) lie far below.
constexpr std::uint32_t kFirstTestUser = 1'000'000'000;
// The kernel's largest process id is 2^22 (PID_MAX_LIMIT).
constexpr std::uint32_t kProcessIdLimit = 1u << 22;
// Cases of one process that act as another user, before their ids come round again.
constexpr std::uint32_t kUsersPerProcess = 64;
static_assert(kFirstTestUser + std::uint64_t{kProcessIdLimit} * kUsersPerProcess < (1u << 31));

std::string current_case() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) return {};
  return std::string(info->test_suite_name()) + "." + info->name();
}

}  // namespace

std::uint32_t test_user() {
  static std::mutex guard;
  static std::string last_case;
  static std::uint32_t cases = 0;
  static std::uint32_t user = 0;
  const std::lock_guard lock(guard);
  // A case forked from this one (a death test) keeps the id it was given.
  const std::string name = current_case();
  if (user == 0 || name != last_case) {
    last_case = name;
    const auto process = static_cast<std::uint32_t>(::getpid()) % kProcessIdLimit;
    user = kFirstTestUser + process * kUsersPerProcess + cases++ % kUsersPerProcess;
  }
  return user;
}

}  // namespace talvo::test
