#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_times.h"
#include "platform/walk/fanotify_writers.h"

namespace talvo::platform {

// `rescan`: notifications were lost; the paths are the watched trees, and any
// file below them changed since `not_before` may have gone unreported.
enum class WatchEventKind { any, access, create, modify, remove, other, rescan };

// One change under a watched folder. Paths are the real bytes of the names.
struct WatchEvent {
  WatchEventKind kind = WatchEventKind::any;
  std::vector<std::string> paths;
  // The changes happened after this time: the last moment the watcher had
  // read every notification. 0 when not known (files of a folder that was
  // moved in may be of any age).
  WallNanos not_before = 0;
};

// An event, or a failure of the watcher itself (a lost batch of notifications).
using WatchResult = std::expected<WatchEvent, std::string>;
using WatchHandler = std::function<void(const WatchResult&)>;

struct WatcherConfig {
  // At most this many folder watches; none means the system's own limit.
  std::optional<std::size_t> watch_cap;
  // Where the watcher reads the time of day; tests hand in a clock they move.
  std::function<WallNanos()> wall_clock = wall_clock_now;
  // Every watched folder is marked there too, so that the writers of its
  // files are known.
  std::shared_ptr<WriterLog> writers{};
  // Called once, on the watcher's thread, when the watcher stopped by itself
  // (its thread could not go on): why, as a French clause. The handler gets
  // nothing more afterwards.
  std::function<void(const std::string& reason)> ended{};
};

// Watches folder trees with inotify on a thread of its own, which calls the
// handler. Folders that appear below a watched one are watched at once and
// then listed once, so that files written before their watch existed are
// reported too. After a lost batch of notifications (queue overflow) the
// handler gets an error, the folders created meanwhile are watched, and then
// one `rescan` event names the watched trees, with the last moment at which
// every notification had been read. Dropping the watcher ends its watches and
// its thread; the handler is never called afterwards. A thread that ends by
// itself tells `config.ended`.
class FolderWatcher {
 public:
  static std::expected<std::unique_ptr<FolderWatcher>, std::string> create(
      WatchHandler handler, WatcherConfig config = {});
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;
  ~FolderWatcher();

  // Watches the folder (a link at the path itself is followed) and every
  // folder below it (links there are not).
  std::expected<void, std::string> watch_recursive(const std::filesystem::path& folder);

  // Watched trees whose top folder is still in place under its name.
  std::size_t watched_root_count() const;
  std::size_t watched_folder_count() const;
  // Some folder could not be watched because the user's watch limit was reached.
  bool watch_limit_reached() const;

  // Makes the thread act as on a queue overflow, for tests.
  void simulate_overflow();

  struct State;

 private:
  explicit FolderWatcher(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace talvo::platform
