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

namespace talvo::platform {

enum class WatchEventKind { any, access, create, modify, remove, other };

// One change under a watched folder. Paths are the real bytes of the names.
struct WatchEvent {
  WatchEventKind kind = WatchEventKind::any;
  std::vector<std::string> paths;
};

// An event, or a failure of the watcher itself (a lost batch of notifications).
using WatchResult = std::expected<WatchEvent, std::string>;
using WatchHandler = std::function<void(const WatchResult&)>;

struct WatcherConfig {
  // At most this many folder watches; none means the system's own limit.
  std::optional<std::size_t> watch_cap;
};

// Watches folder trees with inotify on a thread of its own, which calls the
// handler. Folders that appear below a watched one are watched at once and
// then listed once, so that files written before their watch existed are
// reported too. After a lost batch of notifications (queue overflow) the
// handler gets an error, and then every file of the watched trees changed
// since shortly before the last batch that was read. Dropping the watcher
// ends its watches and its thread; the handler is never called afterwards.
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
