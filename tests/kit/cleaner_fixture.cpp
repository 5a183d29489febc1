/*
 * Support for the cleaner tests. The fixture freezes "now" 30 days after the host clock, places
 * the host root at root/"host" and creates the usual folders. `set_age` dates files against that
 * frozen instant. Further helpers list a tree, make a fifo and set a file immutable for the life
 * of a guard object.
 */
#include "kit/cleaner_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/run/process_runner.h"

namespace talvo::test {
namespace {

namespace fs = std::filesystem;

bool run_quietly(std::string_view program, const std::vector<std::string>& arguments) {
  const auto output = platform::run_process(program, arguments);
  return output && output->exit_code == 0;
}

// 24 × 30 hours, which is 30 days.
constexpr std::chrono::nanoseconds kAhead = std::chrono::hours(24 * 30);

class FixedClock final : public platform::WallClock {
 public:
  explicit FixedClock(platform::WallNanos now) : now_(now) {}
  platform::WallNanos now() override { return now_; }

 private:
  platform::WallNanos now_;
};

// Splits nanoseconds into whole seconds and the remainder: 1'500'000'000 gives {1, 500'000'000}.
timespec time_of(platform::WallNanos nanos) {
  return {static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
}

}  // namespace

// The fixed clock answers `now_`, so ages given to `set_age` are measured from the same instant
// the clock under test reports.
CleanerTest::CleanerTest()
    : now_(platform::WallClock::host()->now() + kAhead.count()),
      clock_(std::make_shared<FixedClock>(now_)),
      host_root_(std::make_shared<HostRootAt>(root / "host")) {
  for (const char* folder : {"home", "local", "data", "temp", "tmpdir"}) {
    fs::create_directories(at(folder));
  }
}

void CleanerTest::be_administrator() {
  // Any earlier answer is dropped before a "true" answer is installed for the rest of the
  // fixture's life.
  admin_.reset();
  admin_.emplace(true);
}

std::shared_ptr<platform::WallClock> clock_ahead(std::chrono::nanoseconds ahead) {
  return std::make_shared<FixedClock>(platform::WallClock::host()->now() + ahead.count());
}

std::shared_ptr<platform::WallClock> month_ahead_clock() {
  return clock_ahead(kAhead);
}

void CleanerTest::set_age(const fs::path& path, std::chrono::nanoseconds age) const {
  // Access and modification times are both set to `now_ - age`; with AT_SYMLINK_NOFOLLOW a link
  // gets its own times, not its target's.
  const timespec times[2] = {time_of(now_ - age.count()), time_of(now_ - age.count())};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::set<std::string> entries_below(const fs::path& folder) {
  std::set<std::string> entries;
  std::error_code error;
  // The error-code form never throws: a missing or unreadable folder gives an empty or partial
  // set. Paths are returned relative to `folder`.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    entries.insert(it->path().lexically_relative(folder).string());
  }
  return entries;
}

void make_fifo(const fs::path& path) {
  ASSERT_TRUE(run_quietly("mkfifo", {path.string()})) << path;
}

ScopedImmutable::ScopedImmutable(fs::path path) : path_(std::move(path)) {
  // `set_` records whether `chattr +i` succeeded, and the destructor runs `chattr -i` only in that
  // case.
  set_ = run_quietly("chattr", {"+i", path_.string()});
}

ScopedImmutable::~ScopedImmutable() {
  if (set_) run_quietly("chattr", {"-i", path_.string()});
}

}  // namespace talvo::test
