/*
 * Turns stat results into FileTimes: the identity, whether the file is regular, its size, and its
 * modified, changed and accessed times as nanoseconds since the epoch. times_of_open_file reads
 * through a descriptor, while times_in_folder reads an entry of an open folder without following a
 * link. SystemClock reads the host's wall clock through WallClock::host, and wall_clock_now asks
 * the WallClock returned by in_place.
 */
#include "platform/files/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

#include "platform/base/stand_in.h"

namespace talvo::platform {
namespace {

WallNanos nanos_of(const timespec& time) {
  // Seconds are scaled and nanoseconds added: tv_sec 2 with tv_nsec 500 gives 2'000'000'500.
  return static_cast<WallNanos>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileTimes times_of_stat(const struct stat& info) {
  return {.identity = {static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino)},
          .regular = S_ISREG(info.st_mode),
          .size = static_cast<std::uint64_t>(info.st_size),
          .modified = nanos_of(info.st_mtim),
          .changed = nanos_of(info.st_ctim),
          .accessed = nanos_of(info.st_atim)};
}

class SystemClock final : public WallClock {
 public:
  WallNanos now() override {
    // system_clock is wall time, so successive readings can go backwards when the host clock is
    // set.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

std::shared_ptr<WallClock> WallClock::host() {
  return std::make_shared<SystemClock>();
}

WallNanos wall_clock_now() {
  return in_place<WallClock>()->now();
}

std::optional<FileTimes> times_of_open_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return times_of_stat(info);
}

std::optional<FileTimes> times_in_folder(int folder, const char* name) {
  struct stat info {};
  // A link is described as itself, matching identity_in.
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return times_of_stat(info);
}

}  // namespace talvo::platform
