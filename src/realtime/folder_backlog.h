#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_times.h"
#include "realtime/watch_roots.h"

namespace talvo {

inline constexpr std::size_t kBacklogFolderLimit = 64;

// A folder to read again, below (or at) one watched folder.
struct BacklogFolder {
  const WatchRoot* root = nullptr;
  std::string below;  // names joined by "/"; empty for the watched folder itself

  bool operator==(const BacklogFolder&) const = default;
};

// The folders of the changes that found no room to wait, so that none of them
// goes unscanned: instead of the changes, their folders are kept, at most
// kBacklogFolderLimit of them. Past that, the deepest folders give way to
// their parents (never above their watched folder), so the set only ever
// covers more. It also keeps the earliest time any of those changes may
// have happened, and when changes last came in.
class FolderBacklog {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FolderBacklog(std::shared_ptr<const WatchRoots> roots);

  // The folder of a changed file, or a folder itself (`whole_folder`), whose
  // change happened at or after `not_before` (0: at any time). False when the
  // path lies outside the watched folders: there is nothing to read again then.
  bool add(std::string_view path, bool whole_folder, platform::WallNanos not_before);

  // True when the path lies in a kept folder: its change is covered already.
  bool covers(std::string_view path) const;

  // Takes over what another backlog holds.
  void absorb(FolderBacklog&& other);

  // Notes that changes came in at `now`.
  void touch(Clock::time_point now);

  bool empty() const { return folders_.empty(); }
  const std::vector<BacklogFolder>& folders() const { return folders_; }
  platform::WallNanos since() const { return since_; }

  // Due once no change came in for `quiet`, or once the first is `longest` old.
  bool due(Clock::time_point now, Clock::duration quiet, Clock::duration longest) const;

  // Hands out the folders and the time, and starts empty again.
  struct Taken {
    std::vector<BacklogFolder> folders;
    platform::WallNanos since = 0;
  };
  Taken take();

 private:
  void insert(BacklogFolder folder);
  void merge_upwards();

  std::shared_ptr<const WatchRoots> roots_;
  std::vector<BacklogFolder> folders_;
  platform::WallNanos since_ = std::numeric_limits<platform::WallNanos>::max();
  std::optional<Clock::time_point> first_touch_;
  std::optional<Clock::time_point> last_touch_;
};

// True when `below` (names below a watched folder) is `folder` or lies in it.
bool lies_in_folder(std::string_view below, std::string_view folder);

}  // namespace talvo
