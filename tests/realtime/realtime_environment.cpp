/*
 * Gives every real-time test program its own temporary home, data folder and config folder, a
 * notice sink that records each notice, and ransomware hooks with a fixed clock, no processes and
 * a refused stop. The environment is registered with googletest while the program loads, so
 * `SetUp` runs before any test. The sink appends to one shared log, and the functions below read,
 * clear or wait on that same log.
 */
#include "realtime/realtime_environment.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "notices/notice_sink.h"
#include "realtime/ransomware_check.h"
#include "realtime/realtime_state.h"

namespace talvo::test {
namespace {

// Shared by the sink, which runs on protection threads, and the test thread; `mutex` guards
// `notices`, and `changed` is signalled after each append so that `wait_for_notices` checks again.
struct NoticeLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Notice> notices;
};

NoticeLog& notice_log() {
  // A function-local static is built on first call, so the sink and the accessors always reach one
  // log, whatever order static objects are set up in.
  static NoticeLog log;
  return log;
}

class RealtimeEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<TempFolder>();
    const std::string home = (folder_->path() / "home").string();
    std::filesystem::create_directories(home);
    variables_.push_back(std::make_unique<ScopedEnvironment>("HOME", home));
    variables_.push_back(
        std::make_unique<ScopedEnvironment>("LOCALAPPDATA", (folder_->path() / "data").string()));
    // The config folder sits inside the test home, so any user-dirs file comes only from what a
    // test writes there.
    variables_.push_back(std::make_unique<ScopedEnvironment>("XDG_CONFIG_HOME", home + "/.config"));
    set_notice_sink([](const talvo::Notice& notice) {
      // Read before the log lock is taken. It stores how many files protection had checked when
      // this notice was sent, so a test can compare it with later counts.
      const std::uint64_t files_checked = realtime_status_snapshot().files_checked;
      NoticeLog& log = notice_log();
      std::lock_guard lock(log.mutex);
      log.notices.push_back({notice.title, notice.body, files_checked});
      log.changed.notify_all();
    });
    // The clock always answers 1,000,000 ms, the process list is always empty, and every stop
    // attempt fails with an error, so ransomware handling can never stop a real process.
    install_ransomware_hooks(
        {.now_ms = [] { return std::uint64_t{1'000'000}; },
         .processes = [] { return std::vector<platform::ProcessInfo>{}; },
         .stop_process = [](std::uint32_t, std::uint64_t) -> std::expected<void, std::string> {
           return std::unexpected(std::string("refusé par le test"));
         },
         .own = {},
         .view = {}});
  }

  void TearDown() override {
    // The scoped variables are released before the temporary folder they point into is removed.
    variables_.clear();
    folder_.reset();
  }

 private:
  std::unique_ptr<TempFolder> folder_;
  std::vector<std::unique_ptr<ScopedEnvironment>> variables_;
};

// googletest takes ownership of the environment; registering it in a static initializer makes it
// apply to every test in the program.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new RealtimeEnvironment);

}  // namespace

std::vector<Notice> recorded_notices() {
  NoticeLog& log = notice_log();
  std::lock_guard lock(log.mutex);
  return log.notices;
}

void clear_recorded_notices() {
  NoticeLog& log = notice_log();
  std::lock_guard lock(log.mutex);
  log.notices.clear();
}

bool wait_for_notices(std::size_t count) {
  NoticeLog& log = notice_log();
  std::unique_lock lock(log.mutex);
  // Returns true at once if `count` notices are already recorded; otherwise the predicate is
  // rechecked on each notify, giving false after 60 seconds.
  return log.changed.wait_for(lock, std::chrono::seconds(60),
                              [&] { return log.notices.size() >= count; });
}

std::filesystem::path test_home() {
  return std::filesystem::path(std::getenv("HOME"));
}

}  // namespace talvo::test
